// The Curves dialog's view boxes: "Live preview" maps what is on screen on
// every held move, "Preview" off shows the document; neither changes a bitmap.
#include "ui_fixture.h"

#include "imaging/GR32_VelkLutLib.h"
#include "imaging/ViewPyramid.h"

#include <QCheckBox>

namespace velk::test {
namespace {

class LivePreviewTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
        Picture = SamplePicture(300, 200);
        SetDocument(*Picture);
        // The preview starts equal to the document, so a later comparison with Picture tells
        // whether anything has written to it.
        Main->PreviewBitmap->Assign(*Picture);
    }

    // Builds a pyramid of its own, apart from the one under test, and returns level K. The level
    // is copied out because the pyramid ends with this function. For 300 x 200, level 1 is 150 x
    // 100.
    static std::unique_ptr<TBitmap32> Level(const TBitmap32& Source, int K)
    {
        TViewPyramid Pyramid;
        Pyramid.Build(Source, K);
        auto Copy = std::make_unique<TBitmap32>();
        Copy->Assign(Pyramid.Level(K));
        return Copy;
    }

    std::unique_ptr<TBitmap32> Picture;
};

TEST_F(LivePreviewTest, OffByDefaultAHeldMoveChangesNothingOnScreen)
{
    ShowDialog();
    EXPECT_FALSE(Dialog->chkbxLivePreview->isChecked());
    EXPECT_TRUE(Dialog->chkbxPreview->isChecked());
    // Counting starts once the dialog is open, so whatever opening it does to the viewer is not
    // counted.
    TChangeCounter ViewerChanges(Main->img32Viewer->Bitmap());
    TPointer Pointer(Dialog->img32Graph);
    Pointer.Press(101, 101);
    Pointer.Move(150, 60);
    // Checked with the button still down, because the release is what computes the preview.
    EXPECT_FALSE(Main->img32Viewer->ShowsMapped());
    EXPECT_EQ(ShownDifference(Shown(), *Picture), "");
    EXPECT_FALSE(ViewerChanges.Changed());
    Pointer.Release(150, 60);
}

struct TZoomCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* Name;
    int Step;
};

class LiveZoomTest : public LivePreviewTest, public ::testing::WithParamInterface<TZoomCase> {};

// Grabs the viewer once during the drag and once after the release. The two images must be
// identical, and the released one must match a correction computed separately from the final
// curves.
TEST_P(LiveZoomTest, AHeldMoveShowsWhatTheReleaseThenShows)
{
    Main->img32Viewer->SetZoomStep(GetParam().Step);
    ShowDialog();
    Dialog->chkbxLivePreview->setChecked(true);
    TChangeCounter PreviewChanges(*Main->PreviewBitmap);
    TChangeCounter ViewerChanges(Main->img32Viewer->Bitmap());
    TPointer Pointer(Dialog->img32Graph);
    Pointer.Press(101, 101);
    Pointer.Move(150, 60);
    ASSERT_TRUE(Main->img32Viewer->ShowsMapped());
    const QImage Live = Shown();
    EXPECT_FALSE(PreviewChanges.Changed()) << "only the preview step computes the preview";
    EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *Picture), "");
    // The drag changed the screen but no bitmap, so the mapping takes place only while painting.
    EXPECT_FALSE(ViewerChanges.Changed());
    Pointer.Release(150, 60);
    // After the release the viewer shows a computed bitmap again. Tables left in place would apply
    // the curves a second time.
    EXPECT_FALSE(Main->img32Viewer->ShowsMapped());
    const QImage Released = Shown();
    EXPECT_EQ(Live, Released);
    const auto Corrected = CorrectedPicture(*Picture, Curves());
    EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *Corrected), "");
    // Every pixel, each a block of 2^Step.
    const int Block = 1 << GetParam().Step;
    // Strides of 3 and 5 take a sample. Both are odd, so at a block size of 2 they reach both
    // halves of a block: screen pixel (5, 3) comes from picture pixel (2, 1).
    for (int Y = 0; Y < Live.height(); Y += 3)
        for (int X = 0; X < Live.width(); X += 5)
            ASSERT_EQ(Live.pixel(X, Y), Corrected->Pixel(X / Block, Y / Block) | 0xFF000000u)
                << "at (" << X << ", " << Y << ")";
}

