// The batch command at scale: pictures named by lists (lines, NUL-separated,
// standard input, names of any bytes), their paths kept below --base, the
// JSON report of each picture, and outputs that are the same files however
// the work is split and however many jobs do it.
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "io/ApplyCommand.h"
#include "io/ApplyInputs.h"
#include "io/ApplyReport.h"
#include "io/CurveFile.h"
#include "io/FileName.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/FileIdentity.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/CurveSets.h"
#include "tests/support/NoisePicture.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SamplePictures.h"
#include "tests/support/TemporaryFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace velk::test {
namespace {

using velk_testing::Apply;
using velk_testing::RunProgram;
using velk_testing::SamplePicture;
using velk_testing::TRun;
using velk_testing::WriteWholeFile;

// Turns names back into the file system's bytes, so lists are compared by what would reach the
// disk and not by how Qt holds the names.
std::vector<QByteArray> NativeNames(const QStringList& Names)
{
    std::vector<QByteArray> Native;
    for (const QString& N : Names)
        Native.push_back(NativeFileName(N));
    return Native;
}

// ------------------------------------------------------------ lists

struct TListCase {
    const char* Title;
    QByteArray List;
    bool NulSeparated;
    std::vector<QByteArray> Names;
};

TEST(PictureList, NamesKeepTheirBytes)
{
    // Lists with a NUL give their length, since a plain literal would end at the first one:
    // "one\ntwo.png" is 11 bytes, its NUL the 12th, "b.png" ends at 17 and the last NUL makes 18.
    // Expected names keep spaces and a carriage return, because the separator is all that is cut
    // off.
    const TListCase Cases[] = {
        {"one a line", "a.png\nb/c.png\n", false, {"a.png", "b/c.png"}},
        {"the last line without its newline", "a.png\nb.png", false, {"a.png", "b.png"}},
        {"empty lines are skipped", "\n\na.png\n\n\nb.png\n\n", false, {"a.png", "b.png"}},
        {"spaces and a carriage return are part of the name", " a.png \nb.png\r\n", false, {" a.png ", "b.png\r"}},
        {"bytes that are not UTF-8", "caf\xe9.png\n\xff\xfe/x.png\n", false, {"caf\xe9.png", "\xff\xfe/x.png"}},
        {"NUL-separated: a newline inside a name", QByteArray("one\ntwo.png\0b.png\0", 18), true,
         {"one\ntwo.png", "b.png"}},
        {"NUL-separated without the last NUL", QByteArray("a\0b", 3), true, {"a", "b"}},
        {"NUL-separated: empty pieces are skipped", QByteArray("\0a\0\0", 4), true, {"a"}},
        {"NUL-separated: bytes that are not UTF-8", QByteArray("\xe9\n\0", 3), true, {"\xe9\n"}},
        {"an empty list", "", false, {}},
    };
    for (const TListCase& C : Cases)
        EXPECT_EQ(NativeNames(SplitPictureList(C.List, C.NulSeparated)), C.Names) << C.Title;
}

// Qt's temporary folder is enough here, as the names made in it are plain ASCII.
class PictureListFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    QTemporaryDir Folder;
};

TEST_F(PictureListFile, DashReadsTheGivenStream)
{
    // A temporary file plays the part of standard input, so the test's own stdin is left alone.
    std::FILE* In = std::tmpfile();
    std::fputs("x.png\ny.png\n", In);
    // After writing, the position is at the end. The rewind puts it back to the first name, and C
    // asks for such a step between writing and reading one stream.
    std::rewind(In);
    EXPECT_EQ(NativeNames(ReadPictureList(QStringLiteral("-"), false, In)), (std::vector<QByteArray>{"x.png", "y.png"}));
    // The stream belongs to the caller: the reader takes the names from it and the test closes it.
    std::fclose(In);
}

TEST_F(PictureListFile, AFifoOrAFolderIsRefusedWithoutWaitingForData)
{
    const QString Fifo = Path(QStringLiteral("list.fifo"));
    ASSERT_EQ(mkfifo(NativeFileName(Fifo).constData(), 0600), 0);
    // No writer ever opens the FIFO: reading it would wait for ever.
    for (const auto& [Name, Words] : {std::pair{Fifo, "a FIFO"}, std::pair{Folder.path(), "a folder"}}) {
        // Written as try and catch so that the whole message can be compared. ADD_FAILURE does not
        // stop the test, so the folder is still tried if the FIFO was wrongly read.
        try {
            ReadPictureList(Name, false, stdin);
            ADD_FAILURE() << Words << " was read";
        } catch (const TPictureListError& E) {
            EXPECT_EQ(std::string(E.what()), "Cannot read the list \"" + Name.toStdString() + "\": it is " + Words +
                                                 ", not a regular file (\"-\" reads standard input)");
        }
    }
}

