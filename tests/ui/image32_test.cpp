// The image control: size, opaque 1:1 painting of the exposed pixels,
// repaint on change, and pointer reports with Qt's implicit grab.
#include "ui_fixture.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace velk::test {
namespace {

// One pointer callback reduced to its kind and position; button and modifiers are dropped, so a
// whole gesture compares as one vector of reports.
struct TReport {
    char Kind; // 'd'own, 'm'ove, 'u'p
    int X, Y;
    bool operator==(const TReport& Other) const { return Kind == Other.Kind && X == Other.X && Y == Other.Y; }
};

// Lets a failed comparison of report vectors print readable entries such as m(10, 20) instead of
// raw bytes.
std::ostream& operator<<(std::ostream& Out, const TReport& R) { return Out << R.Kind << "(" << R.X << ", " << R.Y << ")"; }

class Image32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Large enough for the biggest control that gets pointer events: 256 pixels from (50, 60)
        // end at (306, 316), still inside the window.
        Window.setFixedSize(400, 400);
        // The window is the parent and deletes the control; the fixture's raw pointer never owns
        // it.
        Image = new TImage32(&Window);
        // The offset tells control coordinates from window coordinates: a report in window
        // coordinates for (10, 20) would read (60, 80).
        Image->move(50, 60);
        Image->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
            Reports.push_back({'d', X, Y});
        };
        Image->OnMouseMove = [this](Qt::KeyboardModifiers, int X, int Y) { Reports.push_back({'m', X, Y}); };
        Image->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
            Reports.push_back({'u', X, Y});
        };
    }

    QWidget Window;
    TImage32* Image = nullptr;
    std::vector<TReport> Reports;
};

TEST_F(Image32Test, TakesItsBitmapsSizeOnEveryKindOfResize)
{
    EXPECT_EQ(Image->size(), QSize(0, 0));
    Image->Bitmap().SetSize(256, 12);
    EXPECT_EQ(Image->size(), QSize(256, 12));
    // Equal minimum and maximum sizes fix the widget's size, so no layout can stretch it away from
    // its bitmap.
    EXPECT_EQ(Image->minimumSize(), Image->maximumSize()) << "the control is exactly as large as its bitmap";

    TBitmap32 Other(30, 40);
    Image->Bitmap().Assign(Other);
    EXPECT_EQ(Image->size(), QSize(30, 40));

    // Different sizes at each step make sure a missed notification shows up as the previous size.
    TBitmap32 Handed(7, 9);
    Image->Bitmap().TakePixels(Handed);
    EXPECT_EQ(Image->size(), QSize(7, 9));

    Image->Bitmap().SetSize(0, 0);
    EXPECT_EQ(Image->size(), QSize(0, 0));
}

TEST_F(Image32Test, PaintsEveryPixelOpaqueAndOneToOne)
{
    TBitmap32& Bitmap = Image->Bitmap();
    Bitmap.SetSize(5, 3);
    // The alpha values run from 0 to 0xFF because alpha must not influence painting: 0x80123456
    // has to appear as 0xFF123456, and 0x00FF0000 as full red. Blending with the background would
    // change both.
    const TColor32 Pixels[3][5] = {
        {0x00000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x80123456},
        {0xFFFFFFFF, 0x01ABCDEF, 0x7F7F7F7F, 0xFE010203, 0x00FFFFFF},
        {0xFF000000, 0x40404040, 0xC0C0C0C0, 0x12345678, 0x9ABCDEF0},
    };
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            Bitmap.SetPixel(X, Y, Pixels[Y][X]);
    // A grabbed pixmap's format depends on the platform, so it is converted to one known format
    // before the pixels are compared.
    const QImage Shown = Image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(Shown.size(), QSize(5, 3));
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(Shown.pixel(X, Y), Pixels[Y][X] | 0xFF000000u) << "at (" << X << ", " << Y << ")";
}

