// The main window's history of the document: undo and redo of OK in
// "Curves..." and of loads, byte for byte, within the memory budget.
#include "ui_fixture.h"

#include "platform/PictureBudget.h"
#include "tests/support/IccProfiles.h"

#include <QStatusBar>

#include <map>

namespace velk::test {
namespace {

class DocumentHistoryTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        // Pictures "read" from a table of names, without files.
        Main->PictureReader = [this](const QString& FileName, const TLoadOptions&) {
            auto Picture = std::make_unique<TBitmap32>();
            Picture->Assign(*Files.at(FileName));
            return Picture;
        };
        Main->PictureWriter = [](const TBitmap32&, const QString&, const TSavePictureOptions&) {};
        // Another load over a correction: the correction stays in the history.
        Main->SaveChangesQuestion.Run = [](QWidget*, const QString&) { return TSaveChangesQuestion::Discard; };
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    }

    // OK in "Curves..." after a drag on the Value curve.
    void KeepACorrection()
    {
        RunCurvesDialog([this] {
            EditCurves();
            Dialog->btbtnOK->click();
        });
        // The window the dialog ends over takes the keys again.
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    }

    std::map<QString, std::unique_ptr<TBitmap32>> Files;
};

TEST_F(DocumentHistoryTest, CtrlZUndoesOkByteForByteAndBothRedoKeysBringItBack)
{
    Files["a.bmp"] = SamplePicture(64, 48);
    ASSERT_TRUE(Main->OpenPicture("a.bmp"));
    EXPECT_FALSE(Main->btnUndoPicture->isEnabled());
    KeepACorrection();
    auto Corrected = std::make_unique<TBitmap32>();
    Corrected->Assign(*Main->DocumentBitmap);
    ASSERT_NE(BitmapDifference(*Corrected, *Files["a.bmp"]), "") << "the edit must change the picture";
    ASSERT_TRUE(Main->btnUndoPicture->isEnabled());

    QTest::keyClick(Main, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Files["a.bmp"]), "");
    EXPECT_EQ(ShownDifference(Shown(), *Files["a.bmp"]), "");
    EXPECT_FALSE(Main->btnUndoPicture->isEnabled());
    EXPECT_TRUE(Main->btnRedoPicture->isEnabled());

    QTest::keyClick(Main, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Corrected), "");
    QTest::keyClick(Main, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Main, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Corrected), "");
    EXPECT_EQ(ShownDifference(Shown(), *Corrected), "");
}

TEST_F(DocumentHistoryTest, TheShowingAfterAnUndoStartsFromTheDocumentAsItNowIs)
{
    Files["a.bmp"] = SamplePicture(64, 48);
    ASSERT_TRUE(Main->OpenPicture("a.bmp"));
    KeepACorrection();
    Main->btnUndoPicture->click();
    // An untouched showing ended with OK keeps the document it started from,
    // and its preview is that document too.
    RunCurvesDialog([this] {
        EXPECT_EQ(ShownDifference(Shown(), *Files["a.bmp"]), "");
        Dialog->btnCurvesResetAllChannels->click();
        Dialog->btbtnOK->click();
    });
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Files["a.bmp"]), "");
}

TEST_F(DocumentHistoryTest, AnUndoneLoadBringsBackThePictureAndItsFile)
{
    Files["a.bmp"] = SamplePicture(64, 48);
    Files["b.bmp"] = SamplePicture(30, 20);
    ASSERT_TRUE(Main->OpenPicture("a.bmp"));
    KeepACorrection();
    ASSERT_TRUE(Main->OpenPicture("b.bmp"));
    Main->btnUndoPicture->click();
    EXPECT_EQ(Main->DocumentFileName, "a.bmp");
    EXPECT_EQ(Main->img32Viewer->Bitmap().Width(), 64);
    Main->btnUndoPicture->click();
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Files["a.bmp"]), "");
    Main->btnRedoPicture->click();
    Main->btnRedoPicture->click();
    EXPECT_EQ(Main->DocumentFileName, "b.bmp");
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Files["b.bmp"]), "");
}

TEST_F(DocumentHistoryTest, TheDocumentCountsAsChangedOnlyAwayFromTheStateLoadedOrSaved)
{
    Files["a.bmp"] = SamplePicture(64, 48);
    ASSERT_TRUE(Main->OpenPicture("a.bmp"));
    EXPECT_FALSE(Main->DocumentChanged());
    KeepACorrection();
    EXPECT_TRUE(Main->DocumentChanged());
    Main->btnUndoPicture->click();
    EXPECT_FALSE(Main->DocumentChanged()) << "undone back to the file as loaded";
    Main->btnRedoPicture->click();
    ASSERT_TRUE(Main->SaveDocument("/nowhere/a.png"));
    EXPECT_FALSE(Main->DocumentChanged());
    Main->btnUndoPicture->click();
    EXPECT_TRUE(Main->DocumentChanged()) << "the saved file holds the correction";
}

