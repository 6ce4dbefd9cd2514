// The batch command "velk-curves apply": outputs, skips and refusals; exit
// statuses and the lines on stderr; the bound on pictures in memory; and
// the real program running without a display. That its pixels are the
// Curves dialog's is tested through the dialog (tests/ui/apply_command_test.cpp).
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/DeepLut.h"
#include "io/ApplyCommand.h"
#include "io/CurveFile.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/PictureBudget.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/CurveSets.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SamplePictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace velk::test {
namespace {

using velk_testing::Apply;
using velk_testing::BitmapDifference;
using velk_testing::CorrectedPicture;
using velk_testing::Lines;
using velk_testing::SamplePicture;
using velk_testing::TRun;
using velk_testing::WriteWholeFile;

// Runs the batch command with argument lists and checks what it leaves behind: the exit status,
// the text on stderr and stdout, the run's summary and the files written. Each test works in a
// temporary folder of its own, where it first writes its inputs and then passes their paths to the
// command. The tests of written pictures add a curve file, a sample picture and the corrected
// picture to expect, made without the command. The usage tests need none of these, because a bad
// command line has to be refused before its files matter.
class ApplyCommandTest : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so no test goes on with paths
    // into a folder that could not be made.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }

    // Joins the name to the folder without creating anything. A name such as "x/a.bmp" needs its
    // subfolder made first, as the test of colliding outputs does with mkpath.
    QString Path(const QString& Name) const { return Folder.filePath(Name); }

    // No format is passed on, so the extension in Name is what tells how the picture is stored.
    // The full path comes back so that a call can stand directly in an argument list.
    QString WritePicture(const QString& Name, const TBitmap32& Picture)
    {
        SavePicture(Picture, Path(Name));
        return Path(Name);
    }

    // Deleted with its contents when the fixture is destroyed. gtest builds a new fixture for each
    // test, so names like "in.bmp" can be used again without one test seeing another's files.
    QTemporaryDir Folder;
};

// ------------------------------------------------------------ outputs

class ApplyOutputs : public ApplyCommandTest {
protected:
    void SetUp() override
    {
        // gtest calls the most derived SetUp, so the base check of the folder has to be called by
        // hand, and before the curve file is written into that folder.
        ApplyCommandTest::SetUp();
        const TCurveSet S = velk_testing::LiftedBlackSet();
        Curves = S;
        CurvePath = Path(QStringLiteral("lift.json"));
        WriteCurveFile(S, CurvePath);
        Picture = SamplePicture(20, 10);
        // Worked out from the picture in memory, apart from the command, so that a mistake in the
        // command's own path shows up as a difference.
        Expected = CorrectedPicture(*Picture, S);
    }

    // Kept beside the curve file for the test that works out its expectation again from each input
    // as loaded.
    TCurveSet Curves{};
    QString CurvePath;
    std::unique_ptr<TBitmap32> Picture, Expected;
};

// Input and output differ in format on purpose: a BMP goes in and the name after -o asks for PNG.
// Both keep pixels exactly, so the comparison allows no difference.
TEST_F(ApplyOutputs, OnePictureGoesToTheFileNamedInItsExtensionsFormat)
{
    const QString In = WritePicture(QStringLiteral("in.bmp"), *Picture);
    const TRun R = Apply({CurvePath, In, QStringLiteral("-o"), Path(QStringLiteral("result.png"))});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(QFile(Path(QStringLiteral("result.png"))).open(QIODevice::ReadOnly));
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("result.png"))), *Expected), std::string());
    // Comparing the position with 0 demands that stderr begins with the summary. With the line
    // count of 1 below, this rules out any warning before or after it.
    EXPECT_EQ(R.Err.find("velk-curves: 1 of 1 picture written (0 skipped, 0 failed)"), 0u) << R.Err;
    EXPECT_EQ(Lines(R.Err), 1);
    EXPECT_TRUE(R.Out.empty());
}

