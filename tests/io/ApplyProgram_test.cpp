// The program the user runs: "velk-curves apply" works on Qt Core and GUI
// alone, never loading the Widgets library, and every other command line
// reaches the window program.
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "io/CurveFile.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap32.h"
#include "tests/support/ApplyRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

using velk_testing::TRun;

// The program without a display; the dynamic loader names on stderr every
// library it maps (LD_DEBUG=files), plugins too.
TRun RunProgram(const QStringList& Arguments, QStringList Environment)
{
    Environment << QStringLiteral("LD_DEBUG=files");
    return velk_testing::RunProgram(Arguments, Environment);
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
