// 16-bit PGM and PPM through the loader, the saver and `velk-curves apply`:
// binary files of maxval 256..65535 open at 16 bits with every sample scaled
// exactly, whatever whitespace and comments their headers hold; damaged,
// cut and oversized files are refused naming the file; 8-bit callers get
// the rounded reduction; a 16-bit document saves as P6 or P5 at maxval
// 65535; files of maxval 255 and the plain kinds stay Qt's.
#include "io/CurveFile.h"
#include "io/DeepPnm.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/PictureBudget.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/QtFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace velk;
using velk_testing::DeepDifference;

// A binary netpbm file: Header as given, then Samples as big-endian words
// (single bytes when Maxval is below 256).
QByteArray PnmFile(const std::string& Header, const std::vector<unsigned>& Samples, unsigned Maxval)
{
    QByteArray File = QByteArray::fromStdString(Header);
    for (const unsigned S : Samples) {
        if (Maxval > 255)
            File.append(char(S >> 8));
        File.append(char(S & 0xFF));
    }
    return File;
}

// The level a sample must give: V / Maxval of 65535, to nearest, ties to even.
std::uint16_t Expected16(unsigned V, unsigned Maxval)
{
    return std::uint16_t(std::nearbyint(static_cast<long double>(V) * 65535.0L / static_cast<long double>(Maxval)));
}

// The pixels a file of Samples must give.
TBitmap64 ExpectedPixels(int Width, int Height, bool Grey, const std::vector<unsigned>& Samples, unsigned Maxval)
{
    TBitmap64 B(Width, Height);
    std::size_t I = 0;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            if (Grey) {
                const std::uint16_t L = Expected16(Samples[I++], Maxval);
                B.SetPixel(X, Y, Color64(L, L, L));
            } else {
                const std::uint16_t R = Expected16(Samples[I], Maxval), G = Expected16(Samples[I + 1], Maxval),
                                    Bl = Expected16(Samples[I + 2], Maxval);
                I += 3;
                B.SetPixel(X, Y, Color64(R, G, Bl));
            }
        }
    return B;
}

// Width x Height x Channels samples spread over 0..Maxval, both ends included.
std::vector<unsigned> SpreadSamples(int Count, unsigned Maxval)
{
    std::vector<unsigned> S(static_cast<std::size_t>(Count));
    for (int I = 0; I < Count; ++I)
        S[std::size_t(I)] = unsigned((std::uint64_t(I) * 40503u + 17u) % (Maxval + 1u));
    S.front() = 0;
    S.back() = Maxval;
    return S;
}

class DeepPnm : public ::testing::Test {
protected:
    QString Path(const char* Name) const { return Folder.filePath(QString::fromLatin1(Name)); }
    QString Write(const char* Name, const QByteArray& Bytes) const
    {
        EXPECT_TRUE(velk_testing::WriteWholeFile(Path(Name), Bytes));
        return Path(Name);
    }
    // The deep load's failure message, or empty when it loaded.
    static std::string LoadFailure(const QString& File)
    {
        try {
            LoadPictureWithDepth(File);
        } catch (const TPictureLoadError& E) {
            return E.what();
        }
        return std::string();
    }
    QTemporaryDir Folder;
};

// ------------------------------------------------------------ reading

struct THeaderCase {
    const char* Name;
    const char* Header; // %W, %H and %M stand for width, height and maxval
    bool Grey;
    unsigned Maxval;
};

std::string Filled(std::string Text, int Width, int Height, unsigned Maxval)
{
    const auto Put = [&Text](const std::string& Key, const std::string& Value) {
        for (std::size_t At; (At = Text.find(Key)) != std::string::npos;)
            Text.replace(At, Key.size(), Value);
    };
    Put("%W", std::to_string(Width));
    Put("%H", std::to_string(Height));
    Put("%M", std::to_string(Maxval));
    return Text;
}

class DeepPnmHeaders : public DeepPnm, public ::testing::WithParamInterface<THeaderCase> {};

