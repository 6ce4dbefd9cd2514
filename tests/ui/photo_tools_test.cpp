// The photographers' tools of the Curves dialog through real widgets: the
// viewer's pointer and wheel while the dialog is modal, levels and points
// picked from the picture, the eyedroppers, Auto, the presets and the other
// channels' curves on the graph.
#include "ui_fixture.h"

#include "io/CurveFile.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"
#include "tests/support/QtFiles.h"
#include "tests/support/TemporaryFolder.h"
#include "tool/CurvePresets.h"
#include "ui/Panel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <vector>

namespace velk::test {
namespace {

using velk_testing::OccupiedSlots;
using velk_testing::SameCurveSet;
using velk_testing::TSlots;

// Pixel (x, y) is red x, green y, blue 7: its level names its place.
std::unique_ptr<TBitmap32> PlacePicture()
{
    // 200 x 100 keeps both coordinates below 256, so each fits its colour byte and no two pixels
    // are alike.
    auto Picture = std::make_unique<TBitmap32>(200, 100);
    for (int Y = 0; Y < 100; ++Y)
        for (int X = 0; X < 200; ++X)
            Picture->SetPixel(X, Y, Color32(std::uint8_t(X), std::uint8_t(Y), 7));
    return Picture;
}

// Shows the main window with the place picture as its document and plays the pointer and the wheel
// on the viewer. Since a pixel's colour is its position, the tests can work out picked levels from
// coordinates alone.
class PhotoToolsTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
        Picture = PlacePicture();
        SetDocument(*Picture);
        // The viewer has to take its size from the new picture before the pointer is set on it.
        QCoreApplication::processEvents();
        Viewer = std::make_unique<TPointer>(Main->img32Viewer);
    }

    // The wheel at a point of the viewer, as the window system hands it to
    // the main window.
    void WheelOnViewer(QPoint AtViewer, int Notches, Qt::KeyboardModifiers Modifiers)
    {
        QWindow* Window = Main->windowHandle();
        // The event goes to the top-level window, so the point is turned from the viewer's
        // coordinates into the main window's.
        const QPoint Local = Main->img32Viewer->mapTo(Main, AtViewer);
        // One notch of a usual wheel is 120 units of angle, and positive values turn away from the
        // user.
        QWheelEvent Event(Local, Window->mapToGlobal(Local), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                          Modifiers, Qt::NoScrollPhase, false);
        // Handed over as the window system does (sendEvent would make it a
        // synthesised event, which Qt passes on to no parent).
        QSpontaneKeyEvent::setSpontaneous(&Event);
        qApp->notify(Window, &Event);
        QCoreApplication::processEvents();
    }

    // A whole click with the move before it, since the level under the pointer is picked on the
    // move. The modifiers are cleared at the end so that later moves and clicks are plain again.
    void ClickViewer(int X, int Y, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        Viewer->Modifiers = Modifiers;
        Viewer->Move(X, Y);
        Viewer->Press(X, Y);
        Viewer->Release(X, Y);
        Viewer->Modifiers = Qt::NoModifier;
    }

    // Chooses the preset Name from the box's list, as the keyboard does in the open list.
    void ChoosePreset(const QString& Name)
    {
        QComboBox* Box = Dialog->cmbbxPresets;
        const int Index = Box->findText(Name);
        // A failure returns only from this helper; the calling test goes on with the curves it
        // had.
        ASSERT_GE(Index, 0) << Name.toStdString();
        Box->showPopup();
        QAbstractItemView* View = Box->view();
        // This only marks the entry in the open list; the Return key then takes it.
        View->setCurrentIndex(Box->model()->index(Index, 0));
        QTest::keyClick(View, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // The preview is the document through the present curves, and the viewer shows it.
    void ExpectPreviewOfTheCurves()
    {
        // Worked out afresh from the untouched document each time, so a preview that piled one
        // correction on another would be found.
        EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Main->DocumentBitmap, Curves())),
                  std::string());
        EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Main->PreviewBitmap), std::string());
    }

    // The untouched reference picture, kept as long as the test runs.
    std::unique_ptr<TBitmap32> Picture;
    std::unique_ptr<TPointer> Viewer;
};

