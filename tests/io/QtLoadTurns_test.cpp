// Loads through Qt's image readers take turns: Qt's allocation limit is one
// setting of the whole process, which each load sets from the memory left
// at that moment, so two loads at once would decode under each other's
// limit and hold their transient copies at once. A batch of TIFF pictures
// on many jobs still reads them one at a time.
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "io/CurveFile.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/SamplePictures.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velk::test {
namespace {

TEST(QtLoadTurns, ABatchOnManyJobsReadsQtFormatsOneAtATime)
{
    if (!QImageReader::supportedImageFormats().contains("tiff"))
        GTEST_SKIP() << "no Qt plugin reads TIFF";
    QTemporaryDir Folder;
    TCurveSet Curves;
    InitCurveSet(Curves);
    const QString CurvePath = Folder.filePath(QStringLiteral("same.json"));
    WriteCurveFile(Curves, CurvePath);
    QStringList Arguments{CurvePath};
    const auto Picture = velk_testing::SamplePicture(300, 200);
    for (int I = 0; I < 32; ++I) {
        Arguments << Folder.filePath(QStringLiteral("p%1.tif").arg(I));
        SavePicture(*Picture, Arguments.back());
    }
    Arguments << QStringLiteral("-o") << Folder.filePath(QStringLiteral("out")) << QStringLiteral("--format")
              << QStringLiteral("bmp") << QStringLiteral("--jobs") << QStringLiteral("8");
    const velk_testing::TRun R = velk_testing::Apply(Arguments);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Summary.Written, 32);
    EXPECT_EQ(MostQtLoadsAtOnce(), 1) << "loads through Qt ran at once";
}

} // namespace
} // namespace velk::test
