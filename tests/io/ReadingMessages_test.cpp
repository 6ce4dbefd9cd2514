// One message a failed read: what the libraries behind Qt's image plugins
// say while a picture is read (libtiff's errors, the WebP plugin's
// complaints) goes into the loader's message for that file, never to the
// standard error beside it; and where a plugin says no more than "Unable to
// read image data", the message says what the loader knows: the format, the
// picture's size and where the reader stopped. Texts of a curve file that
// a message quotes keep it whole and on one line.
#include "io/CurveFile.h"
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

// ------------------------------------------------------------ texts of a curve file

struct TQuotedText {
    const char* Case;
    QByteArray Json;    // a curve file's text, cut short after the fault
    const char* Shown;  // how the message quotes the text
};

const TQuotedText QuotedTexts[] = {
    {"NulInAText", QByteArray(R"({"format": "velk-curves", "version": "1\u0000 and the rest"})"),
     R"("version" is the text "1\x00 and the rest"; this program reads version 1)"},
    {"EscapeInAChannelName", QByteArray(R"({"format": "velk-curves", "version": 1, "channels": {"r\u001b[31mot": 1}})"),
     R"(unknown channel "r\x1b[31mot")"},
    {"LineBreakInAFieldName",
     QByteArray(R"({"format": "velk-curves", "version": 1, "channels": {"value": {"kind": "smooth", "a\nb": 1}}})"),
     R"(unknown field "a\nb")"},
};

class CurveFileText : public ::testing::TestWithParam<TQuotedText> {};

TEST_P(CurveFileText, IsQuotedWholeOnOneLine)
{
    try {
        ParseCurveJson(GetParam().Json);
        FAIL() << "the file was read";
    } catch (const TCurveFileError& E) {
        const std::string Message = E.what();
        EXPECT_NE(Message.find(GetParam().Shown), std::string::npos) << Message;
        EXPECT_EQ(Message.find_first_of(std::string("\n\x1b", 2)), std::string::npos) << Message;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CurveFileText, ::testing::ValuesIn(QuotedTexts),
                         [](const auto& Info) { return std::string(Info.param.Case); });

} // namespace
} // namespace velk::test