// ------------------------------------------------------------ the viewer while the dialog is modal

TEST_F(PhotoToolsTest, TheViewerKeepsThePointerAndTheWheelWhileTheDialogIsModal)
{
    // Three things have to hold together: the dialog is modal, the viewer still gets pointer and
    // wheel, and the other controls of the main window stay blocked.
    RunCurvesDialog([&] {
        EXPECT_TRUE(Dialog->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), Dialog);
        // The cross shows that levels can be picked; the arrow returns after the showing, as
        // checked at the end.
        EXPECT_EQ(Main->img32Viewer->cursor().shape(), Qt::CrossCursor);
        Viewer->Move(120, 30);
        EXPECT_EQ(Dialog->lblPicked->text(), "Picked: 120") << "the move reached the viewer";
        WheelOnViewer(QPoint(120, 30), 1, Qt::ControlModifier);
        EXPECT_EQ(Main->img32Viewer->ZoomStep(), 1) << "Ctrl+wheel zooms";
        // The rest of the main window stays blocked.
        TPointer OnFit(Main->btnZoomFit);
        // The same kind of pointer that reaches the viewer above, here set on a button that has to
        // ignore it.
        OnFit.Press(5, 5);
        OnFit.Release(5, 5);
        EXPECT_FALSE(Main->FitsPicture()) << "a button of the main window took a click";
        Dialog->done(2);
    });
    EXPECT_FALSE(Dialog->isModal()) << "the dialog's modality is its own again after the showing";
    // The dialog still belongs to the main window, so the window system keeps it in front of it.
    EXPECT_EQ(Dialog->windowHandle()->transientParent(), Main->windowHandle());
    EXPECT_EQ(Main->img32Viewer->cursor().shape(), Qt::ArrowCursor);
}

// ------------------------------------------------------------ picked levels and points

TEST_F(PhotoToolsTest, ThePickedLevelIsTheDocumentPixelsInTheEditedChannelAtEveryZoom)
{
    // Unlike RunCurvesDialog, this returns with the dialog open, so the test goes on in a straight
    // line.
    ShowDialog();
    // The viewer point is turned back into a picture pixel. At step 1 a pixel covers 2 x 2, so
    // (121, 61) is pixel (60, 30); at step 2 it covers 4 x 4, so (7, 7) is pixel (1, 1); at step
    // -1 the picture is halved, so (50, 20) is pixel (100, 40). Value is the highest of the three
    // colours: pixel (3, 4) has 3, 4 and 7, which gives 7.
    struct TRow {
        int ZoomStep;
        QPoint AtViewer;
        int Channel;
        int Level;
    } const Rows[] = {
        {0, {120, 30}, ccValue, 120}, {0, {120, 30}, ccRed, 120}, {0, {120, 30}, ccGreen, 30},
        {0, {120, 30}, ccBlue, 7},    {0, {3, 4}, ccValue, 7},    {1, {121, 61}, ccRed, 60},
        {1, {121, 61}, ccGreen, 30},  {2, {7, 7}, ccRed, 1},      {-1, {50, 20}, ccRed, 100},
        {-1, {50, 20}, ccGreen, 40},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(testing::Message() << "zoom " << Row.ZoomStep << " channel " << Row.Channel);
        Main->img32Viewer->SetZoomStep(Row.ZoomStep);
        QCoreApplication::processEvents();
        // The entries of the box stand in the order of the channel constants, so the constant
        // serves as the index.
        Dialog->cmbbxCurvesChannel->setCurrentIndex(Row.Channel);
        // The move comes last, after zoom and channel are set, so the level is picked under both.
        Viewer->Move(Row.AtViewer.x(), Row.AtViewer.y());
        EXPECT_EQ(Dialog->Session.CurvesTool->MarkedLevel, Row.Level);
        EXPECT_EQ(Dialog->lblPicked->text(), QStringLiteral("Picked: %1").arg(Row.Level));
    }
    EXPECT_EQ(Dialog->Session.History.Count(), 0) << "pointing is no edit";
}