// Whatever the header's whitespace and comments, every sample comes in
// scaled to 16 bits exactly, and the file is told grey for P5 alone.
TEST_P(DeepPnmHeaders, EverySampleComesInScaledExactly)
{
    const THeaderCase& Case = GetParam();
    const int Width = 7, Height = 3;
    const std::vector<unsigned> Samples = SpreadSamples(Width * Height * (Case.Grey ? 1 : 3), Case.Maxval);
    const QString File = Write(Case.Grey ? "in.pgm" : "in.ppm",
                               PnmFile(Filled(Case.Header, Width, Height, Case.Maxval), Samples, Case.Maxval));
    bool Grey = !Case.Grey;
    QSize Size;
    TLoadOptions Options;
    Options.GreySource = &Grey;
    Options.PictureSize = &Size;
    const TLoadedPicture Loaded = LoadPictureWithDepth(File, Options);
    ASSERT_TRUE(Loaded.Deep);
    EXPECT_FALSE(Loaded.Picture);
    EXPECT_EQ(DeepDifference(*Loaded.Deep, ExpectedPixels(Width, Height, Case.Grey, Samples, Case.Maxval)), "");
    EXPECT_EQ(Grey, Case.Grey);
    EXPECT_EQ(Size, QSize(Width, Height));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepPnmHeaders,
    ::testing::Values(THeaderCase{"P6Plain65535", "P6\n%W %H\n%M\n", false, 65535},
                      THeaderCase{"P5Plain65535", "P5\n%W %H\n%M\n", true, 65535},
                      THeaderCase{"P6Maxval257", "P6 %W %H %M\n", false, 257},
                      THeaderCase{"P5Maxval1000", "P5 %W %H %M ", true, 1000},
                      THeaderCase{"P6Maxval256", "P6\t%W\t%H\t%M\t", false, 256},
                      THeaderCase{"CommentsBetweenEveryField",
                                  "P6# right after the magic\n%W # width\n#whole line\n%H\n# maxval next\n%M\n",
                                  false, 1000},
                      THeaderCase{"CarriageReturnsAndLineFeeds", "P5\r\n%W\r\n%H\r\n%M\r", true, 4095},
                      THeaderCase{"VerticalTabAndFormFeed", "P6\v%W\f%H \n\n  %M\n", false, 65534},
                      THeaderCase{"CommentEndedByCarriageReturn", "P5 #c\r%W %H %M\n", true, 257},
                      THeaderCase{"CommentRightAfterMaxvalEndsTheHeader", "P6 %W %H %M# the pixels follow\n", false,
                                  65535},
                      THeaderCase{"LeadingZeros", "P5 000%W 0%H 00%M\n", true, 1000}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The whole range of a few maxvals, each sample against V * 65535 / maxval
// rounded to nearest with ties to even (maxvals 256 and 1000 have ties).
TEST_F(DeepPnm, EveryLevelOfAMaxvalScalesToTheNearestSixteenBitLevel)
{
    for (const unsigned Maxval : {256u, 257u, 1000u, 4095u, 65534u, 65535u}) {
        SCOPED_TRACE(Maxval);
        std::vector<unsigned> Samples(Maxval + 1);
        for (unsigned V = 0; V <= Maxval; ++V)
            Samples[V] = V;
        const int Width = int(Maxval + 1);
        const QString File = Write("all.pgm", PnmFile("P5 " + std::to_string(Width) + " 1 " + std::to_string(Maxval) + "\n",
                                                      Samples, Maxval));
        const TLoadedPicture Loaded = LoadPictureWithDepth(File);
        ASSERT_TRUE(Loaded.Deep);
        EXPECT_EQ(DeepDifference(*Loaded.Deep, ExpectedPixels(Width, 1, true, Samples, Maxval)), "");
    }
    // Ties both ways: 32767.5 goes up to even, 19660.5 down, and 65535 keeps its own.
    EXPECT_EQ(PnmLevel16(500, 1000), 32768);
    EXPECT_EQ(PnmLevel16(300, 1000), 19660);
    EXPECT_EQ(PnmLevel16(100, 1000), 6554);
    EXPECT_EQ(PnmLevel16(12345, 65535), 12345);
}

// An 8-bit caller (and the open dialog's thumbnail) gets the rounded
// reduction of the 16-bit picture, told grey alike.
TEST_F(DeepPnm, EightBitCallersGetTheRoundedReduction)
{
    for (const bool Grey : {false, true}) {
        SCOPED_TRACE(Grey ? "P5" : "P6");
        const std::vector<unsigned> Samples = SpreadSamples(40 * 30 * (Grey ? 1 : 3), 1000);
        const QString File = Write(Grey ? "in.pgm" : "in.ppm",
                                   PnmFile(Grey ? "P5 40 30 1000\n" : "P6 40 30 1000\n", Samples, 1000));
        TBitmap32 Reduced;
        ReduceToBitmap32(ExpectedPixels(40, 30, Grey, Samples, 1000), Reduced);
        bool ToldGrey = !Grey;
        TLoadOptions Options;
        Options.GreySource = &ToldGrey;
        EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *LoadPicture(File, Options)));
        EXPECT_EQ(ToldGrey, Grey);
        Options.ThumbnailBound = 16;
        EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *LoadPicture(File, Options)));
    }
}