// Neither level of "new/deeper" exists beforehand, so both have to be created by the run. The two
// inputs differ in format, yet both must come out as .jpg under their own base names.
TEST_F(ApplyOutputs, FolderIsCreatedAndFormatOptionSetsTheExtension)
{
    const QString A = WritePicture(QStringLiteral("a.bmp"), *Picture);
    const QString B = WritePicture(QStringLiteral("b.png"), *Picture);
    const TRun R = Apply({CurvePath, A, B, QStringLiteral("-o"), Path(QStringLiteral("new/deeper")),
                          QStringLiteral("--format"), QStringLiteral("jpg"), QStringLiteral("--quality=80")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // The whole listing is compared, not just the two names, so a leftover file beside the outputs
    // would fail the test too. QDir sorts by name by default, which makes the order dependable.
    EXPECT_EQ(QDir(Path(QStringLiteral("new/deeper"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    // Quality 80, as SavePicture writes it.
    SavePicture(*Expected, Path(QStringLiteral("q80.jpg")), {QByteArray(), 80});
    QFile Written(Path(QStringLiteral("new/deeper/a.jpg"))), Reference(Path(QStringLiteral("q80.jpg")));
    ASSERT_TRUE(Written.open(QIODevice::ReadOnly) && Reference.open(QIODevice::ReadOnly));
    // Bytes are compared instead of pixels, because JPEG is lossy and a different quality would
    // give a different file. The reference starts from the same corrected pixels, since a.bmp
    // holds the sample picture without loss.
    EXPECT_EQ(Written.readAll(), Reference.readAll());
}

TEST_F(ApplyOutputs, ExistingOutputIsSkippedUnlessOverwriteIsGiven)
{
    const QString In = WritePicture(QStringLiteral("in.bmp"), *Picture);
    QFile Old(Path(QStringLiteral("out.bmp")));
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    // Three bytes that are no picture: if the command wrote here at all, the text read back below
    // would differ.
    Old.write("old");
    Old.close();
    const TRun Skipped = Apply({CurvePath, In, QStringLiteral("-o"), Path(QStringLiteral("out.bmp"))});
    // A skip alone is enough for status 1, although the summary counts no failure. Scripts can
    // thus tell that not every picture was written.
    EXPECT_EQ(Skipped.Status, 1);
    EXPECT_NE(Skipped.Err.find("Skipped \"" + In.toStdString() + "\": \"" + Path(QStringLiteral("out.bmp")).toStdString() +
                               "\" exists (--overwrite replaces it)"),
              std::string::npos)
        << Skipped.Err;
    EXPECT_NE(Skipped.Err.find("0 of 1 picture written (1 skipped, 0 failed)"), std::string::npos) << Skipped.Err;
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), "old");
    Old.close();

    // The same arguments as before with one option added, so the changed result can come from
    // nothing else.
    const TRun Replaced = Apply({CurvePath, In, QStringLiteral("-o"), Path(QStringLiteral("out.bmp")), QStringLiteral("--overwrite")});
    EXPECT_EQ(Replaced.Status, 0) << Replaced.Err;
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out.bmp"))), *Expected), std::string());
}

TEST_F(ApplyOutputs, NeverWritesOverAnInputNorTwiceToOneOutput)
{
    QDir().mkpath(Path(QStringLiteral("x")));
    QDir().mkpath(Path(QStringLiteral("y")));
    const QString A = WritePicture(QStringLiteral("a.bmp"), *Picture);
    const QString XA = WritePicture(QStringLiteral("x/a.bmp"), *Picture);
    const QString YB = WritePicture(QStringLiteral("y/b.png"), *Picture);
    const QString XB = WritePicture(QStringLiteral("x/b.png"), *Picture);
    // Into the folder that holds a.bmp: the two b.png collide. Then a.bmp
    // itself as an input: its output and x/a.bmp's are a.bmp. --overwrite
    // changes neither.
    const TRun R = Apply({CurvePath, XA, YB, XB, QStringLiteral("-o"), Folder.path(), QStringLiteral("--overwrite")});
    // Status 1 comes from x/b.png: its output b.png is already claimed by y/b.png, which stands
    // earlier in the list.
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Summary.Written, 2) << R.Err; // x/a.bmp -> a.bmp (not an input), y/b.png -> b.png
    EXPECT_NE(R.Err.find("another picture of this run is written to"), std::string::npos) << R.Err;

    QFile Original(A);
    ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
    // Has to be read after the first run, which has just replaced a.bmp with the corrected
    // x/a.bmp. Bytes taken before that run would not match at the end.
    const QByteArray Before = Original.readAll();
    Original.close();
    // Now a.bmp is an input as well. Its own output is itself, and the output of x/a.bmp is that
    // same file, so both are refused and the count written is 0.
    const TRun Self = Apply({CurvePath, A, XA, QStringLiteral("-o"), Folder.path(), QStringLiteral("--overwrite")});
    EXPECT_EQ(Self.Status, 1);
    EXPECT_NE(Self.Err.find("is an input of this run, which is never written over"), std::string::npos) << Self.Err;
    EXPECT_EQ(Self.Summary.Written, 0);
    ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
    EXPECT_EQ(Original.readAll(), Before) << "an input was written over";
}

TEST_F(ApplyOutputs, FailuresAreOneLineEachAndTheOthersAreStillWritten)
{
    const QString Good = WritePicture(QStringLiteral("good.bmp"), *Picture);
    const QString Bad = Path(QStringLiteral("bad.bmp"));
    // Begins with the two letters of a BMP file but has no valid header after them, so the file
    // opens and the failure comes from decoding. The missing file covers the other case, where
    // nothing can be opened.
    ASSERT_TRUE(WriteWholeFile(Bad, "BM not really"));
    const TRun R = Apply({CurvePath, Path(QStringLiteral("missing.png")), Bad, Good, QStringLiteral("-o"),
                          Path(QStringLiteral("out"))});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Summary.Written, 1);
    EXPECT_EQ(R.Summary.Failed, 2);
    // Two failures and the summary make three lines. The good picture stands last in the list, so
    // its output also shows that the earlier failures did not end the run.
    EXPECT_EQ(Lines(R.Err), 3) << R.Err;
    // The text to find stops after the colon, which leaves the reason to the system or decoder and
    // keeps the test free of its wording.
    EXPECT_NE(R.Err.find("velk-curves: Cannot open \"" + Path(QStringLiteral("missing.png")).toStdString() + "\": "),
              std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find("velk-curves: Cannot open \"" + Bad.toStdString() + "\": "), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find("velk-curves: 1 of 3 pictures written (0 skipped, 2 failed)"), std::string::npos) << R.Err;
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out/good.bmp"))), *Expected), std::string());
}

TEST_F(ApplyOutputs, BadCurveFileWritesNothing)
{
    const QString In = WritePicture(QStringLiteral("in.bmp"), *Picture);
    const QString Bad = Path(QStringLiteral("bad.acv"));
    // The length is given because the data contains zero bytes. Without it QByteArray would stop
    // at the first one and the file would be empty, which is a different case.
    ASSERT_TRUE(WriteWholeFile(Bad, QByteArray("\0\7\0\1", 4)));
    const TRun R = Apply({Bad, In, QStringLiteral("-o"), Path(QStringLiteral("out.png"))});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("Cannot load curves from \"" + Bad.toStdString() + "\": not a .acv curves file"),
              std::string::npos) << R.Err;
    // A curve file that cannot be read concerns the whole run, so no output may appear even though
    // the picture itself is good.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out.png"))));
}

// A curve file that is a FIFO once hung the command, waiting for a writer.
TEST_F(ApplyOutputs, CurveFileThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    const QString In = WritePicture(QStringLiteral("in.bmp"), *Picture);
    const QString Pipe = Path(QStringLiteral("curves.json"));
    // Mode 0600 lets the owner read and write the pipe, so the refusal cannot be a matter of
    // permissions. Nothing ever opens it for writing, so a plain blocking open for reading would
    // wait forever.
    ASSERT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    const TRun R = Apply({Pipe, In, QStringLiteral("-o"), Path(QStringLiteral("out.png"))});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("Cannot load curves from \"" + Pipe.toStdString() + "\": not a regular file (a FIFO)"),
              std::string::npos)
        << R.Err;
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out.png"))));
}