TEST_F(PhotoToolsTest, TheMarkedLevelIsAVerticalLineUnderTheCurveAndLeavesNothingBehind)
{
    ShowDialog();
    TBitmap32 Plain;
    // A copy, to be compared after the mark has come and gone; Graph below refers to the live
    // bitmap and follows each redraw.
    Plain.Assign(Dialog->img32Graph->Bitmap());
    // The column of level 120: its offset over a span of 250, moved in by the 3 pixels that the
    // row below gets as well.
    const int Column = PlotOffset(250, 120) + 3;
    Viewer->Move(120, 30);
    const TBitmap32& Graph = Dialog->img32Graph->Bitmap();
    // Rows well away from the curve, which on a fresh graph crosses this column at output 120.
    for (int Y : {4, 10, 100, 200, 250})
        EXPECT_EQ(Graph.Pixel(Column, Y), 0xFFFF8C00u) << "row " << Y;
    // Rows count downwards and outputs upwards, hence 255 - 120.
    EXPECT_EQ(Graph.Pixel(Column, PlotOffset(250, 255 - 120) + 3), 0xFF000000u) << "the curve lies on top";
    EXPECT_EQ(Graph.Pixel(Column + 1, 10), Plain.Pixel(Column + 1, 10)) << "one pixel wide";
    // Pointing at another widget makes the pointer leave the viewer, which has to clear the mark:
    // -1 means no level.
    TPointer(Main->Panel1).Move(5, 5); // off the viewer
    EXPECT_EQ(Dialog->Session.CurvesTool->MarkedLevel, -1);
    EXPECT_TRUE(Dialog->lblPicked->text().isEmpty());
    EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), Plain), std::string());
}

TEST_F(PhotoToolsTest, CtrlClickAddsAPointAtThePickedLevelOnTheCurveAsItIs)
{
    ShowDialog();
    ChoosePreset(QStringLiteral("Lighter"));
    // Read before the click, as the new point has to lie on the curve as it was then.
    const int Output = Curves().Curve[ccValue][120];
    ASSERT_NE(Output, 120) << "the curve is no straight line";
    const int Steps = Dialog->Session.History.Count();
    ClickViewer(120, 30, Qt::ControlModifier);
    // Starts from the points of the preset itself, so the test also shows that the click moved
    // none of them.
    TSlots Expected = OccupiedSlots(FindBuiltInCurvePreset("Lighter")->Curves, ccValue);
    // Slot 8, of its x, holds the preset's point at 128: the lowest free one
    // between the neighbours takes it.
    Expected.push_back({1, 120, Output});
    // The new point was put at the end, while OccupiedSlots lists points by slot.
    std::sort(Expected.begin(), Expected.end(), [](auto& A, auto& B) { return A.Slot < B.Slot; });
    EXPECT_EQ(OccupiedSlots(Curves(), ccValue), Expected);
    EXPECT_EQ(Curves().Curve[ccValue][120], Output) << "the level keeps its output";
    EXPECT_EQ(Dialog->Session.History.Count(), Steps + 1);
    // The new point is selected, and a selected point is named by its slot.
    EXPECT_EQ(Dialog->Session.SelectedPoint, 1);
    ExpectPreviewOfTheCurves();
}

