/*
 * Opens a regular file, notes its size once and reads it on demand, either from the start into
 * memory the object owns or at any offset into the caller's. The constructor settles the
 * descriptor and the size, and every later bound comes from that size. ReadFirst allocates on its
 * first call and then continues from FRead, while ReadAt touches neither that memory nor the file
 * position. The destructor releases the memory the way Allocate obtained it.
 */
#include "platform/RegularFile.h"

#include "platform/HugePageMapping.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk {

namespace {

// Exactly 4194304 bytes is already mapped; one byte less is malloc'ed.
constexpr std::uint64_t LargeFile = std::uint64_t(4) << 20;
constexpr std::uint64_t Page = 4096;

[[noreturn]] void FailWithErrno() { throw TFileReadError(std::strerror(errno)); }

const char* KindOf(mode_t Mode)
{
    if (S_ISDIR(Mode))
        return "a directory";
    if (S_ISFIFO(Mode))
        return "a FIFO";
    if (S_ISCHR(Mode))
        return "a character device";
    if (S_ISBLK(Mode))
        return "a block device";
    if (S_ISSOCK(Mode))
        return "a socket";
    return "not a file";
}

// Rounds up to whole pages: 4194305 becomes 4198400. Mapping and unmapping both use it, so the two
// lengths agree.
std::uint64_t MappedBytes(std::uint64_t Size) { return (Size + Page - 1) & ~(Page - 1); }

// read() and pread() move at most about 2 GiB at a time on Linux.
constexpr std::uint64_t MostAtOnce = std::uint64_t(1) << 30;

[[noreturn]] void FailCut(std::uint64_t Ended, std::uint64_t Size)
{
    char Text[128];
    // Two 20-digit numbers make 86 characters, so the text fits the buffer.
    std::snprintf(Text, sizeof Text, "the file was cut while it was read: %llu of %llu bytes",
                  (unsigned long long)Ended, (unsigned long long)Size);
    throw TFileReadError(Text);
}

} // namespace

TRegularFile::TRegularFile(const char* Path)
{
    Fd = open(Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0)
        FailWithErrno();
    struct stat Info {};
    if (fstat(Fd, &Info) != 0) {
        // close() may overwrite errno, so it is kept first. A throwing constructor runs no
        // destructor, so the descriptor is closed here.
        const int Error = errno;
        close(Fd);
        throw TFileReadError(std::strerror(Error));
    }
    if (!S_ISREG(Info.st_mode)) {
        close(Fd);
        throw TFileReadError(std::string("not a regular file (") + KindOf(Info.st_mode) + ")");
    }
    FSize = std::uint64_t(Info.st_size);
}

TRegularFile::~TRegularFile()
{
    if (FMapped)
        munmap(FData, MappedBytes(FSize));
    else
        std::free(FData);
    close(Fd);
}

// The whole size at once, so that reading on never moves the bytes already
// read. A mapping costs only the pages that are written.
void TRegularFile::Allocate()
{
    if (FSize < LargeFile) {
        // An empty file still gets one byte: malloc(0) may return null, which would look like a
        // failure here.
        FData = static_cast<std::uint8_t*>(std::malloc(FSize ? FSize : 1));
        if (!FData)
            throw std::bad_alloc();
        return;
    }
    FData = static_cast<std::uint8_t*>(MapHugePageAligned(std::size_t(MappedBytes(FSize))));
    FMapped = true;
}

const std::uint8_t* TRegularFile::ReadFirst(std::uint64_t Bytes)
{
    if (!FData)
        Allocate();
    const std::uint64_t Wanted = Bytes < FSize ? Bytes : FSize;
    // FRead outlives the call: after ReadFirst(54), ReadFirst(100) reads only bytes 54 to 99, and
    // a smaller request reads nothing.
    while (FRead < Wanted) {
        const std::uint64_t Chunk = std::min<std::uint64_t>(Wanted - FRead, MostAtOnce);
        const ssize_t Got = read(Fd, FData + FRead, std::size_t(Chunk));
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            FailWithErrno();
        }
        if (Got == 0)
            FailCut(FRead, FSize);
        FRead += std::uint64_t(Got);
    }
    return FData;
}

void TRegularFile::ReadAt(std::uint64_t Offset, std::size_t Bytes, std::uint8_t* Into) const
{
    // Subtracting avoids a sum that could wrap; testing Offset first keeps the difference from
    // going below zero. With size 100 and offset 90, 20 bytes are refused since 20 > 10.
    if (Offset > FSize || Bytes > FSize - Offset)
        throw TFileReadError("a read beyond the size the file had");
    std::uint64_t Done = 0;
    while (Done < Bytes) {
        const std::uint64_t Chunk = std::min<std::uint64_t>(Bytes - Done, MostAtOnce);
        // pread leaves the file position alone, which ReadFirst relies on to continue at FRead.
        const ssize_t Got = pread(Fd, Into + Done, std::size_t(Chunk), off_t(Offset + Done));
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            FailWithErrno();
        }
        if (Got == 0) {
            // Reads elsewhere in the file may have met its end sooner: the
            // size it has now is what a reader from the start would meet.
            std::uint64_t Ended = Offset + Done;
            struct stat Info {};
            if (fstat(Fd, &Info) == 0 && std::uint64_t(Info.st_size) < Ended)
                Ended = std::uint64_t(Info.st_size);
            FailCut(Ended, FSize);
        }
        Done += std::uint64_t(Got);
    }
}

} // namespace velk