TEST_F(DocumentHistoryTest, AnUndoBackToTheLoadedPictureLeavesNothingToAskAboutAtTheClose)
{
    QStringList Asked;
    Main->SaveChangesQuestion.Run = [&](QWidget*, const QString& Name) {
        Asked << Name;
        return TSaveChangesQuestion::Cancel;
    };
    Files["a.bmp"] = SamplePicture(64, 48);
    ASSERT_TRUE(Main->OpenPicture("a.bmp"));
    KeepACorrection();
    ASSERT_TRUE(Main->HasUnsavedCorrection());
    Main->btnUndoPicture->click();
    EXPECT_FALSE(Main->HasUnsavedCorrection());
    Main->btnRedoPicture->click();
    Main->close();
    EXPECT_EQ(Asked, QStringList{"a.bmp"}) << "redone, the correction is unsaved again";
    Main->btnUndoPicture->click();
    Asked.clear();
    Main->close();
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_FALSE(Main->isVisible());
}

TEST_F(DocumentHistoryTest, StepsBeyondTheMemoryBudgetGoOldestFirstAndTheStatusBarSaysSo)
{
    // Room for the document and one more picture: a correction holds no
    // pixels, but the load it is remade from.
    const std::uint64_t Pixels = 64 * 48 * 4;
    const TScopedPictureBudget Budget(PictureBytesNeeded(64, 48) + Pixels);
    Files["a.bmp"] = SamplePicture(64, 48);
    Files["b.bmp"] = SamplePicture(64, 48);
    ASSERT_TRUE(Main->OpenPicture("a.bmp"));
    KeepACorrection();
    ASSERT_TRUE(Main->OpenPicture("b.bmp"));
    EXPECT_TRUE(Main->statusBar()->currentMessage().isEmpty()) << "a.bmp beside b.bmp still fits";
    KeepACorrection();
    // b.bmp's correction needs b.bmp held: a.bmp and its correction go.
    EXPECT_TRUE(Main->statusBar()->currentMessage().startsWith("The oldest 2 steps of the undo history were dropped"))
        << Main->statusBar()->currentMessage().toStdString();
    EXPECT_LE(Main->PictureHistory().BytesHeld(), PictureBytesNeeded(64, 48) + Pixels);
    Main->btnUndoPicture->click();
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Files["b.bmp"]), "");
    EXPECT_FALSE(Main->btnUndoPicture->isEnabled());
}

// The fault: an undo to the state of another file brought back its pixels,
// name and metadata, but the document kept the later file's grey source and
// the viewer its colour profile, so the grey file was saved in colour and
// the tagged one shown in the wrong colours.
TEST_F(DocumentHistoryTest, RegressionAnUndoToAnotherFileBringsBackItsGreySourceAndColourProfile)
{
    Files["grey.png"] = SamplePicture(16, 8);
    Files["plain.png"] = SamplePicture(16, 8);
    const std::vector<std::uint8_t> Wide = velk_testing::WideGamutProfile();
    Main->PictureReader = [&](const QString& FileName, const TLoadOptions& Options) {
        auto Picture = std::make_unique<TBitmap32>();
        Picture->Assign(*Files.at(FileName));
        if (FileName == "grey.png") {
            *Options.GreySource = true;
            Options.Metadata->IccProfile = QByteArray(reinterpret_cast<const char*>(Wide.data()), qsizetype(Wide.size()));
        }
        return Picture;
    };
    bool SavedGrey = false;
    Main->PictureWriter = [&](const TBitmap32&, const QString&, const TSavePictureOptions& Options) {
        SavedGrey = Options.GreySource;
    };
    ASSERT_TRUE(Main->OpenPicture("grey.png"));
    ASSERT_TRUE(Main->img32Viewer->ShowsInScreenColours());
    ASSERT_TRUE(Main->OpenPicture("plain.png"));
    ASSERT_FALSE(Main->img32Viewer->ShowsInScreenColours());

    Main->btnUndoPicture->click();
    EXPECT_TRUE(Main->img32Viewer->ShowsInScreenColours());
    ASSERT_TRUE(Main->SaveDocument("grey-again.png"));
    EXPECT_TRUE(SavedGrey);
    Main->btnRedoPicture->click();
    EXPECT_FALSE(Main->img32Viewer->ShowsInScreenColours());
    ASSERT_TRUE(Main->SaveDocument("plain-again.png"));
    EXPECT_FALSE(SavedGrey);
}

} // namespace
} // namespace velk::test