TEST_F(PhotoToolsTest, CtrlShiftClickAddsAPointOnEachColourChannelAtThePixelsLevels)
{
    ShowDialog();
    ClickViewer(150, 60, Qt::ControlModifier | Qt::ShiftModifier);
    // A straight curve is held by two points only, in the first slot, 0, and the last, 16.
    const TSlots Identity = {{0, 0, 0}, {16, 255, 255}};
    EXPECT_EQ(OccupiedSlots(Curves(), ccValue), Identity);
    // A point goes to the slot nearest to x / 16: 150 / 16 is about 9.4, so slot 9.
    EXPECT_EQ(OccupiedSlots(Curves(), ccRed), (TSlots{{0, 0, 0}, {9, 150, 150}, {16, 255, 255}}));
    // 60 / 16 is 3.75, so slot 4.
    EXPECT_EQ(OccupiedSlots(Curves(), ccGreen), (TSlots{{0, 0, 0}, {4, 60, 60}, {16, 255, 255}}));
    // 7 / 16 would round to slot 0, but that holds the end point, so the new point takes slot 1.
    EXPECT_EQ(OccupiedSlots(Curves(), ccBlue), (TSlots{{0, 0, 0}, {1, 7, 7}, {16, 255, 255}}));
    // Three channels change, yet one undo takes back the whole click.
    EXPECT_EQ(Dialog->Session.History.Count(), 1);
    ClickViewer(150, 60);
    EXPECT_EQ(Dialog->Session.History.Count(), 1) << "a plain click without an eyedropper picks nothing";
}

// ------------------------------------------------------------ eyedroppers

TEST_F(PhotoToolsTest, EachEyedropperMapsThePixelAsItSaysInOneEdit)
{
    ShowDialog();
    // Pixel (150, 60): red 150, green 60, blue 7, Value 150.
    struct TRow {
        const char* Name;
        // A pointer to a member, so the table can name the buttons apart from any dialog;
        // Dialog->*Row.Button below turns it into the real button.
        QToolButton* TfrmVelkCurves::*Button;
        // The output all three channels get at the pixel's levels. Grey uses the pixel's own
        // Value, 150, so the pixel loses its tint and keeps its Value.
        int Target;
    } const Rows[] = {
        {"black", &TfrmVelkCurves::tlbtnBlackPoint, 0},
        {"grey", &TfrmVelkCurves::tlbtnGreyPoint, 150},
        {"white", &TfrmVelkCurves::tlbtnWhitePoint, 255},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        // Clears the points of the row before, which would otherwise take part in the slots and in
        // the preview.
        Dialog->btnCurvesResetAllChannels->click();
        QToolButton* Button = Dialog->*Row.Button;
        // Clicks only a button that is up, so one that is already down stays down.
        if (!Button->isChecked())
            QTest::mouseClick(Button, Qt::LeftButton);
        ASSERT_TRUE(Button->isChecked());
        // Counted after the reset, so only the eyedropper's own edit is measured.
        const int Steps = Dialog->Session.History.Count();
        ClickViewer(150, 60);
        EXPECT_EQ(Dialog->Session.History.Count(), Steps + 1);
        const int T = Row.Target;
        EXPECT_EQ(Main->PreviewBitmap->Pixel(150, 60), Color32(T, T, T)) << "the pixel is made neutral";
        // The inputs are the same in each row, 150, 60 and 7, and so are the slots; only the
        // output T changes.
        EXPECT_EQ(OccupiedSlots(Curves(), ccRed), (TSlots{{0, 0, 0}, {9, 150, T}, {16, 255, 255}}));
        EXPECT_EQ(OccupiedSlots(Curves(), ccGreen), (TSlots{{0, 0, 0}, {4, 60, T}, {16, 255, 255}}));
        EXPECT_EQ(OccupiedSlots(Curves(), ccBlue), (TSlots{{0, 0, 0}, {1, 7, T}, {16, 255, 255}}));
        ExpectPreviewOfTheCurves();
    }
    // White came last and stays down after its click, so further pixels can be picked with it.
    EXPECT_TRUE(Dialog->tlbtnWhitePoint->isChecked());
    EXPECT_FALSE(Dialog->tlbtnBlackPoint->isChecked() || Dialog->tlbtnGreyPoint->isChecked())
        << "at most one eyedropper is down";
}

