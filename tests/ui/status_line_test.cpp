// The status line under the viewer: file, size, depth and zoom.
#include "ui_fixture.h"

#include <QLabel>
#include <QStatusBar>

#include <cmath>

namespace velk::test {
namespace {

// Checks the status label's text as pictures are opened and zoomed. The replaced reader returns a
// sample picture of Width by Height whatever the name, so the paths need not exist, and a test
// wanting another size sets both fields before OpenPicture.
class StatusLineTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Main->PictureReader = [this](const QString&, const TLoadOptions&) { return SamplePicture(Width, Height); };
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    }
    QString Status() { return Main->lblStatus->text(); }
    int Width = 64, Height = 48;
};

TEST_F(StatusLineTest, ShowsTheFileItsSizeItsDepthAndTheZoom)
{
    EXPECT_EQ(Status(), "") << "no picture";
    ASSERT_TRUE(Main->OpenPicture("/photos/beach.png"));
    EXPECT_EQ(Main->lblStatus->parentWidget(), Main->statusBar());
    EXPECT_EQ(Status(), QString::fromUtf8("beach.png   64 \u00d7 48 pixels   8-bit   100 %"));
    const struct {
        int Steps;
        const char* Zoom;
    } Rows[] = {{1, "200 %"}, {3, "1600 %"}, {-5, "50 %"}, {-3, "6.25 %"}};
    // The steps add up from row to row, each doubling or halving the zoom: 100 % becomes 200, then
    // 1600, 50 and 6.25.
    for (const auto& Row : Rows) {
        Main->ZoomBy(Row.Steps, QPoint(0, 0));
        EXPECT_TRUE(Status().endsWith(QString::fromUtf8("8-bit   ") + Row.Zoom)) << Status().toStdString();
    }
    Main->ZoomOneToOne();
    EXPECT_TRUE(Status().endsWith("100 %"));
}

TEST_F(StatusLineTest, FitShowsTheShareOfThePictureShown)
{
    Width = 4000;
    Height = 300;
    ASSERT_TRUE(Main->OpenPicture("wide.bmp"));
    Main->ZoomToFit();
    // The share is taken from the viewer's width after the fit, not fixed here: a width of 1000
    // would give 25.
    const int Percent = int(std::nearbyint(100.0 * Main->img32Viewer->width() / 4000));
    // At 100 the picture would not have been shrunk and the fit would go untested.
    ASSERT_LT(Percent, 100);
    EXPECT_TRUE(Status().endsWith(QStringLiteral("Fit %1 %").arg(Percent))) << Status().toStdString();
    EXPECT_TRUE(Status().startsWith(QString::fromUtf8("wide.bmp   4000 \u00d7 300 pixels")));
}

} // namespace
} // namespace velk::test
