// The program the user runs: "velk-curves apply" works on Qt Core and GUI
// alone, never loading the Widgets library, and every other command line
// reaches the window program.
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "io/CurveFile.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap32.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

// The program with Environment added ("NAME=value"); the dynamic loader
// names on stderr every library it maps (LD_DEBUG=files), plugins too.
TRun RunProgram(const QStringList& Arguments, const QStringList& Environment)
{
    QProcess Process;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        Env.remove(QString::fromLatin1(Name));
    Env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    for (const QString& Setting : Environment)
        Env.insert(Setting.section(QLatin1Char('='), 0, 0), Setting.section(QLatin1Char('='), 1));
    Process.setProcessEnvironment(Env);
    Process.start(QStringLiteral(VELK_CURVES_PROGRAM), Arguments);
    EXPECT_TRUE(Process.waitForFinished(60000));
    TRun R;
    R.Status = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    R.Out = Process.readAllStandardOutput().toStdString();
    R.Err = Process.readAllStandardError().toStdString();
    return R;
}

bool Maps(const TRun& R, const char* Library) { return R.Err.find(Library) != std::string::npos; }

TEST(ApplyProgram, ApplyNeverLoadsTheWidgetsLibrary)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    TBitmap32 Picture(16, 9);
    for (std::size_t I = 0; I < Picture.PixelCount(); ++I)
        Picture.Bits()[I] = Color32(std::uint8_t(I * 3), std::uint8_t(I * 5), std::uint8_t(I * 7));
    // A TIFF picture, so that Qt's image plugins are loaded too.
    const QString In = Folder.filePath(QStringLiteral("in.tif"));
    SavePicture(Picture, In);
    TCurveSet Curves;
    InitCurveSet(Curves);
    const QString CurveFile = Folder.filePath(QStringLiteral("c.json"));
    WriteCurveFile(Curves, CurveFile);

    const TRun Apply = RunProgram({QStringLiteral("apply"), CurveFile, In, QStringLiteral("-o"),
                                   Folder.filePath(QStringLiteral("out.png"))},
                                  {});
    ASSERT_EQ(Apply.Status, 0) << Apply.Err;
    EXPECT_TRUE(Maps(Apply, "libQt6Gui")) << "the loader's names are not on stderr";
    EXPECT_TRUE(Maps(Apply, "libqtiff")) << "no image plugin was loaded";
    EXPECT_FALSE(Maps(Apply, "libQt6Widgets"));
}

TEST(ApplyProgram, EveryOtherCommandLineStartsTheWindowProgram)
{
    const TRun Help = RunProgram({QStringLiteral("--help")}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(Help.Status, 0) << Help.Err;
    EXPECT_EQ(Help.Out.find("Usage: velk-curves [PICTURE]"), 0u) << Help.Out;
    EXPECT_TRUE(Maps(Help, "libQt6Widgets"));
}

} // namespace
} // namespace velk