TEST_F(PhotoToolsTest, TheNewControlsAreReachedByTabInTheirRowsOrderAndStartUntouched)
{
    ShowDialog();
    EXPECT_FALSE(Dialog->chkbxShowAllChannels->isChecked());
    EXPECT_FALSE(Dialog->cmbbxPresets->isEditable());
    for (QToolButton* Button : {Dialog->tlbtnBlackPoint, Dialog->tlbtnGreyPoint, Dialog->tlbtnWhitePoint}) {
        EXPECT_FALSE(Button->isChecked());
        EXPECT_FALSE(Button->toolTip().isEmpty());
    }
    // Tab reaches the first of them from OK, and runs on through the rest.
    Dialog->btbtnOK->setFocus();
    // The limit of 40 ends the walk if the button cannot be reached by Tab; the check after it
    // then reports that.
    for (int I = 0; I < 40 && Dialog->focusWidget() != Dialog->tlbtnBlackPoint; ++I)
        QTest::keyClick(Dialog->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(Dialog->focusWidget(), Dialog->tlbtnBlackPoint);
    std::vector<QWidget*> Order = {Dialog->focusWidget()};
    // Six more steps after the first control make the seven of Expected.
    for (int I = 0; I < 6; ++I) {
        QTest::keyClick(Dialog->focusWidget(), Qt::Key_Tab);
        Order.push_back(Dialog->focusWidget());
    }
    const std::vector<QWidget*> Expected = {Dialog->tlbtnBlackPoint, Dialog->tlbtnGreyPoint, Dialog->tlbtnWhitePoint,
                                            Dialog->btnAuto,         Dialog->cmbbxPresets,   Dialog->btnSavePreset,
                                            Dialog->chkbxShowAllChannels};
    EXPECT_EQ(Order, Expected);
}

// ------------------------------------------------------------ Auto

TEST_F(PhotoToolsTest, AutoStretchesEachColourChannelOverItsCountsLettingAThousandthGo)
{
    // 2000 pixels, so a level span lets 2 go at either end.
    TBitmap32 Counted(100, 20);
    for (int I = 0; I < 2000; ++I) {
        // By pixel number: 0 and 1 have red 5, 2 has 6, 3 and 4 have 250, 5 has 249, and the rest
        // 100. So just two pixels lie outside 6 to 249 at either end, which is all that may be let
        // go.
        const int Red = I < 2 ? 5 : I == 2 ? 6 : I < 5 ? 250 : I == 5 ? 249 : 100;
        const int Green = I == 6 ? 101 : 100;
        // Blue runs through all levels seven times and then on to 207, as 2000 is 7 * 256 + 208.
        // Each end level holds more than the 2 pixels that may go, so the span stays 0 to 255.
        Counted.SetPixel(I % 100, I / 100, Color32(std::uint8_t(Red), std::uint8_t(Green), std::uint8_t(I % 256)));
    }
    SetDocument(Counted);
    ShowDialog();
    QTest::mouseClick(Dialog->btnAuto, Qt::LeftButton);
    // Red: 2 pixels at 5 are let go, the third at 6 is not; 250 and 249 alike.
    EXPECT_EQ(OccupiedSlots(Curves(), ccRed), (TSlots{{0, 6, 0}, {16, 249, 255}}));
    // Green: 1999 of 2000 at 100, its span is that level alone.
    EXPECT_EQ(OccupiedSlots(Curves(), ccGreen), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    // Blue: 7 or 8 pixels on every level, the whole range.
    EXPECT_EQ(OccupiedSlots(Curves(), ccBlue), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    // Auto works on the colour channels alone and leaves the Value curve straight.
    EXPECT_EQ(OccupiedSlots(Curves(), ccValue), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    EXPECT_EQ(Dialog->Session.History.Count(), 1);
    EXPECT_EQ(Dialog->Session.History.UndoText(), "Auto");
    // Pixel (2, 0) is number 2, the one with red 6; the mask leaves only the red byte.
    EXPECT_EQ(Main->PreviewBitmap->Pixel(2, 0) & 0x00FF0000u, 0u) << "red 6 goes to 0";
    EXPECT_EQ(Main->PreviewBitmap->Pixel(5, 0) & 0x00FF0000u, 0x00FF0000u) << "red 249 goes to 255";
    ExpectPreviewOfTheCurves();
}

// ------------------------------------------------------------ presets

TEST_F(PhotoToolsTest, EveryBuiltInPresetIsTakenExactlyAsOneEdit)
{
    ShowDialog();
    QStringList Names;
    // Entries without text are passed over, as they are no presets.
    for (int I = 0; I < Dialog->cmbbxPresets->count(); ++I)
        if (!Dialog->cmbbxPresets->itemText(I).isEmpty())
            Names << Dialog->cmbbxPresets->itemText(I);
    EXPECT_EQ(Names, (QStringList{"Lighter", "Darker", "Increase contrast", "Strong contrast", "Negative",
                                  "Linear contrast", "Last correction"}));
    int Steps = 0;
    // Goes through the built-in sets only; the box also lists "Last correction", which is not
    // among them.
    for (const TCurvePreset& Preset : BuiltInCurvePresets()) {
        SCOPED_TRACE(Preset.Name);
        ChoosePreset(QString::fromStdString(Preset.Name));
        EXPECT_TRUE(SameCurveSet(Curves(), Preset.Curves));
        // Counts along with the loop, so a preset that made two edits, or none, fails at its own
        // name.
        EXPECT_EQ(Dialog->Session.History.Count(), ++Steps);
        EXPECT_EQ(Dialog->Session.History.UndoText(), Preset.Name);
        ExpectPreviewOfTheCurves();
    }
    // The box names the preset taken until another edit; the arrow keys on
    // the closed box take the next one.
    EXPECT_EQ(Dialog->cmbbxPresets->currentText(), "Linear contrast");
    EditCurves();
    // -1 is no entry: after another edit the curves no longer match the preset, so the box must
    // not go on naming it.
    EXPECT_EQ(Dialog->cmbbxPresets->currentIndex(), -1);
    ChoosePreset(QStringLiteral("Lighter"));
    Dialog->cmbbxPresets->setFocus();
    // With the list closed the key changes the choice directly, and the curves have to follow as
    // they do from the open list.
    QTest::keyClick(Dialog->cmbbxPresets, Qt::Key_Down);
    EXPECT_EQ(Dialog->cmbbxPresets->currentText(), "Darker");
    EXPECT_TRUE(SameCurveSet(Curves(), FindBuiltInCurvePreset("Darker")->Curves));

    // Negative: the Value curve through (0, 255) and (255, 0). Pixel (0, 0)
    // is red 0, green 0, blue 7.
    ChoosePreset(QStringLiteral("Negative"));
    EXPECT_EQ(Curves().Curve[ccValue][0], 255);
    EXPECT_EQ(Curves().Curve[ccValue][255], 0);
    // The Value curve acts on each colour: 0 becomes 255, and blue 7 becomes 255 - 7 = 248.
    EXPECT_EQ(Main->PreviewBitmap->Pixel(0, 0), Color32(255, 255, 248));
}

TEST_F(PhotoToolsTest, LastCorrectionBringsBackTheSetOfTheLastOK)
{
    // Looks the entry up at each call, since it is always listed but can be chosen only when there
    // is something to bring back. The enabled state belongs to the item of the box's model.
    const auto LastItem = [this] {
        auto* Model = qobject_cast<QStandardItemModel*>(Dialog->cmbbxPresets->model());
        return Model->item(Dialog->cmbbxPresets->findText(QStringLiteral("Last correction")));
    };
    // Lives outside both showings, as it is taken in the first and compared in the second.
    TCurveSet Kept{};
    RunCurvesDialog([&] {
        EXPECT_FALSE(LastItem()->isEnabled()) << "no OK yet";
        EditCurves();
        ChoosePreset(QStringLiteral("Darker"));
        // One more edit after the preset, so the kept set is neither plain "Darker" nor the result
        // of one edit alone.
        EditCurves();
        Kept = Curves();
        Dialog->done(1);
    });
    RunCurvesDialog([&] {
        EXPECT_TRUE(LastItem()->isEnabled());
        ChoosePreset(QStringLiteral("Last correction"));
        EXPECT_TRUE(SameCurveSet(Curves(), Kept));
        // The whole set comes back as one edit, so a single undo leads to the fresh curves.
        EXPECT_EQ(Dialog->Session.History.Count(), 1);
        Dialog->done(2);
    });
}

TEST_F(PhotoToolsTest, SaveAsPresetKeepsTheSetAsACurveFileInTheDataFolderListedByName)
{
    velk_testing::TTemporaryFolder Data;
    const QByteArray Before = qgetenv("XDG_DATA_HOME");
    // On Linux, Qt takes the user's data folder from this variable. It is set before the dialog is
    // shown, so presets are listed from and written to the temporary folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Data.Path));
    ShowDialog();
    QString Name = QStringLiteral("My look");
    bool Replace = false;
    // Both answers are captured by reference, so a later change of Name or Replace changes what
    // the dialog is told.
    Dialog->AskPresetName = [&](QWidget*) { return Name; };
    Dialog->ConfirmReplacePreset = [&](QWidget*, const QString&) { return Replace; };
    // The name given by the user becomes the file name, with .json added.
    const QString File = Dialog->PresetFolder() + QStringLiteral("/My look.json");
    EXPECT_TRUE(File.startsWith(QString::fromStdString(Data.Path) + QLatin1Char('/')));
    EXPECT_TRUE(File.endsWith(QStringLiteral("/presets/My look.json")));

    EditCurves();
    const TCurveSet Saved = Curves();
    QTest::mouseClick(Dialog->btnSavePreset, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(File));
    // Read back from the disk, so the file itself is checked and not what the dialog remembers.
    EXPECT_TRUE(SameCurveSet(ReadCurveFile(File), Saved));
    ASSERT_GE(Dialog->cmbbxPresets->findText(Name), 0) << "listed by name";

    // A refused replacement keeps the file as it was.
    Dialog->btnCurvesResetAllChannels->click();
    // The same name again: the file exists and Replace is false, so nothing may be written.
    QTest::mouseClick(Dialog->btnSavePreset, Qt::LeftButton);
    EXPECT_TRUE(SameCurveSet(ReadCurveFile(File), Saved));

    ChoosePreset(Name);
    // The curves were reset before, so this set can only have come from the file.
    EXPECT_TRUE(SameCurveSet(Curves(), Saved));
    EXPECT_EQ(Dialog->Session.History.UndoText(), "My look");
    ExpectPreviewOfTheCurves();

    // A name that is no file name of its own is refused and says so.
    Name = QStringLiteral("../elsewhere");
    QTest::mouseClick(Dialog->btnSavePreset, Qt::LeftButton);
    // Exactly one report in the whole test: the refused replacement before it counts as no
    // failure.
    EXPECT_EQ(Failures.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Data.Path) + QStringLiteral("/elsewhere.json")));
    qputenv("XDG_DATA_HOME", Before);
}

TEST_F(PhotoToolsTest, ABadPresetFileIsReportedAndChangesNothing)
{
    velk_testing::TTemporaryFolder Data;
    const QByteArray Before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Data.Path));
    // Nothing has been saved yet, so the test makes the folder itself before it writes into it.
    ASSERT_TRUE(QDir().mkpath(TfrmVelkCurves::PresetFolder()));
    const QString Broken = TfrmVelkCurves::PresetFolder() + QStringLiteral("/Broken.json");
    // The JSON breaks off before its closing brace, so the name can be listed but the content
    // cannot be read.
    ASSERT_TRUE(velk_testing::WriteWholeFile(Broken, "{\"format\": 1"));
    ShowDialog();
    // Gives the dialog curves of its own, so that a set lost or reset by the failed load would be
    // noticed.
    EditCurves();
    const TCurveSet Edited = Curves();
    const int Steps = Dialog->Session.History.Count();
    ChoosePreset(QStringLiteral("Broken"));
    // Must stop on failure, since the next line reads the first report.
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures.front().contains(QStringLiteral("Broken.json"))) << Failures.front().toStdString();
    EXPECT_TRUE(SameCurveSet(Curves(), Edited));
    EXPECT_EQ(Dialog->Session.History.Count(), Steps);
    // The chosen name must not stay in the box, because its curves were not taken.
    EXPECT_EQ(Dialog->cmbbxPresets->currentIndex(), -1);
    qputenv("XDG_DATA_HOME", Before);
}