TEST_F(PictureListFile, AMissingListNamesItsCause)
{
    // The two checks share one call: the inner handler looks at the text and throws again, and
    // EXPECT_THROW then sees the type. If nothing is thrown, the inner check is passed over but
    // EXPECT_THROW fails.
    EXPECT_THROW(
        {
            try {
                ReadPictureList(Path(QStringLiteral("none")), false, stdin);
            } catch (const TPictureListError& E) {
                EXPECT_NE(std::string(E.what()).find("No such file or directory"), std::string::npos) << E.what();
                throw;
            }
        },
        TPictureListError);
}

// ------------------------------------------------------------ paths below a base

TEST(PathBelow, FromTheNamesAlone)
{
    // An empty Below means that the name is not below the base. The paths are worked out as text:
    // in /p/src/a/../../src/x.png the first ".." cancels a, the second leaves /p/src for /p, and
    // src enters it again, which leaves x.png.
    struct {
        QString Base, Name, Below;
    } const Cases[] = {
        {"/p/src", "/p/src/a/b/x.png", "a/b/x.png"},
        {"/p/src/", "/p/src/x.png", "x.png"},
        {"/p//src/.", "/p/src//a/./x.png", "a/x.png"},
        {"/p/src", "/p/src/a/../x.png", "x.png"},
        {"/p/src", "/p/src/a/../../src/x.png", "x.png"},
        {"/p/src/..", "/p/x.png", "x.png"},
        {"/", "/x/y.png", "x/y.png"},
        {"/p/src", "/p/src/../x.png", ""},        // out through ".."
        {"/p/src", "/p/src/../../../../x.png", ""}, // ".." past the root stays at the root
        {"/p/src", "/p/srcx/x.png", ""},          // a longer name is another folder
        {"/p/src", "/p/src", ""},                 // the base itself
        {"/p/src", "/q/x.png", ""},
        {FileNameFromNative("/p/caf\xe9"), FileNameFromNative("/p/caf\xe9/\xff.png"), FileNameFromNative("\xff.png")},
    };
    // Both sides are compared as bytes, which also settles the last case, where base and name hold
    // bytes that are not UTF-8.
    for (const auto& C : Cases)
        EXPECT_EQ(NativeFileName(PathBelow(C.Base, C.Name)), NativeFileName(C.Below)) << C.Base.toStdString() << " "
                                                                                      << C.Name.toStdString();
}

TEST(PathBelow, RelativeNamesAreTakenFromTheCurrentFolder)
{
    const QString Current = QDir::currentPath();
    // The mixes are covered in turn: both names relative, a relative name under an absolute base,
    // and an absolute name under a relative base. In the last line x.png lies beside src, not
    // below it, so the result is empty.
    EXPECT_EQ(PathBelow(QStringLiteral("src"), QStringLiteral("src/a/x.png")), QStringLiteral("a/x.png"));
    EXPECT_EQ(PathBelow(Current, QStringLiteral("a/x.png")), QStringLiteral("a/x.png"));
    EXPECT_EQ(PathBelow(QStringLiteral("."), Current + QStringLiteral("/x.png")), QStringLiteral("x.png"));
    EXPECT_EQ(PathBelow(QStringLiteral("src"), QStringLiteral("x.png")), QString());
}

// ------------------------------------------------------------ the command