// Files of maxval 255 and below, and the plain (ASCII) kinds, stay Qt's
// plugin's: 8-bit pictures, as before.
TEST_F(DeepPnm, EightBitAndPlainFilesStayWithQt)
{
    const QString Binary = Write("eight.ppm", PnmFile("P6 2 1 255\n", {10, 20, 30, 40, 50, 60}, 255));
    TLoadedPicture Loaded = LoadPictureWithDepth(Binary);
    ASSERT_TRUE(Loaded.Picture);
    EXPECT_FALSE(Loaded.Deep);
    EXPECT_EQ(Loaded.Picture->Pixel(1, 0), Color32(40, 50, 60));

    const QString Plain = Write("plain.ppm", "P3\n1 1\n65535\n65535 0 32768\n");
    Loaded = LoadPictureWithDepth(Plain);
    EXPECT_FALSE(Loaded.Deep);
    ASSERT_TRUE(Loaded.Picture);
    EXPECT_EQ(RedComponent(Loaded.Picture->Pixel(0, 0)), 255);
}

struct TRefusalCase {
    const char* Name;
    QByteArray File;
    const char* Cause;
};

// Each damaged file is refused with its cause, naming the file.
TEST_F(DeepPnm, DamagedFilesAreRefusedNamingTheFileAndTheCause)
{
    const QByteArray TwoPixels = PnmFile("", {1, 2, 3, 4, 5, 6}, 1000);
    const TRefusalCase Cases[] = {
        {"no maxval", "P6\n2 1\n", "the PPM header ends before its maxval"},
        {"no height", "P5 2", "the PGM header ends before its height"},
        {"height not a number", "P6\n2 x 1000\n" + TwoPixels, "the PPM header's height is not a number"},
        {"negative width", "P6 -2 1 1000\n" + TwoPixels, "the PPM header's width is not a number"},
        {"width 0", "P6 0 1 1000\n" + TwoPixels, "the PPM header's width is 0"},
        {"height 0", "P5 1 0 1000\n", "the PGM header's height is 0"},
        {"maxval 0", "P6 1 1 0\n", "the PPM header's maxval is 0"},
        {"maxval 65536", "P6 2 1 65536\n" + TwoPixels, "the PPM header's maxval is above 65535"},
        {"maxval of many digits", "P6 2 1 0000000000000000000999999999999999999\n" + TwoPixels,
         "the PPM header's maxval is above 65535"},
        {"width past int", "P6 2147483648 1 1000\n" + TwoPixels, "the PPM header's width is too large"},
        {"nothing after maxval", "P6 2 1 1000", "the PPM file ends after its header, before its pixels"},
        {"no whitespace after maxval", "P6 2 1 1000x" + TwoPixels, "the PPM header's maxval is not followed by whitespace"},
        {"sample above maxval", PnmFile("P6 2 1 1000\n", {1, 2, 3, 4, 1001, 6}, 1000),
         "a sample of the PPM picture is 1001, above its maxval 1000, at pixel (1, 0)"},
        {"grey sample above maxval", PnmFile("P5 2 2 300\n", {0, 300, 301, 0}, 300),
         "a sample of the PGM picture is 301, above its maxval 300, at pixel (0, 1)"},
        {"cut in the last sample", ("P6 2 1 1000\n" + TwoPixels).chopped(1),
         "the PPM file is cut short: its 2 x 1 pixels need 12 bytes after the header, it holds 11"},
        {"cut after the header", "P5 3 2 65535\n", "the PGM file is cut short: its 3 x 2 pixels need 12 bytes"},
    };
    for (const TRefusalCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QString File = Write(Case.File.startsWith("P5") ? "bad.pgm" : "bad.ppm", Case.File);
        const std::string Failure = LoadFailure(File);
        EXPECT_EQ(Failure.rfind("Cannot open \"" + File.toStdString() + "\": " + Case.Cause, 0), 0u) << Failure;
        try {
            LoadPicture(File);
            ADD_FAILURE() << "the 8-bit load took it";
        } catch (const TPictureLoadError& E) {
            EXPECT_NE(std::string(E.what()).find(Case.Cause), std::string::npos) << E.what();
        }
    }
}