// Twelve pictures against three jobs give the run ample chance to go over the bound if it were not
// kept.
TEST_F(ApplyOutputs, AtMostJobsPicturesAreInMemoryAtOnce)
{
    QStringList Arguments{CurvePath};
    for (int I = 0; I < 12; ++I)
        Arguments << WritePicture(QStringLiteral("p%1.bmp").arg(I), *SamplePicture(200, 150));
    Arguments << QStringLiteral("-o") << Path(QStringLiteral("out")) << QStringLiteral("--jobs") << QStringLiteral("3");
    const TRun R = Apply(Arguments);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Summary.Written, 12);
    // A counter that never counted would report 0 and pass the upper bound unnoticed. Reaching 3
    // is not demanded, because how far the jobs overlap depends on scheduling.
    EXPECT_GE(R.Summary.PeakInMemory, 1);
    EXPECT_LE(R.Summary.PeakInMemory, 3);
}

// The last argument of Apply says whether stderr is to count as a terminal. The two runs write to
// different names, so the second is not skipped because of the first one's output.
TEST_F(ApplyOutputs, ProgressOnlyWhenStderrIsATerminal)
{
    const QString In = WritePicture(QStringLiteral("in.bmp"), *Picture);
    const TRun Piped = Apply({CurvePath, In, QStringLiteral("-o"), Path(QStringLiteral("a.png"))}, false);
    EXPECT_EQ(Piped.Err.find("pictures/s"), std::string::npos) << Piped.Err;
    EXPECT_EQ(Piped.Err.find('\r'), std::string::npos);
    const TRun Terminal = Apply({CurvePath, In, QStringLiteral("-o"), Path(QStringLiteral("b.png"))}, true);
    // The carriage return rewrites the progress on one line. In a log it would be clutter, hence
    // its absence is checked in the piped run above.
    EXPECT_NE(Terminal.Err.find("\r1 / 1 pictures, "), std::string::npos) << Terminal.Err;
    EXPECT_NE(Terminal.Err.find("pictures/s"), std::string::npos) << Terminal.Err;
}