// Its folder is removed by its bytes: Qt's removal cannot name files whose
// names are not UTF-8.
class ApplyScaleOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        CurvePath = Path(QStringLiteral("lift.json"));
        // One curve file serves every run of a test; the tests look at where outputs go and
        // whether they agree, not at the corrected pixels.
        WriteCurveFile(velk_testing::LiftedBlackSet(), CurvePath);
    }

    QString Path(const QString& Name) const
    {
        // Name is turned back into its bytes before the join, so a name built with
        // FileNameFromNative keeps a byte such as \xe9 in the full path.
        return FileNameFromNative(QByteArray::fromStdString(Folder.Path) + '/' + NativeFileName(Name));
    }

    // Bitmap saved at the path Name below the test's folder, its folders made.
    QString Save(const QString& Name, const TBitmap32& Bitmap)
    {
        const QString File = Path(Name);
        // Cuts the path at its last slash: for src/a/b/deep.png the folder src/a/b is made, with
        // any parents it lacks. Path() puts a slash before Name, so one is found even for a bare
        // name.
        QDir().mkpath(File.left(File.lastIndexOf(QLatin1Char('/'))));
        SavePicture(Bitmap, File);
        return File;
    }

    // The size can be chosen so that a test can tell from an output which picture it came from.
    QString Picture(const QString& Name, int Width = 6, int Height = 4) { return Save(Name, *SamplePicture(Width, Height)); }

    // Asks by the name's bytes and accepts a regular file alone, so a folder made by mistake at an
    // output's name does not pass.
    static bool IsFile(const QString& Name) { return FileIdentity(NativeFileName(Name).constData()).Kind == TFileKind::Regular; }

    velk_testing::TTemporaryFolder Folder;
    QString CurvePath;
};

TEST_F(ApplyScaleOut, NulSeparatedNamesFromStandardInputKeepNewlinesAndBytesThatAreNotUtf8)
{
    const QString Odd = Picture(FileNameFromNative("line\none \xe9.png"));
    const QString Plain = Picture(QStringLiteral("plain.bmp"));
    // The separator is added as a character. The literal "\0" would be taken as an empty string
    // and add nothing, and the two names would run together.
    const QByteArray List = NativeFileName(Odd) + '\0' + NativeFileName(Plain) + '\0';
    const TRun R = Apply({CurvePath, QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("-0"),
                          QStringLiteral("-o"), Path(QStringLiteral("out"))},
                         false, List);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Summary.Written, 2);
    // The newline and the byte \xe9 must both come through the list, the run and the output's
    // name. A list split at newlines would have broken this name in two.
    EXPECT_TRUE(IsFile(Path(FileNameFromNative("out/line\none \xe9.png"))));
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/plain.bmp"))));
}

TEST_F(ApplyScaleOut, ListsAddToThePicturesNamedAsArguments)
{
    const QString A = Picture(QStringLiteral("a.png")), B = Picture(QStringLiteral("b.png")), C = Picture(QStringLiteral("c.png"));
    // The two lists end differently, one with an empty line and one without a newline, and the
    // option is given in both its spellings. The pictures of both have to join the one named as an
    // argument.
    ASSERT_TRUE(WriteWholeFile(Path(QStringLiteral("one.list")), NativeFileName(B) + "\n\n"));
    ASSERT_TRUE(WriteWholeFile(Path(QStringLiteral("two.list")), NativeFileName(C)));
    const TRun R = Apply({CurvePath, A, QStringLiteral("--files-from"), Path(QStringLiteral("one.list")),
                          QStringLiteral("--files-from=") + Path(QStringLiteral("two.list")), QStringLiteral("-o"),
                          Path(QStringLiteral("out"))});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // entryList sorts by name, so the result does not depend on the order in which the pictures
    // were finished.
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}));
}

// A part of a list that holds one picture must write where the whole list
// would: into the folder OUT, not to a file named OUT.
TEST_F(ApplyScaleOut, OnePictureFromAListGoesIntoTheOutputFolder)
{
    const QString A = Picture(QStringLiteral("a.png"));
    ASSERT_TRUE(WriteWholeFile(Path(QStringLiteral("one.list")), NativeFileName(A) + '\n'));
    const TRun R = Apply({CurvePath, QStringLiteral("--files-from"), Path(QStringLiteral("one.list")), QStringLiteral("-o"),
                          Path(QStringLiteral("out"))});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/a.png"))));
}

TEST_F(ApplyScaleOut, AnEmptyListIsARunOfNoPictures)
{
    // The list holds two empty lines and so no names. The run succeeds with a total of 0 instead
    // of treating the lack of pictures as a usage error, which lets a script pass on an empty part
    // of a split list.
    const TRun R = Apply({CurvePath, QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("-o"),
                          Path(QStringLiteral("out"))},
                         false, "\n\n");
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Summary.Total, 0);
}