// A file cut anywhere in its pixels is refused, naming the file.
TEST_F(DeepPnm, ACutFileIsRefusedWhereverItIsCut)
{
    const QByteArray Whole = PnmFile("P6 40 30 65535\n", SpreadSamples(40 * 30 * 3, 65535), 65535);
    for (const qsizetype Kept : {qsizetype(16), Whole.size() / 2, Whole.size() - 1}) {
        SCOPED_TRACE(Kept);
        const QString File = Write("cut.ppm", Whole.left(Kept));
        const std::string Failure = LoadFailure(File);
        EXPECT_EQ(Failure.rfind("Cannot open \"" + File.toStdString() + "\": the PPM file is cut short", 0), 0u)
            << Failure;
    }
}

// A 20-byte file declaring 46340 x 46340 16-bit pixels (16 GiB at 8 bytes
// a pixel): refused with its need, which only a check before any allocation
// can name, and before the file's shortness is even looked at; the 8-bit
// load counts the 8-bit need.
TEST_F(DeepPnm, AHugeDeclaredSizeIsRefusedBeforeItsPixelsAreAllocated)
{
    const QString Huge = Write("huge.ppm", "P6 46340 46340 65535\n\1\2\3\4");
    const TScopedPictureBudget Budget(std::uint64_t(1) << 30);
    const std::string Failure = LoadFailure(Huge);
    EXPECT_NE(Failure.find("not enough memory to load the picture: 46340 x 46340 pixels need"), std::string::npos)
        << Failure;
    EXPECT_NE(Failure.find("16-bit pixels of 16.0 GiB"), std::string::npos) << Failure;
    try {
        LoadPicture(Huge);
        ADD_FAILURE() << "the 8-bit load took it";
    } catch (const TPictureLoadError& E) {
        const std::string Message = E.what();
        EXPECT_NE(Message.find("not enough memory to load the picture: 46340 x 46340 pixels need"), std::string::npos)
            << Message;
        EXPECT_EQ(Message.find("16-bit"), std::string::npos) << Message;
    }
}

// A picture whose 8-bit need fits but whose 16-bit one does not: the deep
// load is refused with the deep need, the 8-bit one loads.
TEST_F(DeepPnm, APictureOverTheBudgetAtSixteenBitsIsRefusedWithItsNeed)
{
    const QString File = Write("in.ppm", PnmFile("P6 64 64 1000\n", SpreadSamples(64 * 64 * 3, 1000), 1000));
    const TScopedPictureBudget Scoped((PictureBytesNeeded(64, 64) + DeepPictureBytesNeeded(64, 64)) / 2);
    EXPECT_NE(LoadPicture(File), nullptr) << "the 8-bit load fits";
    const std::string Failure = LoadFailure(File);
    EXPECT_NE(Failure.find("not enough memory to load the picture: 64 x 64 pixels need"), std::string::npos)
        << Failure;
    EXPECT_NE(Failure.find("16-bit pixels of"), std::string::npos) << Failure;
}

// The reader asks the load's cancel between pieces of rows, after the read
// of the file's bytes has asked between its own pieces: cancelled at the
// reader's last question but one, the load stops there.
TEST_F(DeepPnm, ACancelInThePixelsStopsTheLoadThere)
{
    const QByteArray Bytes = PnmFile("P6 2000 1500 65535\n", SpreadSamples(2000 * 1500 * 3, 65535), 65535);
    const QString File = Write("big.ppm", Bytes);
    const int AskedByTheRead = int(Bytes.size() / (qsizetype(4) << 20)) + 2;
    for (const bool Deep : {true, false}) {
        SCOPED_TRACE(Deep ? "16-bit" : "8-bit");
        int Asked = 0;
        TLoadOptions Options;
        Options.Cancelled = [&] {
            ++Asked;
            return false;
        };
        const auto Load = [&] {
            return Deep ? LoadPictureWithDepth(File, Options) : TLoadedPicture(LoadPicture(File, Options));
        };
        Load();
        const int Questions = Asked;
        EXPECT_GE(Questions, AskedByTheRead + 2) << "the reader asks less than twice";
        Asked = 0;
        Options.Cancelled = [&] { return ++Asked >= Questions - 1; };
        EXPECT_THROW(Load(), TPictureLoadCancelled);
        EXPECT_EQ(Asked, Questions - 1) << "the load went on after its cancel";
    }
}

