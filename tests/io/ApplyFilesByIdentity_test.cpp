// The batch command and the saver tell files apart by what they are, not by
// how they are named: an output that is an input or the curve file under
// another name, a symbolic link, a FIFO, a device or a folder at an output's
// name, names whose bytes are not UTF-8, names with control characters, and
// a run that cannot start all the job threads it was asked for.
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "io/ApplyCommand.h"
#include "io/CurveFile.h"
#include "io/FileName.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/CurveSets.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SamplePictures.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velk::test {
namespace {

using velk_testing::Apply;
using velk_testing::BitmapDifference;
using velk_testing::CorrectedPicture;
using velk_testing::SamplePicture;
using velk_testing::TRun;

// Every test gets its own folder holding a curve file, plus a sample picture kept in memory. A
// name travels as a QString but goes to system calls through Bytes(), so links, FIFOs and names
// that are not UTF-8 can be made exactly.
class FilesByIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set stays in memory beside its file, so a test can work out the expected pixels with
        // CorrectedPicture and compare them with what the command wrote.
        Curves = velk_testing::LiftedBlackSet();
        CurvePath = Path("lift.json");
        WriteCurveFile(Curves, CurvePath);
        Picture = SamplePicture(20, 10);
    }

    // Names are given as the file system's bytes.
    QString Path(const QByteArray& Name) const
    {
        // The join is done on bytes and the whole path converted once. Joining as text would need
        // Name decoded first, and a byte such as \xFD has no UTF-8 decoding.
        return FileNameFromNative(QByteArray::fromStdString(Folder.Path) + '/' + Name);
    }
    // Returns an owning string, so c_str() on the result stays valid until the end of the system
    // call it is passed to.
    static std::string Bytes(const QString& Name) { return NativeFileName(Name).toStdString(); }

    QString WritePicture(const QByteArray& Name)
    {
        SavePicture(*Picture, Path(Name));
        return Path(Name);
    }

    // Written by the name's bytes (Qt's own file calls would lose them).
    static void Write(const QString& Name, const QByteArray& Bytes)
    {
        const int Fd = open(NativeFileName(Name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed ASSERT leaves this helper but not the test that called it; the test is marked
        // as failed and runs on.
        ASSERT_GE(Fd, 0);
        ASSERT_EQ(write(Fd, Bytes.constData(), std::size_t(Bytes.size())), ssize_t(Bytes.size()));
        close(Fd);
    }

    // A file that cannot be opened gives an empty array. A comparison with the earlier bytes of a
    // picture therefore also fails when the picture has vanished.
    static QByteArray Contents(const QString& Name)
    {
        QByteArray All;
        const int Fd = open(NativeFileName(Name).constData(), O_RDONLY);
        if (Fd < 0)
            return All;
        char Buffer[65536];
        // One read may return fewer bytes than asked for, so the loop appends piece by piece until
        // read gives 0 or -1.
        for (ssize_t N; (N = read(Fd, Buffer, sizeof Buffer)) > 0;)
            All.append(Buffer, qsizetype(N));
        close(Fd);
        return All;
    }

    velk_testing::TTemporaryFolder Folder;
    TCurveSet Curves{};
    QString CurvePath;
    std::unique_ptr<TBitmap32> Picture;
};

// ------------------------------------------------------------ one file, other names

struct TOtherName {
    const char* Case;
    // Joined to the test's folder by Path() when the test runs, since the folder does not exist
    // yet when this table is built.
    const char* Output; // another name of in.bmp, within the test's folder
};

class OutputThatIsAnInput : public FilesByIdentity, public ::testing::WithParamInterface<TOtherName> {};

// Each entry reaches the same in.bmp by another route: a second folder entry for one inode, a link
// to the file, a detour through a folder, and a link to the folder itself. The first strings
// become test name suffixes, so they hold letters only.
const TOtherName OtherNames[] = {
    {"HardLink", "hard.bmp"},
    {"SymbolicLink", "soft.bmp"},
    {"DotDot", "sub/../in.bmp"},
    {"LinkedFolder", "linked/in.bmp"},
};

TEST_P(OutputThatIsAnInput, IsNeverWrittenOverEvenWithOverwrite)
{
    const QString In = WritePicture("in.bmp");
    // A hard link has no target to resolve. Cleaning or following the path would still give
    // hard.bmp, and only the device and inode numbers show that it is in.bmp.
    ASSERT_EQ(link(Bytes(In).c_str(), Bytes(Path("hard.bmp")).c_str()), 0);
    // A relative target is looked up from the link's own folder, so "in.bmp" is enough here.
    ASSERT_EQ(symlink("in.bmp", Bytes(Path("soft.bmp")).c_str()), 0);
    // The kernel walks "sub/../in.bmp" step by step, so sub has to exist for that name to reach
    // the picture.
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    // The link points to the folder it lies in, which makes linked/in.bmp the same file as in.bmp.
    ASSERT_EQ(symlink(".", Bytes(Path("linked")).c_str()), 0);
    const QByteArray Before = Contents(In);

    // --overwrite takes away the protection that an existing output has by default, so a refusal
    // here must come from the check against the inputs.
    const TRun R = Apply({CurvePath, In, QStringLiteral("-o"), Path(GetParam().Output), QStringLiteral("--format"),
                          QStringLiteral("bmp"), QStringLiteral("--overwrite")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Summary.Written, 0);
    EXPECT_NE(R.Err.find("is an input of this run, which is never written over"), std::string::npos) << R.Err;
    EXPECT_EQ(Contents(In), Before) << "the input was written over";
}

INSTANTIATE_TEST_SUITE_P(Names, OutputThatIsAnInput, ::testing::ValuesIn(OtherNames),
                         [](const auto& Info) { return std::string(Info.param.Case); });

TEST_F(FilesByIdentity, OutputThatIsTheCurveFileIsNeverWrittenOver)
{
    const QString In = WritePicture("in.bmp");
    const QByteArray Before = Contents(CurvePath);
    // The format is given outright because the output's name ends in .json, which says nothing
    // about a picture format.
    const TRun R = Apply({CurvePath, In, QStringLiteral("-o"), CurvePath, QStringLiteral("--format"), QStringLiteral("png"),
                          QStringLiteral("--overwrite")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("is the curve file of this run, which is never written over"), std::string::npos) << R.Err;
    EXPECT_EQ(Contents(CurvePath), Before);
}

// A bind mount of the input's folder: the output's name shares nothing with
// the input's, not even a symbolic link on the way. The program runs in a
// mount namespace of its own, which only root can make.
TEST_F(FilesByIdentity, OutputThroughABindMountOfTheInputsFolderIsNeverWrittenOver)
{
    ASSERT_TRUE(QDir().mkpath(Path("pictures")) && QDir().mkpath(Path("mirror")));
    const QString In = WritePicture("pictures/in.bmp");
    const QByteArray Before = Contents(In);
    // The strings are built before fork, so the child allocates no memory of its own between fork
    // and exec. In a process with other threads, a lock held at the fork would stay locked in the
    // child.
    const std::string Program = VELK_CURVES_PROGRAM, Curve = Bytes(CurvePath), Input = Bytes(In),
                      Output = Bytes(Path("mirror/in.bmp")), Source = Bytes(Path("pictures")), Target = Bytes(Path("mirror")),
                      Log = Bytes(Path("stderr.txt"));
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // The order matters: the mounts are made private before the bind mount, or a shared root
        // would pass the new mount back to the parent's namespace. Status 77 tells the parent that
        // the setup was not permitted. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(Source.c_str(), Target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        // Standard error goes to a file in the test's folder, which the parent reads once the
        // child has ended.
        const int Err = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(Err, 2);
        const char* Arguments[] = {Program.c_str(), "apply",      Curve.c_str(), Input.c_str(), "-o",
                                   Output.c_str(),  "--overwrite", nullptr};
        execv(Program.c_str(), const_cast<char* const*>(Arguments));
        // Reached only when execv fails. The parent expects status 1, so 127 fails the test
        // instead of passing for a refusal.
        _exit(127);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77)
        GTEST_SKIP() << "no mount namespace of our own here (not root)";
    const QByteArray Said = Contents(Path("stderr.txt"));
    EXPECT_EQ(WEXITSTATUS(Status), 1) << Said.toStdString();
    EXPECT_TRUE(Said.contains("is an input of this run")) << Said.toStdString();
    // The mount exists in the child's namespace alone, so the parent reads the picture by its
    // first name, and mirror is still an empty folder here.
    EXPECT_EQ(Contents(In), Before) << "the input was written over through the bind mount";
}

// ------------------------------------------------------------ what is at the output's name

TEST_F(FilesByIdentity, DanglingSymbolicLinkAtTheOutputIsAnExistingOutput)
{
    const QString In = WritePicture("in.bmp");
    const QString Out = Path("out.bmp");
    // The target is never created, so a check that follows the link finds nothing and would take
    // the name as free. The entry itself has to be looked at.
    ASSERT_EQ(symlink("elsewhere.bmp", Bytes(Out).c_str()), 0);

    const TRun Skipped = Apply({CurvePath, In, QStringLiteral("-o"), Out});
    EXPECT_EQ(Skipped.Status, 1);
    EXPECT_EQ(Skipped.Summary.Skipped, 1) << Skipped.Err;
    EXPECT_NE(Skipped.Err.find("exists as a symbolic link"), std::string::npos) << Skipped.Err;
    EXPECT_FALSE(QFile::exists(Path("elsewhere.bmp"))) << "the link was followed";

    // The same link counts differently in the two runs: without --overwrite it is an existing
    // output and is skipped, with it the picture fails. Both end with status 1.
    const TRun Refused = Apply({CurvePath, In, QStringLiteral("-o"), Out, QStringLiteral("--overwrite")});
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_EQ(Refused.Summary.Failed, 1) << Refused.Err;
    EXPECT_NE(Refused.Err.find("it is a symbolic link, which --overwrite never replaces"), std::string::npos) << Refused.Err;
    EXPECT_FALSE(QFile::exists(Path("elsewhere.bmp"))) << "the link was followed";
    struct stat Link {};
    // lstat describes the link itself; stat would follow it and fail, since the target does not
    // exist.
    ASSERT_EQ(lstat(Bytes(Out).c_str(), &Link), 0);
    EXPECT_TRUE(S_ISLNK(Link.st_mode));
}

struct TSpecialFile {
    const char* Case;
    // The kind as the messages name it, article included. Both tests build the expected sentence
    // around it.
    const char* Words;
    // Serves twice: it tells Make what to create, and ExpectUnchanged compares it with the type
    // bits found afterwards.
    mode_t Mode; // for mknod; S_IFDIR makes a folder
};

class SpecialFileAtTheOutput : public FilesByIdentity, public ::testing::WithParamInterface<TSpecialFile> {
protected:
    // Makes the kind of file at Name; false when this user may not.
    bool Make(const QString& Name) const
    {
        const TSpecialFile& F = GetParam();
        // Folders take their own call because mknod does not make them on Linux. The device number
        // counts for the character device alone; the FIFO passes 0.
        if (F.Mode == S_IFDIR)
            return mkdir(Bytes(Name).c_str(), 0700) == 0;
        return mknod(Bytes(Name).c_str(), F.Mode | 0600, F.Mode == S_IFCHR ? makedev(1, 3) : 0) == 0;
    }
    void ExpectUnchanged(const QString& Name) const
    {
        struct stat Status {};
        ASSERT_EQ(lstat(Bytes(Name).c_str(), &Status), 0);
        // The mask drops the permission bits that Make added, so the type alone is compared. lstat
        // does not open the file, so a FIFO cannot block the check.
        EXPECT_EQ(Status.st_mode & S_IFMT, GetParam().Mode) << "it was replaced";
    }
};

const TSpecialFile SpecialFiles[] = {
    {"Fifo", "a FIFO", S_IFIFO},
    {"Device", "a character device", S_IFCHR},
    {"Folder", "a folder", S_IFDIR},
};

TEST_P(SpecialFileAtTheOutput, IsRefusedByNameOfItsKindWithOverwrite)
{
    const QString In = WritePicture("in.bmp");
    const QString Out = Path("out.png");
    // Making a device node needs a privilege that ordinary users lack, so that case is skipped for
    // them rather than failed.
    if (!Make(Out))
        GTEST_SKIP() << "cannot make " << GetParam().Words << " here";
    // A folder at the name of the one output makes it a folder of outputs:
    // the FIFO and the device are what the one output would replace.
    const QString Target = GetParam().Mode == S_IFDIR ? Out + QStringLiteral("/in.png") : Out;
    if (GetParam().Mode == S_IFDIR) {
        // For the folder case the obstacle sits one level down: in.bmp with --format png becomes
        // out.png/in.png, and that name is taken by a folder.
        ASSERT_EQ(mkdir(Bytes(Target).c_str(), 0700), 0);
    }
    const TRun R = Apply({CurvePath, In, QStringLiteral("-o"), Out, QStringLiteral("--format"), QStringLiteral("png"),
                          QStringLiteral("--overwrite")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find(std::string("it is ") + GetParam().Words + ", which --overwrite never replaces"), std::string::npos)
        << R.Err;
    ExpectUnchanged(Target);
}

TEST_P(SpecialFileAtTheOutput, IsRefusedByTheSaver)
{
    const QString Out = Path("out.png");
    if (!Make(Out))
        GTEST_SKIP() << "cannot make " << GetParam().Words << " here";
    // Calls the saver without the command. Its message ends in "which a picture never replaces"
    // instead of naming --overwrite. The text is checked in the handler, and FAIL leaves the test
    // if nothing is thrown.
    try {
        SavePicture(*Picture, Out);
        FAIL() << "saved over " << GetParam().Words;
    } catch (const TPictureSaveError& E) {
        EXPECT_NE(std::string(E.what()).find(std::string("it is ") + GetParam().Words + ", which a picture never replaces"),
                  std::string::npos)
            << E.what();
    }
    ExpectUnchanged(Out);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileAtTheOutput, ::testing::ValuesIn(SpecialFiles),
                         [](const auto& Info) { return std::string(Info.param.Case); });

// ------------------------------------------------------------ names byte for byte

TEST_F(FilesByIdentity, NamesThatAreNotUtf8MapToOutputsOfTheirOwnBytes)
{
    // Decoded as UTF-8, \xFD and \xFE would both turn into U+FFFD, and the two pictures would meet
    // at one output name.
    const QString A = WritePicture("p\xFD.bmp");
    const QString B = WritePicture("p\xFE.bmp");
    const QString Out = Path("out\xFF"); // absolute, and not UTF-8 itself
    const TRun R = Apply({CurvePath, A, B, QStringLiteral("-o"), Out});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Summary.Written, 2);
    const auto Expected = CorrectedPicture(*Picture, Curves);
    for (const QByteArray& Name : {QByteArray("out\xFF/p\xFD.bmp"), QByteArray("out\xFF/p\xFE.bmp")})
        EXPECT_EQ(BitmapDifference(*LoadPicture(Path(Name)), *Expected), std::string()) << Name.toStdString();
    // EF BF BD is U+FFFD in UTF-8. A folder of that name would show that the output path went
    // through a lossy decoding.
    EXPECT_FALSE(std::filesystem::exists(Folder.Path + "/out\xEF\xBF\xBD")) << "a name lost its bytes";
}

TEST_F(FilesByIdentity, OverwriteReplacesTheFileOfTheNamesOwnBytesOnly)
{
    const QString In = WritePicture("in.bmp");
    const QString Unrelated = Path("q\xEF\xBF\xBD.bmp"); // what q\xFD.bmp would become through U+FFFD
    Write(Unrelated, "unrelated");
    Write(Path("q\xFD.bmp"), "old");
    const TRun R = Apply({CurvePath, In, QStringLiteral("-o"), Path("q\xFD.bmp"), QStringLiteral("--overwrite")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(Contents(Unrelated), QByteArray("unrelated"));
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path("q\xFD.bmp")), *CorrectedPicture(*Picture, Curves)), std::string());
    // The four entries are lift.json, in.bmp and the two q files. A fifth would be something the
    // save left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path), {}), 4) << "a staging file was left";
}

TEST_F(FilesByIdentity, CurveFileWhoseNameIsNotUtf8IsRead)
{
    const QString In = WritePicture("in.bmp");
    const QString Curve = Path("c\xFF.json");
    // Renamed by bytes with the system call, so the name on disk holds the single byte \xFF.
    ASSERT_EQ(rename(Bytes(CurvePath).c_str(), Bytes(Curve).c_str()), 0);
    const TRun R = Apply({Curve, In, QStringLiteral("-o"), Path("out.bmp")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path("out.bmp")), *CorrectedPicture(*Picture, Curves)), std::string());
}