TEST_F(ApplyScaleOut, AListThatIsAFifoIsAUsageErrorAndNeverHangs)
{
    const QString Fifo = Path(QStringLiteral("list.fifo"));
    ASSERT_EQ(mkfifo(NativeFileName(Fifo).constData(), 0600), 0);
    const TRun R = Apply({CurvePath, QStringLiteral("--files-from"), Fifo, QStringLiteral("-o"), Path(QStringLiteral("out"))});
    // Status 2 stands for a command line that cannot be run, while 1 in the other tests is a run
    // in which some picture was skipped or failed. The missing output folder shows that it stopped
    // before any work.
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Err.find("Cannot read the list \"" + Fifo.toStdString() + "\": it is a FIFO"), std::string::npos) << R.Err;
    EXPECT_FALSE(QDir(Path(QStringLiteral("out"))).exists());
}

TEST_F(ApplyScaleOut, BaseKeepsThePathsBelowItAndRefusesPicturesOutsideIt)
{
    // Saving this picture also makes src/a/b, which the name src/a/b/../c/x.png below has to pass
    // through on disk.
    const QString Deep = Picture(QStringLiteral("src/a/b/deep.png"));
    const QString Top = Picture(QStringLiteral("src/top.bmp"));
    const QString Outside = Picture(QStringLiteral("outside.png"));
    Picture(QStringLiteral("src/a/c/x.png"));
    const QString ThroughDotDot = Path(QStringLiteral("src/a/b/../c/x.png"));
    // The same file as Outside, but its name starts with the base folder's path. Comparing the
    // beginnings of the names would let it in; the ".." has to be resolved first.
    const QString OutByDotDot = Path(QStringLiteral("src/../outside.png"));
    const TRun R = Apply({CurvePath, Deep, Top, ThroughDotDot, Outside, OutByDotDot, QStringLiteral("--base"),
                          Path(QStringLiteral("src")), QStringLiteral("-o"), Path(QStringLiteral("out"))});
    EXPECT_EQ(R.Status, 1);
    // Being outside the base counts against that picture alone: the three below it are still
    // written, and the run ends with status 1.
    EXPECT_EQ(R.Summary.Written, 3);
    EXPECT_EQ(R.Summary.Failed, 2);
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/a/b/deep.png"))));
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/top.bmp"))));
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/a/c/x.png"))));
    // Each message repeats the name as it was given, so the one with ".." is expected in that form
    // and not cleaned.
    for (const QString& Refused : {Outside, OutByDotDot})
        EXPECT_NE(R.Err.find("Cannot save \"" + Refused.toStdString() + "\": it is not below the base folder \"" +
                             Path(QStringLiteral("src")).toStdString() + "\" (--base)"),
                  std::string::npos)
            << R.Err;
    // Nothing else may lie at the top of the output folder. An outside.png here would mean that a
    // refused picture was written under its bare name.
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a"), QStringLiteral("top.bmp")}));
}

TEST_F(ApplyScaleOut, WithoutBaseTwoPicturesOfOneNameAreNotMerged)
{
    // The two pictures differ in size, so the width of out/x.png tells which one was written: 6
    // for the first, 9 for the second.
    const QString First = Picture(QStringLiteral("one/x.png"), 6, 4);
    const QString Second = Picture(QStringLiteral("two/x.png"), 9, 5);
    const TRun R = Apply({CurvePath, First, Second, QStringLiteral("-o"), Path(QStringLiteral("out"))});
    EXPECT_EQ(R.Status, 1);
    // The name belongs to the picture that comes first on the command line, and the later one is
    // skipped with the reason. Swapping them silently would lose one of the two.
    EXPECT_NE(R.Err.find("Skipped \"" + Second.toStdString() + "\": another picture of this run is written to"),
              std::string::npos)
        << R.Err;
    EXPECT_EQ(LoadPicture(Path(QStringLiteral("out/x.png")))->Width(), 6);
}

// ------------------------------------------------------------ the report

QJsonObject ParsedLine(const QByteArray& Line)
{
    // The checks are EXPECTs because ASSERT cannot leave a function that returns a value. A line
    // that does not parse gives an empty object, on which the caller's own checks then fail.
    QJsonParseError Error{};
    const QJsonDocument Document = QJsonDocument::fromJson(Line, &Error);
    EXPECT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString() << ": " << Line.toStdString();
    EXPECT_TRUE(Document.isObject()) << Line.toStdString();
    return Document.object();
}