// Pictures of every decoder of the loader (TurboJPEG, libpng for 8 and 16
// bits, Qt's TIFF plugin) are corrected alike.
TEST_F(ApplyOutputs, PicturesOfEveryReaderAreCorrectedAlike)
{
    // Sixteen bits a channel. The largest values are 29 * 2000 = 58000 and 19 * 3000 = 57000, so
    // neither ramp wraps in a quint16, and the alpha of 65535 is opaque.
    QImage Deep(30, 20, QImage::Format_RGBA64);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
            Deep.setPixelColor(X, Y, QColor::fromRgba64(qRgba64(quint16(X * 2000), quint16(Y * 3000), 777, 65535)));
    ASSERT_TRUE(Deep.save(Path(QStringLiteral("deep.png"))));
    // The base names a, b, deep and c differ, because with one output format two equal names would
    // collide in the folder.
    const QStringList Inputs{WritePicture(QStringLiteral("a.jpg"), *Picture), WritePicture(QStringLiteral("b.png"), *Picture),
                             Path(QStringLiteral("deep.png")), WritePicture(QStringLiteral("c.tif"), *Picture)};
    const TRun R = Apply(QStringList{CurvePath} + Inputs + QStringList{QStringLiteral("-o"), Path(QStringLiteral("out")),
                                                                       QStringLiteral("--format=bmp")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    for (const QString& In : Inputs) {
        const QString Out = Path(QStringLiteral("out/")) + QFileInfo(In).completeBaseName() + QStringLiteral(".bmp");
        // A 16-bit picture is corrected at 16 bits, as OK corrects a 16-bit
        // document; the BMP holds the rounded reduction of that result.
        TLoadedPicture Loaded = LoadPictureWithDepth(In);
        // Reducing first and correcting at 8 bits could round differently, so the expectation
        // follows the same order: correct in place at 16 bits, then reduce.
        if (Loaded.Deep) {
            TDeepLut Lut;
            BuildDeepLut(Lut, Curves);
            ApplyDeepLut(Lut, *Loaded.Deep, *Loaded.Deep);
            TBitmap32 Reduced;
            ReduceToBitmap32(*Loaded.Deep, Reduced);
            EXPECT_EQ(BitmapDifference(*LoadPicture(Out), Reduced), std::string()) << In.toStdString();
            continue;
        }
        // The input is loaded again instead of using Expected, since a.jpg has already changed
        // slightly in being saved as JPEG.
        EXPECT_EQ(BitmapDifference(*LoadPicture(Out), *CorrectedPicture(*LoadPicture(In), Curves)), std::string())
            << In.toStdString();
    }
}

// A grey input stays grey through a curve that keeps it grey, in every
// output format with a grey layout; a curve of one channel makes it colour.
TEST_F(ApplyOutputs, GreyInputsAreWrittenGreyWhileTheyStayGrey)
{
    // The largest value is 19 * 12 + 9 = 237, which fits a byte, so the ramp does not wrap.
    QImage Grey(20, 10, QImage::Format_Grayscale8);
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
            Grey.scanLine(Y)[X] = uchar(X * 12 + Y);
    ASSERT_TRUE(Grey.save(Path(QStringLiteral("grey.png"))));
    TCurveSet Red;
    InitCurveSet(Red);
    // Moves the first point of red alone. Green and blue keep their curves, so a grey pixel that
    // this changes no longer has three equal channels.
    Red.Points[ccRed][0] = {0, 90};
    // The point is only the input: the red curve has to be calculated from it before the set is
    // written.
    CalculateCurve(Red, ccRed);
    const QString RedPath = Path(QStringLiteral("red.json"));
    WriteCurveFile(Red, RedPath);
    const struct {
        QString Curves;
        const char* Format;
        QImage::Format Written;
    } Cases[] = {
        {CurvePath, "png", QImage::Format_Grayscale8},
        {CurvePath, "jpg", QImage::Format_Grayscale8},
        {CurvePath, "tif", QImage::Format_Grayscale8},
        {RedPath, "png", QImage::Format_RGB32},
        {RedPath, "jpg", QImage::Format_RGB32},
    };
    for (const auto& Case : Cases) {
        const QString Out = Path(QStringLiteral("out.") + QString::fromLatin1(Case.Format));
        // --overwrite is needed because the cases share output names: the red curve writes out.png
        // and out.jpg again after the lifted one. Without it those cases would be skipped and
        // return 1.
        const TRun R = Apply({Case.Curves, Path(QStringLiteral("grey.png")), QStringLiteral("-o"), Out,
                              QStringLiteral("--overwrite")});
        ASSERT_EQ(R.Status, 0) << R.Err;
        // Qt reports the layout stored in the file, so this tells a real grey file from a colour
        // file whose pixels merely look grey.
        EXPECT_EQ(QImageReader(Out).read().format(), Case.Written) << Case.Format << " " << Case.Curves.toStdString();
    }
}

// The picture's side of the same rule as for curve files: a usable extension must not lead the
// loader to open a pipe and wait for a writer.
TEST_F(ApplyOutputs, FifoNamedLikeAPictureFailsWithoutHanging)
{
    const QString Fifo = Path(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    const TRun R = Apply({CurvePath, Fifo, QStringLiteral("-o"), Path(QStringLiteral("out.png"))});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("not a regular file"), std::string::npos) << R.Err;
}

TEST_F(ApplyOutputs, PicturesThatDoNotFitTheBudgetJobsTimesAreRefused)
{
    const QString In = WritePicture(QStringLiteral("big.png"), *SamplePicture(256, 256));
    // At 4 bytes a pixel one picture takes 256 * 256 * 4 = 262144 bytes, so the bare pixels of
    // four fill the 1048576 exactly, and anything more a job needs goes over. The budget is set
    // after the input is written, so that it bears on the run alone.
    const TScopedPictureBudget Budget(1 << 20); // 1 MiB: one 256 x 256 picture, not four
    const TRun R = Apply({CurvePath, In, In, In, In, QStringLiteral("-o"), Path(QStringLiteral("out")), QStringLiteral("--jobs"),
                          QStringLiteral("4")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("not enough memory for 4 jobs at once: 256 x 256 pixels need"), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find("give fewer --jobs"), std::string::npos) << R.Err;
}

// ------------------------------------------------------------ usage

struct TUsageCase {
    // Becomes part of the gtest test name, so it has to be unique and made of letters and digits.
    const char* Name;
    QStringList Arguments;
    // The start of the message after the command's prefix. Some entries stop early, since the test
    // does not compare what follows.
    const char* Problem;
};

// The tests create none of the files named here. Expecting status 2 therefore also checks that the
// command line is judged before any file is opened. The numbers lie just outside their ranges: 0
// for 1..4096 and 101 for 1..100.
const TUsageCase UsageCases[] = {
    {"Nothing", {}, "no curve file given"},
    {"NoPicture", {"c.json"}, "no picture given"},
    {"NoOutput", {"c.json", "a.png"}, "no output given"},
    {"OutputWithoutValue", {"c.json", "a.png", "-o"}, "-o needs a value"},
    {"UnknownOption", {"c.json", "a.png", "-o", "x.png", "--fast"}, "unknown option \"--fast\""},
    {"JobsZero", {"c.json", "a.png", "-o", "x.png", "--jobs", "0"}, "--jobs takes a whole number in 1..4096, not \"0\""},
    {"JobsText", {"c.json", "a.png", "-o", "x.png", "--jobs=many"}, "--jobs takes a whole number"},
    {"QualityTooHigh", {"c.json", "a.png", "-o", "x.png", "--quality", "101"}, "--quality takes a whole number in 1..100"},
    {"UnknownFormat", {"c.json", "a.png", "-o", "x.png", "--format", "gif"}, "\"gif\" is not a picture format that can be written"},
    {"OutputWithoutFormat", {"c.json", "a.png", "-o", "result"}, "the output \"result\" has no extension of a picture format"},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test beside the one the fixture already has.
class ApplyUsageError : public ApplyCommandTest, public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(ApplyUsageError, ExitsWith2AndTheUsage)
{
    const TRun R = Apply(GetParam().Arguments);
    EXPECT_EQ(R.Status, 2);
    // The problem has to come first on stderr, with the usage after it, so the reason is not lost
    // below the longer text.
    EXPECT_EQ(R.Err.find(std::string("velk-curves apply: ") + GetParam().Problem), 0u) << R.Err;
    EXPECT_NE(R.Err.find("Usage: velk-curves apply CURVES PICTURE... -o OUT"), std::string::npos);
    EXPECT_TRUE(R.Out.empty());
}

// Names each case after its Name field instead of an index, so a failure says which command line
// it was.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyUsageError, ::testing::ValuesIn(UsageCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ApplyCommandTest, OutputFileForSeveralPicturesIsAUsageError)
{
    // An empty file without an extension. It has to exist, because the message depends on finding
    // a file where a folder is needed.
    QFile File(Path(QStringLiteral("taken")));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    const TRun R = Apply({QStringLiteral("c.json"), QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("-o"),
                          File.fileName()});
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Err.find("is a file, but 2 pictures need a folder"), std::string::npos) << R.Err;
}

// Asked for, the usage goes to stdout with status 0; after a mistake it goes to stderr with status
// 2. No curve file or picture is required beside --help.
TEST_F(ApplyCommandTest, HelpPrintsTheUsageAndSucceeds)
{
    const TRun R = Apply({QStringLiteral("--help")});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, std::string(ApplyUsage));
    EXPECT_TRUE(R.Err.empty());
}

// ------------------------------------------------------------ the program

// The installed program's batch command, with no display.
TRun RunApply(const QStringList& Arguments) { return velk_testing::RunProgram(QStringList{QStringLiteral("apply")} + Arguments); }

// Goes through the built program instead of Apply, so start-up is covered too: a command that
// needed a display would fail before writing.
TEST_F(ApplyOutputs, ProgramRunsWithoutADisplay)
{
    const QString In = WritePicture(QStringLiteral("in.png"), *Picture);
    const TRun R = RunApply({CurvePath, In, QStringLiteral("-o"), Path(QStringLiteral("out.bmp"))});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err.find("no display"), std::string::npos) << R.Err;
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out.bmp"))), *Expected), std::string());
    // The statuses and the usage text have to survive the way through the real process, not just
    // the function behind it.
    EXPECT_EQ(RunApply({}).Status, 2);
    EXPECT_EQ(RunApply({QStringLiteral("--help")}).Out, std::string(ApplyUsage));
}

} // namespace
} // namespace velk::test