TEST_F(FilesByIdentity, MessagesShowEachNameOnOneLineWithControlCharactersEscaped)
{
    // No such file is made, so the run has to complain about it. The name carries a newline, an
    // escape character that starts a terminal colour code, and a byte that is not UTF-8.
    const QString Missing = Path("a\nb\x1b[31m\xFD.png");
    const TRun R = Apply({CurvePath, Missing, QStringLiteral("-o"), Path("out.png")});
    EXPECT_EQ(R.Status, 1);
    // A raw newline from the name would raise the line count, and the check for \x1b below would
    // find a raw escape character.
    EXPECT_EQ(velk_testing::Lines(R.Err), 2) << R.Err;
    EXPECT_NE(R.Err.find("a\\nb\\x1b[31m\\xfd.png"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find('\x1b'), std::string::npos) << R.Err;
}

// ------------------------------------------------------------ the settings file

// QSettings opens its file blocking and reads it whole: a FIFO there would
// hang the JPEG save that asks for its quality.
TEST_F(FilesByIdentity, SettingsFileThatIsAFifoIsNotReadAndTheSaveGoesOn)
{
    const QString In = WritePicture("in.bmp");
    ASSERT_TRUE(QDir().mkpath(Path("config/Velk")));
    // Nobody opens this FIFO for writing, so a blocking open for reading would never return.
    ASSERT_EQ(mkfifo(Bytes(Path("config/Velk/velk-curves.conf")).c_str(), 0600), 0);
    // Run as a separate program, so that XDG_CONFIG_HOME, which tells QSettings where to look, is
    // set for it alone. The .jpg output makes the save ask for its quality.
    const TRun R = velk_testing::RunProgram({QStringLiteral("apply"), CurvePath, In, QStringLiteral("-o"), Path("out.jpg")},
                                            {QStringLiteral("XDG_CONFIG_HOME=") + Path("config")});
    ASSERT_EQ(R.Status, 0) << "hung or failed: " << R.Err;
    EXPECT_TRUE(std::filesystem::exists(Bytes(Path("out.jpg"))));
}

// ------------------------------------------------------------ job threads

// Under an address-space limit, a few hundred job threads cannot all get
// their stacks: the run goes on with those that started and says so.
TEST_F(FilesByIdentity, RunGoesOnWithTheJobThreadsThatCouldStart)
{
#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer's reserved address space leaves no room for a limit";
#endif
    // There are as many pictures as jobs, so a cap on jobs at the number of pictures would still
    // leave 600 to start. At 4 by 4 pixels they cost little.
    const int Count = 600;
    const auto Small = SamplePicture(4, 4);
    QStringList Arguments{QStringLiteral("apply"), CurvePath};
    for (int I = 0; I < Count; ++I) {
        const QString Name = Path(QByteArray("p") + QByteArray::number(I) + ".bmp");
        SavePicture(*Small, Name);
        Arguments << Name;
    }
    Arguments << QStringLiteral("-o") << Path("out") << QStringLiteral("--jobs") << QString::number(Count);
    QProcess Process;
    // ulimit counts in KiB, so the limit is about 1953 MiB, while 600 stacks of 8 MiB, a common
    // default, need 4800 MiB. Setting it in the shell spares the test process. The program arrives
    // as $0, its arguments as "$@", and exec makes the exit status the program's own.
    Process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -v 2000000 && exec \"$0\" \"$@\""),
                              QStringLiteral(VELK_CURVES_PROGRAM)} +
                      Arguments);
    ASSERT_TRUE(Process.waitForFinished(120000));
    const std::string Err = Process.readAllStandardError().toStdString();
    // An exception that escaped from a failed thread start would abort the program and show up
    // here as a crash.
    ASSERT_EQ(Process.exitStatus(), QProcess::NormalExit) << Err;
    EXPECT_EQ(Process.exitCode(), 0) << Err;
    EXPECT_NE(Err.find("of 600 jobs could start"), std::string::npos) << Err;
    EXPECT_NE(Err.find("600 of 600 pictures written"), std::string::npos) << Err;
}

} // namespace
} // namespace velk::test