TEST(ReportLine, NamesThatAreNotUtf8ComeBackByteForByte)
{
    // The name mixes what JSON must escape (newline, escape character, quote, backslash) with a
    // stray byte \xe9 and with valid UTF-8 of two and four bytes, which is to stay as it is.
    const QByteArray Native("/p/caf\xe9\n\x1b\"\\ \xc3\xa9 \xf0\x9f\x93\xb7.png");
    const QByteArray Line = ReportLine({FileNameFromNative(Native), std::nullopt, TReportStatus::Failed,
                                        QStringLiteral("why"), 3});
    EXPECT_EQ(Line, QByteArray("{\"input\": \"/p/caf\\udce9\\n\\u001b\\\"\\\\ \xc3\xa9 \xf0\x9f\x93\xb7.png\", "
                               "\"output\": null, \"status\": \"failed\", \"cause\": \"why\", \"milliseconds\": 3}\n"));
    // The way back: a JSON parser and NativeFileName together must give the very bytes the name
    // had, or a script could not find the file from the report.
    EXPECT_EQ(NativeFileName(ParsedLine(Line).value(QStringLiteral("input")).toString()), Native);
}

TEST_F(ApplyScaleOut, TheReportHasOneValidLinePerPictureWithEachStatus)
{
    const QString Written = Picture(FileNameFromNative("caf\xe9.png"));
    const QString Skipped = Picture(QStringLiteral("skipped.png"));
    const QString Failed = Path(QStringLiteral("broken.png"));
    ASSERT_TRUE(WriteWholeFile(Failed, "not a picture"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("out"))));
    // The output is there beforehand and --overwrite is not given, which brings about the skipped
    // status; the text in broken.png brings about the failed one.
    ASSERT_TRUE(WriteWholeFile(Path(QStringLiteral("out/skipped.png")), "old"));
    const QString ReportPath = Path(QStringLiteral("report.jsonl"));
    const TRun R = Apply({CurvePath, Written, Skipped, Failed, QStringLiteral("-o"), Path(QStringLiteral("out")),
                          QStringLiteral("--report"), ReportPath, QStringLiteral("--jobs=2")});
    EXPECT_EQ(R.Status, 1);
    QFile File(ReportPath);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Report = File.readAll();
    ASSERT_TRUE(Report.endsWith('\n'));
    // With two jobs the lines may come in either order, so they are looked up by input and not by
    // position.
    std::map<QByteArray, QJsonObject> ByInput;
    // The last newline is cut off before the split. Otherwise the split would yield an empty last
    // piece, which is not valid JSON.
    for (const QByteArray& Line : Report.chopped(1).split('\n')) {
        const QJsonObject Object = ParsedLine(Line);
        // keys() returns the names sorted, so this checks that exactly these five are present, not
        // the order in which they were written.
        EXPECT_EQ(Object.keys(), (QStringList{QStringLiteral("cause"), QStringLiteral("input"), QStringLiteral("milliseconds"),
                                              QStringLiteral("output"), QStringLiteral("status")}));
        EXPECT_TRUE(Object.value(QStringLiteral("milliseconds")).isDouble());
        // The default of -1 is what a missing or fractional value turns into, so such a value
        // fails the check as well.
        EXPECT_GE(Object.value(QStringLiteral("milliseconds")).toInteger(-1), 0);
        ByInput[NativeFileName(Object.value(QStringLiteral("input")).toString())] = Object;
    }
    // Two lines about one input would fall on the same key, so a size of 3 means three different
    // inputs. It also keeps the lookups below from quietly adding empty objects.
    ASSERT_EQ(ByInput.size(), 3u) << Report.toStdString();
    const QJsonObject W = ByInput[NativeFileName(Written)], S = ByInput[NativeFileName(Skipped)], F = ByInput[NativeFileName(Failed)];
    EXPECT_EQ(W.value(QStringLiteral("status")).toString(), QStringLiteral("written"));
    EXPECT_TRUE(W.value(QStringLiteral("cause")).isNull());
    EXPECT_EQ(NativeFileName(W.value(QStringLiteral("output")).toString()), NativeFileName(Path(FileNameFromNative("out/caf\xe9.png"))));
    EXPECT_EQ(S.value(QStringLiteral("status")).toString(), QStringLiteral("skipped"));
    EXPECT_EQ(S.value(QStringLiteral("output")).toString(), Path(QStringLiteral("out/skipped.png")));
    EXPECT_TRUE(S.value(QStringLiteral("cause")).toString().contains(QStringLiteral("exists (--overwrite replaces it)")));
    EXPECT_EQ(F.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_TRUE(F.value(QStringLiteral("cause")).toString().contains(Failed)) << F.value(QStringLiteral("cause")).toString().toStdString();
}

