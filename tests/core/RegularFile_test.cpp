// Reading a picture file's bytes: regular files only, without blocking on a
// FIFO, no more than the size the opened file had.
#include "platform/RegularFile.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace velk;

namespace {

// GoogleTest builds a new fixture for each test, so each one works in a TTemporaryFolder object of
// its own and file names may repeat between tests.
class RegularFile : public ::testing::Test {
protected:
    std::string Write(const std::string& Name, const std::vector<std::uint8_t>& Bytes)
    {
        return Folder.Write(Name, Bytes);
    }

    const velk_testing::TTemporaryFolder Folder;
    // Refers into Folder and must stay declared after it, since members are initialised in the
    // order of their declaration.
    const std::string& Dir = Folder.Path;
};

// I * 7 alone would repeat every 256 bytes; I / 251 shifts it, so byte 0 is 0 and byte 256 is 1.
// The whole repeats after 251 * 256 = 64256 bytes, so data read to a wrong place shows up unless
// it is off by a multiple of that.
std::vector<std::uint8_t> Pattern(std::size_t Size)
{
    std::vector<std::uint8_t> Bytes(Size);
    for (std::size_t I = 0; I < Size; ++I)
        Bytes[I] = std::uint8_t(I * 7 + I / 251);
    return Bytes;
}

// Refused with a message that contains Cause.
::testing::AssertionResult Refused(const std::string& Path, const std::string& Cause)
{
    // Opening and reading share one try block, because the refusal may come from either step.
    try {
        TRegularFile File(Path.c_str());
        File.ReadAll();
        return ::testing::AssertionFailure() << "read " << File.Size() << " bytes of " << Path;
    } catch (const TFileReadError& E) {
        if (std::string(E.what()).find(Cause) == std::string::npos)
            return ::testing::AssertionFailure() << "message \"" << E.what() << "\" lacks \"" << Cause << "\"";
        return ::testing::AssertionSuccess();
    }
}

TEST_F(RegularFile, ReadsSmallAndLargeFilesWhole)
{
    // 4 MiB and more go to memory mapped for huge pages; one more than 2 MiB
    // past that checks the end of the aligned mapping.
    for (std::size_t Size : {std::size_t(0), std::size_t(1), std::size_t(4097), std::size_t(5) << 20,
                             (std::size_t(6) << 20) + 3}) {
        const auto Bytes = Pattern(Size);
        const std::string Path = Write("file-" + std::to_string(Size), Bytes);
        TRegularFile File(Path.c_str());
        ASSERT_EQ(File.Size(), Size);
        const std::uint8_t* Data = File.ReadAll();
        // An empty file has no bytes to compare, so its pointer is never handed to memcmp.
        EXPECT_TRUE(Size == 0 || std::memcmp(Data, Bytes.data(), Size) == 0) << Size;
    }
}

TEST_F(RegularFile, ReadsOnFromAHeaderIntoTheSameMemory)
{
    const auto Bytes = Pattern(std::size_t(5) << 20);
    const std::string Path = Write("file", Bytes);
    TRegularFile File(Path.c_str());
    const std::uint8_t* Header = File.ReadFirst(54);
    EXPECT_EQ(std::memcmp(Header, Bytes.data(), 54), 0);
    // ReadAll must return the pointer ReadFirst gave, so a caller may keep using a header it has
    // parsed. The comparison after it goes through the old pointer over the full 5 MiB.
    EXPECT_EQ(File.ReadAll(), Header);
    EXPECT_EQ(std::memcmp(Header, Bytes.data(), Bytes.size()), 0);
    EXPECT_EQ(File.ReadFirst(std::uint64_t(1) << 40), Header) << "no more than the file";
}

TEST_F(RegularFile, ReadsNoMoreThanTheSizeItHadWhenOpened)
{
    const auto Bytes = Pattern(1000);
    const std::string Path = Write("growing", Bytes);
    TRegularFile File(Path.c_str());
    // The temporary stream is closed at the end of this statement, so the added bytes are in the
    // file before the size is checked and the data read.
    std::ofstream(Path, std::ios::binary | std::ios::app) << "more bytes written later";
    EXPECT_EQ(File.Size(), 1000u);
    EXPECT_EQ(std::memcmp(File.ReadAll(), Bytes.data(), 1000), 0);
}

TEST_F(RegularFile, AFileCutWhileItIsReadIsRefused)
{
    const std::string Path = Write("shrinking", Pattern(1000));
    TRegularFile File(Path.c_str());
    // The cut comes after the open, so File still expects 1000 bytes and meets the end after 600.
    ASSERT_EQ(truncate(Path.c_str(), 600), 0);
    try {
        File.ReadAll();
        ADD_FAILURE() << "read a file that was cut";
    } catch (const TFileReadError& E) {
        EXPECT_STREQ(E.what(), "the file was cut while it was read: 600 of 1000 bytes");
    }
}

TEST_F(RegularFile, ReadsAtAnyPlaceFromSeveralThreads)
{
    const auto Bytes = Pattern((std::size_t(5) << 20) + 7);
    const std::string Path = Write("file", Bytes);
    const TRegularFile File(Path.c_str());
    // An odd size, so most pieces start off any page boundary. 5242887 bytes make 17 full pieces
    // and a last one of 142768, one thread for each.
    const std::size_t Piece = 300007;
    std::vector<std::uint8_t> Read(Bytes.size());
    std::vector<std::thread> Threads;
    // The threads share one const File and write to separate ranges of Read, so they need no lock.
    // Start is captured by value because the loop goes on changing it.
    for (std::size_t Start = 0; Start < Bytes.size(); Start += Piece)
        Threads.emplace_back([&, Start] {
            File.ReadAt(Start, std::min(Piece, Bytes.size() - Start), Read.data() + Start);
        });
    for (auto& T : Threads)
        T.join();
    EXPECT_EQ(Read, Bytes);
    // Three bytes are left for a read of four, which must be refused rather than cut short. A read
    // of no bytes exactly at the end is allowed.
    EXPECT_THROW(File.ReadAt(Bytes.size() - 3, 4, Read.data()), TFileReadError) << "beyond the size";
    EXPECT_NO_THROW(File.ReadAt(Bytes.size(), 0, Read.data()));
}

// Whichever read meets the end first, the message names the size the file
// has now, as a read from the start would.
TEST_F(RegularFile, AFileCutBeforeAReadAtIsRefusedWithItsSizeNow)
{
    const std::string Path = Write("shrinking", Pattern(1000));
    const TRegularFile File(Path.c_str());
    ASSERT_EQ(truncate(Path.c_str(), 600), 0);
    std::uint8_t Into[1000];
    // Bytes 100 to 599 are all still there, so this read succeeds although the file is shorter
    // than when it was opened.
    EXPECT_NO_THROW(File.ReadAt(100, 500, Into));
    // The read at 500 gets 100 of its 150 bytes before the end, the one at 800 starts past it.
    // Both must report 600, not the place where they stopped.
    for (const std::uint64_t Offset : {std::uint64_t(500), std::uint64_t(800)}) {
        try {
            File.ReadAt(Offset, 150, Into);
            ADD_FAILURE() << "read a file that was cut, at " << Offset;
        } catch (const TFileReadError& E) {
            EXPECT_STREQ(E.what(), "the file was cut while it was read: 600 of 1000 bytes") << Offset;
        }
    }
}

// A FIFO would block the open until a writer came; /dev/zero would be read
// until memory ran out.
TEST_F(RegularFile, OnlyRegularFilesAreRead)
{
    // No writer ever opens this FIFO, so a blocking open would hang the test. The picture-like
    // name shows that the file's type decides, not its extension.
    ASSERT_EQ(mkfifo((Dir + "/x.bmp").c_str(), 0600), 0);
    EXPECT_TRUE(Refused(Dir + "/x.bmp", "not a regular file (a FIFO)"));
    // The link is followed, and the message names what it leads to.
    ASSERT_EQ(symlink("/dev/zero", (Dir + "/zero.bmp").c_str()), 0);
    EXPECT_TRUE(Refused(Dir + "/zero.bmp", "not a regular file (a character device)"));
    // Linux lets a directory be opened for reading, so a successful open alone does not prove a
    // regular file.
    EXPECT_TRUE(Refused(Dir, "not a regular file (a directory)"));
    EXPECT_TRUE(Refused(Dir + "/missing.bmp", "No such file or directory"));
}

} // namespace