// ------------------------------------------------------------ all channels

TEST_F(PhotoToolsTest, ShowAllChannelsDrawsTheOtherCurvesThinlyUnderTheEditedOne)
{
    ShowDialog();
    ChoosePreset(QStringLiteral("Negative")); // Value falls; Red, Green and Blue are straight
    const TBitmap32& Graph = Dialog->img32Graph->Bitmap();
    // The colour at the place where a curve would pass for this level and output. Output is turned
    // round because rows count downwards, and both directions add the 3 pixels. Graph is a
    // reference, so each call reads the graph as last drawn.
    const auto At = [&](int Level, int Output) {
        return Graph.Pixel(PlotOffset(250, Level) + 3, PlotOffset(250, 255 - Output) + 3);
    };
    // Once with the falling curve as the edited one and once with a straight one, so both orders
    // of drawing are seen.
    for (int Channel : {ccValue, ccRed}) {
        SCOPED_TRACE(Channel);
        Dialog->cmbbxCurvesChannel->setCurrentIndex(Channel);
        TBitmap32 Plain;
        // Taken after the channel is chosen and before the box is ticked, so it holds just the
        // edited curve's graph for the comparison at the end.
        Plain.Assign(Graph);
        QTest::mouseClick(Dialog->chkbxShowAllChannels, Qt::LeftButton);
        ASSERT_TRUE(Dialog->chkbxShowAllChannels->isChecked());
        // Read from the curve and not assumed; the straight curves pass level 40 at output 40,
        // well away from it.
        const int Falling = Curves().Curve[ccValue][40];
        if (Channel == ccValue) {
            EXPECT_EQ(At(40, 40), 0xFF0000E0u) << "the straight colour curves, blue drawn last";
            EXPECT_EQ(At(40, Falling), 0xFF000000u) << "the edited curve";
        } else {
            EXPECT_EQ(At(40, 40), 0xFF000000u) << "the edited curve on top of green and blue";
            EXPECT_EQ(At(40, Falling), 0xFF505050u) << "the Value curve";
        }
        // The falling and the straight curves meet near the middle, so at level 128 the lines
        // compete for the same pixels.
        EXPECT_EQ(At(128, Curves().Curve[Channel][128]), 0xFF000000u) << "where they cross, the edited one";
        QTest::mouseClick(Dialog->chkbxShowAllChannels, Qt::LeftButton);
        // Unticking has to redraw the graph without the other curves, down to the last pixel.
        EXPECT_EQ(BitmapDifference(Graph, Plain), std::string()) << "off: the graph as without the box";
    }
    EXPECT_EQ(Dialog->Session.History.Count(), 1) << "showing curves is no edit";
}

} // namespace
} // namespace velk::test
