// One message a failed read: what the libraries behind Qt's image plugins
// say while a picture is read (libtiff's errors, the WebP plugin's
// complaints) goes into the loader's message for that file, never to the
// standard error beside it; and where a plugin says no more than "Unable to
// read image data", the message says what the loader knows: the format, the
// picture's size and where the reader stopped.
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SamplePictures.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace velk::test {
namespace {

struct TCutFile {
    const char* Format;  // as SavePicture writes it
    const char* Title;   // as the message names it
    double Kept;         // the share of the file that is left
};

class CutPicture : public ::testing::TestWithParam<TCutFile> {};

const TCutFile CutFiles[] = {
    {"tiff", "TIFF", 0.5},
    {"tiff", "TIFF", 0.02},
    {"webp", "WebP", 0.5},
};

TEST_P(CutPicture, FailsWithOneMessageOfOursAndNothingOnStderr)
{
    const TCutFile& Cut = GetParam();
    if (!QImageReader::supportedImageFormats().contains(Cut.Format))
        GTEST_SKIP() << "no Qt plugin reads " << Cut.Format;
    QTemporaryDir Folder;
    const QString Name = Folder.filePath(QStringLiteral("cut.") + QString::fromLatin1(Cut.Format));
    SavePicture(*velk_testing::SamplePicture(600, 400), Name);
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Whole = File.readAll();
    File.close();
    ASSERT_TRUE(velk_testing::WriteWholeFile(Name, Whole.left(qsizetype(double(Whole.size()) * Cut.Kept))));

    velk_testing::TCapturedStderr Stderr;
    std::string Message;
    try {
        LoadPicture(Name);
        ADD_FAILURE() << "a cut file loaded";
    } catch (const TPictureLoadError& E) {
        Message = E.what();
    }
    const std::string Printed = Stderr.Text();
    EXPECT_EQ(Printed, std::string()) << "printed beside our message";
    EXPECT_NE(Message.find("Cannot open \"" + Name.toStdString() + "\": "), std::string::npos) << Message;
    EXPECT_NE(Message.find(std::string("not a complete ") + Cut.Title + " picture"), std::string::npos) << Message;
    EXPECT_NE(Message.find("the reader stopped at byte "), std::string::npos) << Message;
    EXPECT_EQ(Message.find('\n'), std::string::npos) << Message;

}

INSTANTIATE_TEST_SUITE_P(Formats, CutPicture, ::testing::ValuesIn(CutFiles), [](const auto& Info) {
    return std::string(Info.param.Title) + "Kept" + std::to_string(int(Info.param.Kept * 100));
});

} // namespace
} // namespace velk::test
