// The copies the program keeps of a picture (document, view, preview, the
// tool's source) share one pixel memory until one of them is written, so a
// photo in the dialog costs the picture once plus the preview it shows.
#include "tests/ui/ui_fixture.h"

#include <QApplication>

namespace velk::test {
namespace {

class SharedPixelsTest : public TFormsFixture {
protected:
    const TBitmap32& Viewer() { return Main->img32Viewer->Bitmap(); }
};

TEST_F(SharedPixelsTest, AnOpenedPictureIsOneMemoryForTheDocumentAndTheView)
{
    Main->show();
    ASSERT_TRUE(Main->OpenPicture(VELK_TESTDATA_DIR "/bmp-suite/good/rgb24.bmp"));
    EXPECT_FALSE(Main->DocumentBitmap->Empty());
    EXPECT_TRUE(Viewer().SharesPixelsWith(*Main->DocumentBitmap));
    // Painting reads the view: it keeps the sharing.
    Main->img32Viewer->repaint();
    EXPECT_TRUE(Viewer().SharesPixelsWith(*Main->DocumentBitmap));
}

TEST_F(SharedPixelsTest, ADragReleaseAndOKCopyNoPictureButThePreviewsPass)
{
    const auto Picture = SamplePicture(300, 200);
    SetDocument(*Picture);
    Main->show();
    RunCurvesDialog([&] {
        const TBitmap32& Document = *Main->DocumentBitmap;
        const TBitmap32& Preview = *Main->PreviewBitmap;
        const TBitmap32& ToolSource = *Dialog->Session.CurvesTool->SourceBitmap;
        EXPECT_TRUE(ToolSource.SharesPixelsWith(Document));
        EXPECT_TRUE(Preview.SharesPixelsWith(Document));

        TPointer Pointer(Dialog->img32Graph);
        Pointer.Press(128, 128);
        Pointer.Move(100, 90);
        Pointer.Release(100, 90);
        QApplication::processEvents(); // the view repaints
        // The release wrote the preview (memory of its own); the view shows
        // it without a copy; the document and the tool's source are untouched.
        EXPECT_FALSE(Preview.SharesPixelsWith(Document));
        EXPECT_TRUE(Viewer().SharesPixelsWith(Preview));
        EXPECT_TRUE(ToolSource.SharesPixelsWith(Document));
        EXPECT_EQ(BitmapDifference(Document, *Picture), "");
        EXPECT_EQ(BitmapDifference(Viewer(), *CorrectedPicture(*Picture, Curves())), "");
        Dialog->done(1);
    });
    EXPECT_TRUE(Main->DocumentBitmap->SharesPixelsWith(*Main->PreviewBitmap));
    EXPECT_TRUE(Viewer().SharesPixelsWith(*Main->DocumentBitmap));
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
}

} // namespace
} // namespace velk::test
