// The viewer and the graph at a device pixel ratio of 2 (QT_SCALE_FACTOR=2,
// set for this program by its test runner): 1:1 is one picture pixel per
// device pixel, zoom steps count device pixels, the graph's pixels are whole
// 2 x 2 blocks, and the pointer maps to the device pixel under it.
#include "ui_fixture.h"

#include "screen_pixels.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>

#include <cmath>

namespace velk::test {
namespace {

class DevicePixelsTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
        ASSERT_EQ(Main->img32Viewer->devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 must be set for this program";
    }
    void Load(int Width, int Height)
    {
        Picture = SamplePicture(Width, Height);
        SetDocument(*Picture);
        QCoreApplication::processEvents();
    }
    // The control's pixels on the screen, one image pixel per device pixel.
    static QImage DevicePixels(QWidget* Control)
    {
        const QImage Image = Control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(Image.devicePixelRatio(), 2.0);
        return Image;
    }
    std::unique_ptr<TBitmap32> Picture;
};

TEST_F(DevicePixelsTest, OneToOneShowsOnePicturePixelPerDevicePixel)
{
    for (const QSize Size : {QSize(30, 20), QSize(31, 21)}) {
        Load(Size.width(), Size.height());
        ASSERT_EQ(Main->img32Viewer->ZoomStep(), 0);
        EXPECT_EQ(Main->img32Viewer->size(), QSize((Size.width() + 1) / 2, (Size.height() + 1) / 2))
            << "half the picture in logical pixels, rounded up";
        const QImage Shown = DevicePixels(Main->img32Viewer);
        EXPECT_EQ(BlocksDifference(Shown, *Picture, 1), "") << Size.width() << " x " << Size.height();
        EXPECT_TRUE(Main->lblStatus->text().endsWith("100 %"));
    }
}

TEST_F(DevicePixelsTest, ZoomStepsCountDevicePixels)
{
    Load(30, 20);
    Main->ZoomBy(1, QPoint(0, 0));
    EXPECT_EQ(Main->img32Viewer->size(), QSize(30, 20));
    EXPECT_EQ(BlocksDifference(DevicePixels(Main->img32Viewer), *Picture, 2), "") << "2 x 2 device pixels";
    Main->ZoomBy(-2, QPoint(0, 0));
    ASSERT_EQ(Main->img32Viewer->ZoomStep(), -1);
    const TBitmap32& Half = Main->img32Viewer->ShownLevel();
    ASSERT_EQ(Half.Width(), 15);
    EXPECT_EQ(BlocksDifference(DevicePixels(Main->img32Viewer), Half, 1), "") << "the halved level, 1:1";
    EXPECT_TRUE(Main->lblStatus->text().endsWith("50 %"));
}

TEST_F(DevicePixelsTest, FitCountsTheBoxInDevicePixels)
{
    Load(3000, 200);
    Main->ZoomToFit();
    ASSERT_TRUE(Main->img32Viewer->Fitting());
    const QWidget* Viewport = Main->ScrollBox1->viewport();
    // A 16-pixel margin on either side.
    EXPECT_LE(Main->img32Viewer->width() + 32, Viewport->width());
    EXPECT_GE(Main->img32Viewer->width() + 32, Viewport->width() - 1) << "the box's width, to the device pixel";
    const int Shown = Main->img32Viewer->ShownSize().width();
    EXPECT_EQ(Shown, 2 * (Viewport->width() - 32)) << "one shown pixel per device pixel";
    const int Percent = int(std::nearbyint(100.0 * Shown / 3000));
    EXPECT_TRUE(Main->lblStatus->text().endsWith(QStringLiteral("Fit %1 %").arg(Percent)))
        << Main->lblStatus->text().toStdString();
    // A picture that fits in device pixels is shown 1:1.
    Load(40, 30);
    EXPECT_FALSE(Main->img32Viewer->Fitting());
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), 0);
}

TEST_F(DevicePixelsTest, ThePointerMapsToTheDevicePixelUnderIt)
{
    Load(30, 20);
    QPoint Pressed(-1, -1);
    Main->img32Viewer->OnMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        Pressed = QPoint(X, Y);
    };
    QTest::mousePress(Main->img32Viewer, Qt::LeftButton, Qt::NoModifier, QPoint(5, 7));
    EXPECT_EQ(Pressed, QPoint(10, 14));
    QTest::mouseRelease(Main->img32Viewer, Qt::LeftButton, Qt::NoModifier, QPoint(5, 7));
}

// Regression: the pointer's shown pixels were scaled by the viewer's size in
// units, so at a ratio of 2 every pick landed at twice its place.
TEST_F(DevicePixelsTest, APickWhileTheDialogShowsIsTheDocumentPixelUnderThePointer)
{
    auto Ramp = std::make_unique<TBitmap32>(100, 40);
    for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 100; ++X)
            Ramp->SetPixel(X, Y, Color32(std::uint8_t(X), std::uint8_t(Y), 0));
    SetDocument(*Ramp);
    QCoreApplication::processEvents();
    ShowDialog();
    Dialog->cmbbxCurvesChannel->setCurrentIndex(ccRed);
    TPointer(Main->img32Viewer).Move(15, 5); // device pixel (30, 10)
    EXPECT_EQ(Dialog->lblPicked->text(), QStringLiteral("Picked: 30"));
    Dialog->cmbbxCurvesChannel->setCurrentIndex(ccGreen);
    TPointer(Main->img32Viewer).Move(15, 5);
    EXPECT_EQ(Dialog->lblPicked->text(), QStringLiteral("Picked: 10"));
    Dialog->done(2);
}

TEST_F(DevicePixelsTest, TheGraphShowsEachPixelAsAWholeBlockOfDevicePixels)
{
    Load(64, 48);
    ShowDialog();
    EditCurves();
    const QImage Shown = DevicePixels(Dialog->img32Graph);
    EXPECT_EQ(Shown.size(), QSize(512, 512));
    EXPECT_EQ(BlocksDifference(Shown, Dialog->img32Graph->Bitmap(), 2), "");
    // The pointer still maps to the graph's pixels.
    EXPECT_EQ(Dialog->img32Graph->size(), QSize(256, 256));
}

} // namespace
} // namespace velk::test