TEST_F(ApplyScaleOut, DashWritesTheReportToStandardOutputAndTheSummaryStaysOnStandardError)
{
    const QString A = Picture(QStringLiteral("a.png"));
    const TRun R = Apply({CurvePath, A, QStringLiteral("--report"), QStringLiteral("-"), QStringLiteral("-o"),
                          Path(QStringLiteral("out/"))});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // Standard output must hold the report line and nothing more, so that another program can read
    // it as JSON; the count for the user is looked for on standard error.
    EXPECT_EQ(velk_testing::Lines(R.Out), 1);
    EXPECT_EQ(ParsedLine(QByteArray::fromStdString(R.Out)).value(QStringLiteral("status")).toString(), QStringLiteral("written"));
    EXPECT_NE(R.Err.find("1 of 1 picture written"), std::string::npos);
}

TEST_F(ApplyScaleOut, AReportOverThePicturesOrTheCurvesIsRefusedBeforeAnyWork)
{
    const QString A = Picture(QStringLiteral("a.png"));
    // Closed again after the first read and opened anew after the runs, so that the second read
    // sees whatever file the name then leads to, even one put in its place.
    QFile Original(A);
    ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
    const QByteArray Before = Original.readAll();
    Original.close();
    // Opening either file for the report would destroy what the run is about to read, so both are
    // refused as usage errors with status 2.
    for (const QString& Report : {A, CurvePath}) {
        const TRun R = Apply({CurvePath, A, QStringLiteral("--report"), Report, QStringLiteral("-o"), Path(QStringLiteral("out/"))});
        EXPECT_EQ(R.Status, 2);
        EXPECT_NE(R.Err.find("is the curve file or a picture of this run"), std::string::npos) << R.Err;
    }
    ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
    EXPECT_EQ(Original.readAll(), Before);
    // The output folder was not made either, which shows that the check comes before the run
    // touches the disk.
    EXPECT_FALSE(QDir(Path(QStringLiteral("out"))).exists());
}

// ------------------------------------------------------------ the program

// Last in the file: after a child started through QProcess, ThreadSanitizer
// takes this process for a forked one and no longer follows its locks, so
// that the runs in this process come first when all tests run in one.
class ApplyScaleOutProgram : public ApplyScaleOut {};

TEST_F(ApplyScaleOutProgram, TheProgramReadsItsListFromAPipe)
{
    const QString A = Picture(QStringLiteral("a.png")), B = Picture(QStringLiteral("b.bmp"));
    // The list is written to the child's standard input. Unlike a FIFO named as a list, "-" may be
    // a stream that has to be waited for, so this must work with the real program and not just
    // with a stream handed over in the process.
    const TRun R = RunProgram({QStringLiteral("apply"), CurvePath, QStringLiteral("--files-from"), QStringLiteral("-"),
                               QStringLiteral("-o"), Path(QStringLiteral("out"))},
                              {}, NativeFileName(A) + '\n' + NativeFileName(B) + '\n');
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/a.png"))));
    EXPECT_TRUE(IsFile(Path(QStringLiteral("out/b.bmp"))));
}

// ------------------------------------------------------------ split work

// Every file below Root by its path below Root, with its bytes.
std::map<QString, QByteArray> FilesBelow(const QString& Root)
{
    std::map<QString, QByteArray> Files;
    // Folders are not listed themselves, so two trees that differ in nothing but empty folders
    // would give equal maps.
    QDirIterator It(Root, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Name = It.next();
        QFile F(Name);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name.toStdString();
        // Cuts off Root and the slash after it: with Root /t/split, the file /t/split/d1/p1.png is
        // kept as d1/p1.png. That makes trees under different roots comparable.
        Files[Name.mid(Root.size() + 1)] = F.readAll();
    }
    return Files;
}