// ------------------------------------------------------------ writing

// A 16-bit document saved as PPM is P6 at maxval 65535, and loads back
// with every sample as it was; alpha, which netpbm has no place for, goes.
TEST_F(DeepPnm, PpmKeepsEverySampleOfASixteenBitDocument)
{
    EXPECT_TRUE(FormatKeepsSixteenBits("ppm"));
    EXPECT_TRUE(FormatKeepsSixteenBits("pgm"));
    const TBitmap64 Picture = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB_ALPHA, false, 9, 5));
    ASSERT_EQ(SaveDeepPicture(Picture, Path("out.ppm")), TSaveOutcome::Saved);
    const QByteArray Saved = velk_testing::FileBytes(Path("out.ppm"));
    const QByteArray Header = "P6\n9 5\n65535\n";
    EXPECT_TRUE(Saved.startsWith(Header)) << Saved.left(20).toStdString();
    EXPECT_EQ(Saved.size(), Header.size() + 9 * 5 * 6);

    TBitmap64 Opaque;
    Opaque.Assign(Picture);
    for (std::size_t I = 0; I < Opaque.PixelCount(); ++I)
        Opaque.Bits()[I].A = 0xFFFF;
    const TLoadedPicture Loaded = LoadPictureWithDepth(Path("out.ppm"));
    ASSERT_TRUE(Loaded.Deep);
    EXPECT_EQ(DeepDifference(*Loaded.Deep, Opaque), "");
}

// As PGM, a grey document keeps every level; a colour one becomes the grey
// Qt's 8-bit PGM writer makes of it, at 16 bits: over every 8-bit colour of
// a coarse grid, the 8-bit file and the reduction of the 16-bit one agree
// to a level (Qt's 8-bit conversion goes through tables of its own).
TEST_F(DeepPnm, PgmIsQtsGreyAtSixteenBits)
{
    const TBitmap64 Grey = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_GRAY, false, 9, 5));
    ASSERT_EQ(SaveDeepPicture(Grey, Path("grey.pgm")), TSaveOutcome::Saved);
    EXPECT_TRUE(velk_testing::FileBytes(Path("grey.pgm")).startsWith("P5\n9 5\n65535\n"));
    bool ToldGrey = false;
    TLoadOptions Options;
    Options.GreySource = &ToldGrey;
    TLoadedPicture Loaded = LoadPictureWithDepth(Path("grey.pgm"), Options);
    ASSERT_TRUE(Loaded.Deep);
    EXPECT_EQ(DeepDifference(*Loaded.Deep, Grey), "");
    EXPECT_TRUE(ToldGrey);

    TBitmap32 Eight(16, 16 * 16);
    for (int I = 0; I < 16 * 16 * 16; ++I)
        Eight.SetPixel(I % 16, I / 16,
                       Color32(std::uint8_t(I % 16 * 17), std::uint8_t(I / 16 % 16 * 17), std::uint8_t(I / 256 * 17)));
    TBitmap64 Deep(Eight.Width(), Eight.Height());
    for (int Y = 0; Y < Eight.Height(); ++Y)
        for (int X = 0; X < Eight.Width(); ++X) {
            const TColor32 C = Eight.Pixel(X, Y);
            Deep.SetPixel(X, Y, Color64(Level16Of8(RedComponent(C)), Level16Of8(GreenComponent(C)),
                                        Level16Of8(BlueComponent(C))));
        }
    ASSERT_EQ(SavePicture(Eight, Path("eight.pgm")), TSaveOutcome::Saved);
    ASSERT_EQ(SaveDeepPicture(Deep, Path("deep.pgm")), TSaveOutcome::Saved);
    const std::unique_ptr<TBitmap32> FromQt = LoadPicture(Path("eight.pgm"));
    Loaded = LoadPictureWithDepth(Path("deep.pgm"));
    ASSERT_TRUE(FromQt);
    ASSERT_TRUE(Loaded.Deep);
    int Worst = 0;
    for (int Y = 0; Y < Deep.Height(); ++Y)
        for (int X = 0; X < Deep.Width(); ++X) {
            const TColor64 G = Loaded.Deep->Pixel(X, Y);
            ASSERT_EQ(G, Color64(PgmGreyOf(Deep.Pixel(X, Y)), G.R, G.R));
            ASSERT_EQ(G.G, G.R);
            Worst = std::max(Worst, std::abs(int(Level8Of16(G.R)) - int(BlueComponent(FromQt->Pixel(X, Y)))));
        }
    EXPECT_LE(Worst, 1);
    // Pure red is Y 0.2225045 in linear light: 0.5090405 in sRGB, 33359.97
    // of 65535 (Qt's own 16-bit grey, through its tables, says 33362).
    EXPECT_EQ(PgmGreyOf(Color64(65535, 0, 0)), 33360);
}