TEST_F(Image32Test, PaintsOnlyTheExposedPixels)
{
    Image->Bitmap().SetSize(20, 20);
    Image->Bitmap().Clear(0xFF204080);
    QImage Target(20, 20, QImage::Format_ARGB32);
    // Yellow marks what the paint left alone; it differs from the bitmap's colour, so a stray
    // write is noticed.
    Target.fill(0xFFFFFF00);
    // Covers x 4 to 8 and y 6 to 8, which is 15 of the 400 pixels.
    const QRect Exposed(4, 6, 5, 3);
    // render() places the region's corner at the offset given.
    Image->render(&Target, Exposed.topLeft(), QRegion(Exposed));
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 20; ++X)
            ASSERT_EQ(Target.pixel(X, Y), Exposed.contains(X, Y) ? 0xFF204080u : 0xFFFFFF00u)
                << "at (" << X << ", " << Y << ")";
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        // False passes the event on, so the widget still paints while being counted.
        return false;
    }
};

TEST_F(Image32Test, RepaintsOnceForAnyNumberOfChangesBeforeThePaint)
{
    Image->Bitmap().SetSize(16, 16);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    TPaintCounter Counter;
    Image->installEventFilter(&Counter);
    // Paints left over from showing the window are drained here and the count is then zeroed, so
    // that only later changes are measured.
    QCoreApplication::processEvents();
    Counter.Paints = 0;

    QCoreApplication::processEvents();
    EXPECT_EQ(Counter.Paints, 0) << "nothing changed, nothing painted";
    // Ten fills in differing colours happen without returning to the event loop; painting directly
    // on each change would count up to 10 instead of 1.
    for (int I = 0; I < 10; ++I)
        Image->Bitmap().FillRect(0, 0, 4, 4, Color32(I, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Counter.Paints, 1);
}

TEST_F(Image32Test, ReportsPointerInBitmapPixelsAndKeepsItWhileAButtonIsHeld)
{
    Image->Bitmap().SetSize(256, 256);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    TPointer Pointer(Image);
    // No button is down yet, so this move is reported only if the control tracks the mouse.
    Pointer.Move(10, 20);
    Pointer.Press(3, 4);
    // After the press Qt keeps sending the pointer to this control, and the position must arrive
    // unclamped: -40 and 300 stay as they are although the bitmap ends at 255.
    Pointer.Move(-40, 300); // outside the control and beyond its bitmap
    Pointer.Move(-50, -55); // outside the control, above and left of it
    Pointer.Release(400, -30);
    Pointer.Move(100, 101);
    // A pointer moves to where it presses or releases before it does so.
    const std::vector<TReport> Expected = {{'m', 10, 20},  {'m', 3, 4},       {'d', 3, 4},
                                           {'m', -40, 300}, {'m', -50, -55},   {'m', 400, -30},
                                           {'u', 400, -30}, {'m', 100, 101}};
    // Six pointer calls give eight reports, since the press and the release each bring a move of
    // their own.
    EXPECT_EQ(Reports, Expected);
}

TEST_F(Image32Test, ReportsBothPressesOfADoubleClick)
{
    Image->Bitmap().SetSize(64, 64);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    // The event goes to the native window, so (5, 6) is mapped to (55, 66) first. Qt delivers the
    // second press as a double-click event, which must be reported as an ordinary 'd'.
    QTest::mouseDClick(Window.windowHandle(), Qt::LeftButton, Qt::NoModifier, Image->mapTo(&Window, QPoint(5, 6)));
    const std::vector<TReport> Expected = {{'m', 5, 6}, {'d', 5, 6}, {'u', 5, 6}, {'d', 5, 6}, {'u', 5, 6}};
    EXPECT_EQ(Reports, Expected);
}

// Regression: a paint whose buffer could not be allocated wrote through the
// null scan line of the empty image.
TEST_F(Image32Test, APaintWithoutMemoryForItsBufferShowsBlackAndTheNextPaintRecovers)
{
    Image->Bitmap().SetSize(12, 10);
    Image->Bitmap().Clear(0xFF336699);
    // A null image stands for the failed allocation.
    TImage32::SetPaintBufferAllocator([](QSize) { return QImage(); });
    const QImage Failed = Image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The allocator is static and outlives this test, so the default is put back before any
    // assertion can leave the function.
    TImage32::SetPaintBufferAllocator(nullptr);
    ASSERT_EQ(Failed.size(), QSize(12, 10));
    EXPECT_EQ(Failed.pixel(5, 5), 0xFF000000u);
    const QImage Recovered = Image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(Recovered.pixel(5, 5), 0xFF336699u);
}

// Regression: a failed allocation of the levels of a zoomed-out view ended
// the program (std::bad_alloc through paintEvent).
TEST_F(Image32Test, NoMemoryForTheLevelsOfAZoomedOutViewShowsItEmptyWithAMessageAndTheNextPaintRecovers)
{
    Image->Bitmap().SetSize(800, 400);
    Image->Bitmap().Clear(0xFF336699);
    // Two steps out quarter each side: 800 x 400 becomes 200 x 100.
    Image->SetZoomStep(-2);
    TImage32::SetLevelsBuilder([](TViewPyramid&, const TBitmap32&, int) { throw std::bad_alloc(); });
    const QImage Failed = Image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    TImage32::SetLevelsBuilder(nullptr);
    ASSERT_EQ(Failed.size(), QSize(200, 100));
    // The corner lies outside the message and shows the plain black background.
    EXPECT_EQ(Failed.pixel(0, 0), 0xFF000000u);
    int Lit = 0; // the message's pixels
    for (int Y = 0; Y < Failed.height(); ++Y)
        for (int X = 0; X < Failed.width(); ++X)
            Lit += qGray(Failed.pixel(X, Y)) > 128;
    EXPECT_GT(Lit, 20) << "no message in the empty viewer";
    const QImage Recovered = Image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(Recovered.pixel(100, 50), 0xFF336699u);
}

// Another picture shown in the bitmap's place, through tables, at the zoom.
TEST_F(Image32Test, ShowsAnotherPictureThroughTablesUntilItsOwnBitmapChanges)
{
    Image->Bitmap().SetSize(6, 4);
    Image->Bitmap().Clear(0xFF010203);
    TBitmap32 Other(6, 4);
    Other.Clear(0x80102030);
    TVelkLut Inverse;
    Inverse.Tables.assign(3, std::vector<std::uint8_t>(256));
    // Inverts each channel: 0x10 becomes 0xEF, 0x20 becomes 0xDF and 0x30 becomes 0xCF.
    for (int L = 0; L < 256; ++L)
        for (auto& Table : Inverse.Tables)
            Table[std::size_t(L)] = std::uint8_t(255 - L);
    Inverse.ChannelCount = 3;
    Image->SetZoomStep(1);
    EXPECT_EQ(Image->size(), QSize(12, 8));
    Image->ShowInstead(&Other, &Inverse);
    // The last pixel of the doubled view, taken from (5, 3) of the other picture; the result is
    // opaque despite the source alpha of 0x80.
    EXPECT_EQ(Image->grab().toImage().pixel(11, 7), 0xFFEFDFCFu);
    Image->ShowInstead(&Other);
    EXPECT_EQ(Image->grab().toImage().pixel(0, 0), 0xFF102030u);
    Image->ShowInstead(&Other, &Inverse);
    // A change to the control's own bitmap ends the substitution, even though nobody called
    // ShowInstead again.
    Image->Bitmap().Changed();
    EXPECT_FALSE(Image->ShowsMapped());
    EXPECT_EQ(Image->grab().toImage().pixel(3, 3), 0xFF010203u);
    Image->SetZoomStep(0);
    EXPECT_EQ(Image->size(), QSize(6, 4));
}

TEST_F(Image32Test, APictureOfAnotherSizeNeverStandsInForTheBitmap)
{
    Image->Bitmap().SetSize(8, 8);
    Image->Bitmap().Clear(0xFF0A0B0C);
    TBitmap32 Smaller(2, 2);
    Smaller.Clear(0xFFFFFFFF);
    TVelkLut TooFew; // no tables: nothing to map through
    Image->ShowInstead(&Smaller, &TooFew);
    EXPECT_FALSE(Image->ShowsMapped());
    // Reduced, unscaled and enlarged views are all tried; a white pixel at any step would come
    // from the 2 x 2 picture.
    for (int Step : {-1, 0, 2}) {
        Image->SetZoomStep(Step);
        EXPECT_EQ(Image->grab().toImage().pixel(0, 0), 0xFF0A0B0Cu) << "at step " << Step;
    }
    // Withdraws the request while the two local objects it pointed to still exist.
    Image->ShowInstead(nullptr);
}

} // namespace
} // namespace velk::test