// 100 pictures of every writable format in a tree, split into 4 lists of
// unequal size (one of a single picture) and run as 4 commands, give the
// files of one run with one job and of one run with 8 jobs over the list
// in the other order.
TEST_F(ApplyScaleOutProgram, SplitRunsGiveTheFilesOfOneRunWhateverTheJobs)
{
    QStringList Extensions;
    // The formats are asked of the library, so one added there is tested here without a change;
    // the first extension of each is used.
    for (const TPictureFormat& F : WritablePictureFormats())
        Extensions << F.Extensions.front();
    QStringList Pictures;
    for (int I = 0; I < 100; ++I) {
        // For I = 10 the name is src/d3/e1/p10 with the extension picked by I. The number in the
        // file name keeps all 100 paths apart, although the folders repeat.
        const QString Name = QStringLiteral("src/d%1/e%2/p%3.%4").arg(I % 7).arg(I % 3).arg(I).arg(Extensions[I % Extensions.size()]);
        // Widths run from 5 to 10 and heights from 3 to 6; I = 10 gives 9 by 5. The seed I + 1
        // gives the same noise on every run of the test.
        TBitmap32 Noise(5 + I % 6, 3 + I % 4);
        velk_testing::FillNoise(Noise, std::uint64_t(I) + 1);
        Pictures << Save(Name, Noise);
    }
    // Returns the list's path, so that a call can stand directly as the first argument of Run.
    const auto WriteList = [&](const QString& ListName, const QStringList& Names) {
        QByteArray Bytes;
        for (const QString& N : Names)
            Bytes += NativeFileName(N) + '\n';
        EXPECT_TRUE(WriteWholeFile(Path(ListName), Bytes));
        return Path(ListName);
    };
    // Every run uses the same base, whatever part of the pictures it gets. That is what makes a
    // path such as d3/e1/p10 come out the same in the whole run and in a split one.
    const auto Run = [&](const QString& List, const QString& Out, const QString& Jobs) {
        const TRun R = RunProgram({QStringLiteral("apply"), CurvePath, QStringLiteral("--files-from"), List,
                                   QStringLiteral("--base"), Path(QStringLiteral("src")), QStringLiteral("-o"), Path(Out),
                                   QStringLiteral("--jobs"), Jobs});
        EXPECT_EQ(R.Status, 0) << R.Err;
    };
    Run(WriteList(QStringLiteral("all.list"), Pictures), QStringLiteral("one-job"), QStringLiteral("1"));
    // A second apart: a time of day to the second in any file would differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    QStringList Reversed(Pictures.rbegin(), Pictures.rend());
    Run(WriteList(QStringLiteral("reversed.list"), Reversed), QStringLiteral("eight-jobs"), QStringLiteral("8"));
    // Neighbouring entries bound one part, so the lists hold 1, 33, 26 and 40 pictures, 100
    // together, with no gap and no overlap.
    const int Splits[] = {0, 1, 34, 60, 100};
    // The four commands run one after another into the same folder, with 1 to 4 jobs. Each must
    // add its files to those of the earlier ones and leave these alone.
    for (int Part = 0; Part < 4; ++Part)
        Run(WriteList(QStringLiteral("part%1.list").arg(Part), Pictures.mid(Splits[Part], Splits[Part + 1] - Splits[Part])),
            QStringLiteral("split"), QString::number(Part + 1));

    const std::map<QString, QByteArray> OneJob = FilesBelow(Path(QStringLiteral("one-job")));
    // With fewer than 100 files here, two pictures would have shared an output, and the
    // comparisons below would say little.
    ASSERT_EQ(OneJob.size(), 100u);
    for (const char* Other : {"eight-jobs", "split"}) {
        const std::map<QString, QByteArray> Files = FilesBelow(Path(QString::fromLatin1(Other)));
        // Equal counts, together with finding every name of the first run below, mean that the two
        // trees hold the same set of names.
        EXPECT_EQ(Files.size(), OneJob.size()) << Other;
        for (const auto& [Name, Bytes] : OneJob) {
            const auto Found = Files.find(Name);
            // This has to be an ASSERT, since the next line reads through Found, which must not be
            // done at the end of the map.
            ASSERT_NE(Found, Files.end()) << Other << " lacks " << Name.toStdString();
            // Compared inside EXPECT_TRUE so that a difference names the file and does not print
            // two whole pictures as bytes.
            EXPECT_TRUE(Found->second == Bytes) << Other << ": " << Name.toStdString() << " differs";
        }
    }
}

} // namespace
} // namespace velk::test
