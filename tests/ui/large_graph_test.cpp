// "Large graph": the graph and its bars at twice the size, pixel for pixel
// the same, the pointer mapped back exactly, and every control back in its
// place when it is off again.
#include "ui_fixture.h"

#include "tests/support/CurveSetInvariants.h"
#include "ui/Panel.h"

#include <QCheckBox>
#include <QToolButton>

#include <vector>

namespace velk::test {
namespace {

using velk_testing::SameCurveSet;

// Every test here sets one state of the dialog at normal size against the same state with
// chkbxLargeGraph on. The bitmaps must not change with the size, only what the widgets paint from
// them.
class LargeGraphTest : public TGraphFixture {
protected:
    // Empty when Image shows every pixel of Bitmap as a Scale x Scale block.
    static std::string BlocksDifference(const QImage& Image, const TBitmap32& Bitmap, int Scale)
    {
        // Checked first, because the loop below reads Bitmap at X / Scale and Y / Scale, which
        // stays inside it only when the sizes match.
        if (Image.width() != Bitmap.Width() * Scale || Image.height() != Bitmap.Height() * Scale)
            return "size differs";
        // The whole-number division finds the source pixel: at Scale 2, columns 6 and 7 both read
        // bitmap column 3. The bitmap's alpha is set to 255 before the comparison, so the grabbed
        // pixel has to be opaque.
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                if (Image.pixel(X, Y) != (Bitmap.Pixel(X / Scale, Y / Scale) | 0xFF000000u))
                    return "first difference at (" + std::to_string(X) + ", " + std::to_string(Y) + ")";
        return std::string();
    }
    // Grabs what the widget paints, so the enlargement is tested too; Rendered() sees only the
    // bitmaps behind it.
    static QImage Grabbed(QWidget* Control) { return Control->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Copies of the graph's and the bars' bitmaps.
    std::vector<std::unique_ptr<TBitmap32>> Rendered()
    {
        std::vector<std::unique_ptr<TBitmap32>> Copies;
        // The same order as Images in the test of the blocks, which pairs the two by index.
        for (TImage32* Image : {Dialog->img32Graph, Dialog->img32XRange, Dialog->img32YRange}) {
            Copies.push_back(std::make_unique<TBitmap32>());
            Copies.back()->Assign(Image->Bitmap());
        }
        return Copies;
    }
};

TEST_F(LargeGraphTest, IsOffAtStartAndLeavesTheGraphAsItIs)
{
    EXPECT_FALSE(Dialog->chkbxLargeGraph->isChecked());
    EXPECT_EQ(Dialog->GraphScale(), 1);
    EXPECT_EQ(Dialog->img32Graph->size(), QSize(256, 256));
    // 313 x 313 is the panel's normal size, from which the last test works out how far the dialog
    // must grow.
    EXPECT_EQ(Dialog->Panel1->geometry(), QRect(16, 48, 313, 313));
}

TEST_F(LargeGraphTest, TheLargeGraphShowsTheSamePixelsAsTwoByTwoBlocks)
{
    // Edited curves and a switched histogram give the comparison more to go by than the graph of a
    // fresh dialog.
    EditCurves();
    Dialog->spdbtnLogHistogram->click();
    const auto Before = Rendered();
    Dialog->chkbxLargeGraph->click();
    // Stops here on failure, since the block comparisons below are made for a factor of 2.
    ASSERT_EQ(Dialog->GraphScale(), 2);
    const auto After = Rendered();
    TImage32* const Images[] = {Dialog->img32Graph, Dialog->img32XRange, Dialog->img32YRange};
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(BitmapDifference(*After[I], *Before[I]), "") << Images[I]->objectName().toStdString();
        EXPECT_EQ(BlocksDifference(Grabbed(Images[I]), *Before[I], 2), "") << Images[I]->objectName().toStdString();
    }
    // An edit at 2x draws what it draws at 1x, shown as blocks.
    EditCurves();
    // Compared with the live bitmap and not with Before, which the second edit has made out of
    // date.
    EXPECT_EQ(BlocksDifference(Grabbed(Dialog->img32Graph), Dialog->img32Graph->Bitmap(), 2), "");
}

TEST_F(LargeGraphTest, PointerEditsAtTheLargeGraphsPixelsMakeTheCurvesOfTheirGraphPixels)
{
    // Presses, drags and releases in 1x graph pixels, also beyond the graph.
    struct TCase {
        const char* Name;
        // The first point is the press, the last the release, and those between are moves.
        std::vector<QPoint> Path;
    } const Cases[] = {
        {"a click", {{101, 101}, {101, 101}}},
        {"a drag", {{101, 101}, {150, 60}, {150, 60}}},
        {"a drag out of the graph", {{40, 200}, {-3, 300}, {-7, 301}}},
        {"the corners", {{0, 255}, {255, 0}, {255, 0}}},
    };
    // Plays Path from reset curves and returns the curves it makes. Within chooses the pixel
    // inside a block: (101, 101) at Scale 2 becomes (202, 202) or (203, 203), and both must act as
    // (101, 101). Left of the graph, -3 becomes -6 or -5, which belong to the same block only when
    // the division rounds down.
    const auto Run = [&](const std::vector<QPoint>& Path, int Scale, int Within) {
        Dialog->btnCurvesResetAllChannels->click();
        const auto At = [&](QPoint P) { return QPoint(P.x() * Scale + Within, P.y() * Scale + Within); };
        Pointer->Press(At(Path.front()).x(), At(Path.front()).y());
        // Leaves out the first and last points, so a path of two points has no move at all.
        for (std::size_t I = 1; I + 1 < Path.size(); ++I)
            Pointer->Move(At(Path[I]).x(), At(Path[I]).y());
        Pointer->Release(At(Path.back()).x(), At(Path.back()).y());
        return Curves();
    };
    for (const TCase& Case : Cases) {
        const TCurveSet Small = Run(Case.Path, 1, 0);
        Dialog->chkbxLargeGraph->setChecked(true);
        for (int Within = 0; Within < 2; ++Within)
            EXPECT_TRUE(SameCurveSet(Run(Case.Path, 2, Within), Small)) << Case.Name << ", block pixel " << Within;
        // Back to normal size, because the free-hand reference below is again taken at Scale 1.
        Dialog->chkbxLargeGraph->setChecked(false);
        // Free-hand too: every unit of the graph is reachable.
        Dialog->spdbtnFreeCurve->click();
        const TCurveSet FreeSmall = Run(Case.Path, 1, 0);
        Dialog->chkbxLargeGraph->setChecked(true);
        EXPECT_TRUE(SameCurveSet(Run(Case.Path, 2, 1), FreeSmall)) << Case.Name << ", free-hand";
        Dialog->chkbxLargeGraph->setChecked(false);
        // The next case expects to start in the smooth mode.
        Dialog->spdbtnSmoothCurve->click();
    }
}

TEST_F(LargeGraphTest, TheDialogGrowsToFitAndOffPutsEveryControlBack)
{
    std::vector<std::pair<QWidget*, QRect>> Places;
    // findChildren searches all levels, so controls inside panels are recorded too, each with its
    // place relative to its own parent.
    for (QWidget* Control : Dialog->findChildren<QWidget*>())
        Places.emplace_back(Control, Control->geometry());
    const QSize Size = Dialog->size();
    Dialog->chkbxLargeGraph->setChecked(true);
    const QRect Panel = Dialog->Panel1->geometry();
    EXPECT_EQ(Panel.topLeft(), QPoint(16, 48));
    EXPECT_EQ(Dialog->img32Graph->size(), QSize(512, 512));
    EXPECT_EQ(Dialog->Panel1->rect().adjusted(1, 1, -1, -1).contains(Dialog->img32XRange->geometry()), true);
    // The dialog grows by just as much as the panel did, in width and in height.
    EXPECT_EQ(Dialog->size(), Size + (Panel.size() - QSize(313, 313)));
    // Direct children only: their geometry is in the dialog's coordinates and can be compared with
    // Panel and the dialog's rect.
    for (QWidget* Control : Dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The panel would overlap itself, windows have places of their own on the screen, and
        // hidden controls take no room. isVisibleTo asks about the control relative to the dialog,
        // so it works whether or not the dialog is on the screen.
        if (Control == static_cast<QWidget*>(Dialog->Panel1) || Control->isWindow() || !Control->isVisibleTo(Dialog))
            continue;
        EXPECT_FALSE(Control->geometry().intersects(Panel)) << Control->objectName().toStdString();
        EXPECT_TRUE(Dialog->rect().contains(Control->geometry())) << Control->objectName().toStdString();
    }
    Dialog->chkbxLargeGraph->setChecked(false);
    EXPECT_EQ(Dialog->size(), Size);
    for (const auto& [Control, Place] : Places)
        EXPECT_EQ(Control->geometry(), Place) << Control->objectName().toStdString();
}

} // namespace
} // namespace velk::test