// A 16-bit save that the system stops (a file-size limit halfway) is
// reported with the system's cause and leaves the old file as it was.
TEST_F(DeepPnm, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    const TBitmap64 Picture = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false, 200, 100));
    for (const char* Name : {"out.ppm", "out.pgm"}) {
        SCOPED_TRACE(Name);
        const QString Target = Write(Name, "the old picture");
        const auto Outcome = velk_testing::RunInChild([&]() -> std::string {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit Limit = {rlim_t(20000), rlim_t(20000)};
            setrlimit(RLIMIT_FSIZE, &Limit);
            try {
                SaveDeepPicture(Picture, Target);
            } catch (const TPictureSaveError& E) {
                return E.what();
            }
            return "saved";
        });
        ASSERT_TRUE(Outcome.Exited);
        EXPECT_EQ(Outcome.Report.rfind("Cannot save \"" + Target.toStdString() + "\": ", 0), 0u) << Outcome.Report;
        EXPECT_NE(Outcome.Report.find("File too large"), std::string::npos) << Outcome.Report;
        EXPECT_EQ(velk_testing::FileBytes(Target), "the old picture");
        EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QFile::remove(Target);
    }
}

// ------------------------------------------------------------------ apply

class DeepPnmApply : public DeepPnm {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        WriteCurveFile(velk_testing::DeepSCurves(), Path("s.json"));
        Input = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false, 31, 17));
        ASSERT_EQ(SaveDeepPicture(Input, Path("in.ppm")), TSaveOutcome::Saved);
    }
    TBitmap64 Input;
};

// A 16-bit PPM in, PPM or 16-bit PNG out: corrected by the 16-bit tables.
TEST_F(DeepPnmApply, SixteenBitPpmComesOutCorrectedAtSixteenBits)
{
    const TBitmap64 Expected = velk_testing::CorrectedAtSixteenBits(Input, ReadCurveFile(Path("s.json")));
    for (const char* Name : {"out.ppm", "out.png"}) {
        SCOPED_TRACE(Name);
        const velk_testing::TRun R = velk_testing::Apply({Path("s.json"), Path("in.ppm"), "-o", Path(Name)});
        ASSERT_EQ(R.Status, 0) << R.Err;
        const TLoadedPicture Loaded = LoadPictureWithDepth(Path(Name));
        ASSERT_TRUE(Loaded.Deep);
        EXPECT_EQ(DeepDifference(*Loaded.Deep, Expected), "");
    }
    EXPECT_TRUE(velk_testing::FileBytes(Path("out.ppm")).startsWith("P6\n31 17\n65535\n"));
}

// --depth 8 writes the rounded reduction of the 16-bit result, at maxval 255.
TEST_F(DeepPnmApply, DepthEightWritesTheReductionAtMaxval255)
{
    TBitmap32 Expected;
    ReduceToBitmap32(velk_testing::CorrectedAtSixteenBits(Input, ReadCurveFile(Path("s.json"))), Expected);
    const velk_testing::TRun R =
        velk_testing::Apply({Path("s.json"), Path("in.ppm"), "-o", Path("out.ppm"), "--depth", "8"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(velk_testing::FileBytes(Path("out.ppm")).startsWith("P6\n31 17\n255\n"));
    const TLoadedPicture Loaded = LoadPictureWithDepth(Path("out.ppm"));
    ASSERT_TRUE(Loaded.Picture);
    EXPECT_TRUE(velk_testing::SameBitmap(Expected, *Loaded.Picture));
}

} // namespace