INSTANTIATE_TEST_SUITE_P(Zooms, LiveZoomTest,
                         ::testing::Values(TZoomCase{"OneToOne", 0}, TZoomCase{"Double", 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Kept apart from the zooms above because the order of work differs: the drag maps a shrunken
// picture, the release shrinks a mapped one. The two need not give equal pixels, so each gets its
// own expected picture.
TEST_F(LivePreviewTest, BelowOneToOneAHeldMoveMapsTheShownLevelOfTheDocument)
{
    // Two steps below one to one shows level 2, which is 75 x 50 for this picture.
    Main->img32Viewer->SetZoomStep(-2);
    ShowDialog();
    Dialog->chkbxLivePreview->setChecked(true);
    TPointer Pointer(Dialog->img32Graph);
    Pointer.Press(101, 101);
    Pointer.Move(150, 60);
    // Curves() is read in the middle of the drag, so the curves must already hold the moved point.
    const auto Mapped = CorrectedPicture(*Level(*Picture, 2), Curves());
    EXPECT_EQ(ShownDifference(Shown(), *Mapped), "");
    Pointer.Release(150, 60);
    // The release shows the level of the preview, made from the mapped picture.
    EXPECT_EQ(ShownDifference(Shown(), *Level(*CorrectedPicture(*Picture, Curves()), 2)), "");
}

TEST_F(LivePreviewTest, AtFitAHeldMoveMapsTheFittedDocument)
{
    Main->img32Viewer->SetFitSize(QSize(110, 70));
    ShowDialog();
    Dialog->chkbxLivePreview->setChecked(true);
    TPointer Pointer(Dialog->img32Graph);
    Pointer.Press(101, 101);
    Pointer.Move(150, 60);
    // 300 x 200 fits 110 x 70 from the level halved once (150 x 100).
    TBitmap32 Fitted;
    // Level 2 would be only 50 high, too small to shrink to a height of 70, so level 1 is the
    // smallest usable source.
    ShrinkPicture(*Level(*Picture, 1), Fitted, 110, 70);
    EXPECT_EQ(ShownDifference(Shown(), *CorrectedPicture(Fitted, Curves())), "");
    Pointer.Release(150, 60);
    TBitmap32 FittedPreview;
    // For the release the curves come first, then the halving, then the fit. During the drag they
    // come last.
    ShrinkPicture(*Level(*CorrectedPicture(*Picture, Curves()), 1), FittedPreview, 110, 70);
    EXPECT_EQ(ShownDifference(Shown(), FittedPreview), "");
}

TEST_F(LivePreviewTest, TheLiveBoxIsRememberedForTheRunAndThePreviewBoxIsOnAtEveryShowing)
{
    // This showing leaves both boxes in their unusual state and ends with the cancel result, so
    // the live box must be remembered even after a cancel.
    RunCurvesDialog([&] {
        Dialog->chkbxLivePreview->setChecked(true);
        Dialog->chkbxPreview->setChecked(false);
        Dialog->done(2);
    });
    RunCurvesDialog([&] {
        EXPECT_TRUE(Dialog->chkbxLivePreview->isChecked());
        EXPECT_TRUE(Dialog->chkbxPreview->isChecked());
        // The earlier showing ended with the document on view in place of the preview. That
        // substitute must not survive into this one.
        EXPECT_EQ(Main->img32Viewer->ShownInstead(), nullptr);
        Dialog->done(2);
    });
}

TEST_F(LivePreviewTest, PreviewOffShowsTheDocumentAndOnShowsThePreviewWithoutChangingABitmap)
{
    ShowDialog();
    TPointer Pointer(Dialog->img32Graph);
    Pointer.Press(101, 101);
    Pointer.Move(150, 60);
    Pointer.Release(150, 60);
    const auto Corrected = CorrectedPicture(*Picture, Curves());
    // Makes sure the corrected picture is on view first, or the switch to the document below would
    // prove nothing.
    ASSERT_EQ(ShownDifference(Shown(), *Corrected), "");
    TChangeCounter PreviewChanges(*Main->PreviewBitmap);
    TChangeCounter ViewerChanges(Main->img32Viewer->Bitmap());
    TChangeCounter DocumentChanges(*Main->DocumentBitmap);

    QTest::mouseClick(Dialog->chkbxPreview, Qt::LeftButton);
    EXPECT_FALSE(Dialog->chkbxPreview->isChecked());
    EXPECT_EQ(ShownDifference(Shown(), *Picture), "");
    // Live moves show nothing new while the document is on view.
    Dialog->chkbxLivePreview->setChecked(true);
    // Picks up the curve point where the first drag left it, so the curves change again while the
    // preview is hidden.
    Pointer.Press(150, 60);
    Pointer.Move(160, 40);
    EXPECT_EQ(ShownDifference(Shown(), *Picture), "");
    Pointer.Release(160, 40);
    EXPECT_EQ(ShownDifference(Shown(), *Picture), "") << "the release computes the preview but keeps the document on view";
    // The second drag changed the curves, so Corrected is out of date and the expected picture is
    // computed anew.
    const auto Later = CorrectedPicture(*Picture, Curves());
    // The release was allowed to write the preview. From here on only the box is clicked, which
    // must write nothing. The document's counter is not reset, since no step may change the
    // document.
    PreviewChanges.Reset();
    ViewerChanges.Reset();

    QTest::mouseClick(Dialog->chkbxPreview, Qt::LeftButton);
    EXPECT_EQ(ShownDifference(Shown(), *Later), "");
    EXPECT_FALSE(PreviewChanges.Changed());
    EXPECT_FALSE(ViewerChanges.Changed());
    EXPECT_FALSE(DocumentChanges.Changed());
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Picture), "");
}

} // namespace
} // namespace velk::test
