// The batch command "velk-curves apply" gives the same pixels as OK in the
// Curves dialog, bit for bit. Its outputs, skips, refusals, exit statuses,
// the bound on pictures in memory and the real program are tested in
// tests/io/ApplyCommand_test.cpp.
#include "ui_fixture.h"

#include "io/ApplyCommand.h"
#include "io/CurveFile.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/ApplyRun.h"

#include <QComboBox>
#include <QTemporaryDir>

#include <string>

namespace velk::test {
namespace {

using velk_testing::Apply;
using velk_testing::TRun;

class ApplyCommandTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        ASSERT_TRUE(Folder.isValid());
    }

    QString Path(const QString& Name) const { return Folder.filePath(Name); }

    QString WritePicture(const QString& Name, const TBitmap32& Picture)
    {
        SavePicture(Picture, Path(Name));
        return Path(Name);
    }

    // Curves edited on the dialog's graph with the pointer (Value and Red),
    // accepted with OK: returns the curve set the dialog used.
    TCurveSet EditInTheDialog()
    {
        TCurveSet Used{};
        RunCurvesDialog([&] {
            EditCurves();
            Dialog->cmbbxCurvesChannel->setCurrentIndex(ccRed);
            TPointer Red(Dialog->img32Graph);
            Red.Press(200, 200);
            Red.Move(190, 230);
            Red.Release(190, 230);
            Used = Curves();
            Dialog->btbtnOK->click();
        });
        return Used;
    }

    QTemporaryDir Folder;
};

// ------------------------------------------------------------ the same pixels

struct TSameAsDialogCase {
    const char* Name;
    const char* CurveFile;
    const char* Jobs;
};

class SameAsTheDialog : public ApplyCommandTest, public ::testing::WithParamInterface<TSameAsDialogCase> {};

TEST_P(SameAsTheDialog, OutputEqualsTheDialogsResultBitForBit)
{
    const TSameAsDialogCase& C = GetParam();
    const auto Source = SamplePicture(97, 61); // every alpha level: 32-bit BMP
    const QString Input = WritePicture(QStringLiteral("photo.bmp"), *Source);
    ASSERT_TRUE(Main->OpenPicture(Input));
    const TCurveSet Used = EditInTheDialog();
    ASSERT_NE(BitmapDifference(*Main->DocumentBitmap, *Source), std::string()) << "the edit changed nothing";

    const QString CurvePath = Path(QString::fromLatin1(C.CurveFile));
    WriteCurveFile(Used, CurvePath);
    // Two more pictures, so that several jobs run at once.
    const QString Other1 = WritePicture(QStringLiteral("other1.png"), *SamplePicture(300, 7));
    const QString Other2 = WritePicture(QStringLiteral("other2.bmp"), *SamplePicture(5, 400));
    const TRun R = Apply({CurvePath, Input, Other1, Other2, QStringLiteral("-o"), Path(QStringLiteral("out")),
                          QStringLiteral("--jobs"), QString::fromLatin1(C.Jobs)});
    ASSERT_EQ(R.Status, 0) << R.Err;

    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out/photo.bmp"))), *Main->DocumentBitmap),
              std::string());
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out/other1.png"))),
                               *CorrectedPicture(*SamplePicture(300, 7), Used)),
              std::string());
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out/other2.bmp"))),
                               *CorrectedPicture(*SamplePicture(5, 400), Used)),
              std::string());
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAsTheDialog,
                         ::testing::Values(TSameAsDialogCase{"JsonOneJob", "curves.json", "1"},
                                           TSameAsDialogCase{"JsonThreeJobs", "curves.json", "3"},
                                           TSameAsDialogCase{"AcvTwoJobs", "curves.acv", "2"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace velk::test
