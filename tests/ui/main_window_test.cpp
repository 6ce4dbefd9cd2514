// The main window: its start state, loading a picture (and a load that
// fails), and the modal flow of "Curves..." with OK, Cancel, Esc and the
// close box.
#include "ui_fixture.h"

#include "ui/Panel.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace velk::test {
namespace {

// Puts a function in place of the file dialog, so a test names the file in Open() and the load
// runs through the real button without a dialog to operate.
class MainWindowTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // folder that was not made.
        ASSERT_TRUE(Folder.isValid());
        // Answers with NextChoice and notes who asked and how often. An empty string stands for a
        // cancelled dialog.
        Main->OpenPictureDialog.Run = [this](QWidget* Parent) {
            DialogParent = Parent;
            ++DialogRuns;
            return NextChoice;
        };
    }

    // Writes a 24-bit BMP of Width x Height and returns its path and the
    // pixels it must load as (alpha 255).
    QString WriteBitmap(const QString& Name, int Width, int Height, std::unique_ptr<TBitmap32>* Pixels = nullptr)
    {
        QImage Image(Width, Height, QImage::Format_RGB32);
        // Each colour depends on the place in another way, so swapped channels, a flipped picture
        // or shifted rows show up. Pixel (7, 9) is red 21, green 45 and blue 14, as 7 ^ 9 is 14.
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Image.setPixel(X, Y, qRgb(X * 3 % 256, Y * 5 % 256, (X ^ Y) % 256));
        const QString Path = Folder.filePath(Name);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(Image.save(Path, "BMP"));
        // The expected pixels come from the image in memory, not from the written file, so they do
        // not depend on the loader under test.
        if (Pixels) {
            *Pixels = std::make_unique<TBitmap32>(Width, Height);
            for (int Y = 0; Y < Height; ++Y)
                for (int X = 0; X < Width; ++X)
                    (*Pixels)->SetPixel(X, Y, Image.pixel(X, Y) | 0xFF000000u);
        }
        return Path;
    }

    void Open(const QString& Path)
    {
        // Set before the click, because click() runs the button's handler at once and the handler
        // asks for the file.
        NextChoice = Path;
        Main->btnOpenBitmap->click();
    }

    // Deletes the folder and the pictures in it when the fixture is destroyed.
    QTemporaryDir Folder;
    QString NextChoice;
    QWidget* DialogParent = nullptr;
    int DialogRuns = 0;
};

// ------------------------------------------------------------ start

TEST_F(MainWindowTest, StartsMaximizedEmptyAndWithCurvesDisabled)
{
    Main->show();
    // The window's state and its layout are settled only once the window system has shown it, so
    // the checks wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    EXPECT_EQ(Main->windowTitle(), "Velk Curves Tool For GR32");
    EXPECT_TRUE(Main->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(Main->DocumentBitmap->Empty());
    EXPECT_TRUE(Main->PreviewBitmap->Empty());
    EXPECT_EQ(Main->img32Viewer->size(), QSize(0, 0));
    EXPECT_FALSE(Main->btnVelkCurves->isEnabled());
    EXPECT_TRUE(Main->btnOpenBitmap->isEnabled());
}

TEST_F(MainWindowTest, ButtonBarAndViewerSitWhereTheFormPlacesThem)
{
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    EXPECT_EQ(Main->Panel1->height(), 41);
    EXPECT_EQ(Main->Panel1->width(), Main->centralWidget()->width()) << "along the whole top";
    // Mapping the panel's own origin gives its place in the central widget, however many parents
    // lie between.
    EXPECT_EQ(Main->Panel1->mapTo(Main->centralWidget(), QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(Main->btnOpenBitmap->geometry(), QRect(16, 8, 105, 25));
    EXPECT_EQ(Main->btnVelkCurves->geometry(), QRect(136, 8, 105, 25));
    EXPECT_EQ(Main->btnOpenBitmap->text(), "Open Bitmap...");
    EXPECT_EQ(Main->btnVelkCurves->text(), "Curves...");
    EXPECT_EQ(Main->ScrollBox1->geometry().top(), 41) << "the box fills the rest below the bar";
    // QRect::bottom() is top + height - 1, so a box that reaches the lower edge ends at height -
    // 1.
    EXPECT_EQ(Main->ScrollBox1->geometry().bottom(), Main->centralWidget()->height() - 1);
    // Tab goes from opening a picture straight to the curves.
    EXPECT_EQ(Main->btnOpenBitmap->nextInFocusChain(), Main->btnVelkCurves);
    EXPECT_EQ(Main->OpenPictureDialog.Filter, "Bitmaps (*.bmp)");
    EXPECT_EQ(Main->font().pointSize(), 8);
}

// ------------------------------------------------------------ loading

TEST_F(MainWindowTest, LoadShowsThePictureOneToOneSixteenPixelsIn)
{
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    std::unique_ptr<TBitmap32> Expected;
    Open(WriteBitmap("small.bmp", 40, 30, &Expected));
    EXPECT_EQ(DialogParent, Main);
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Expected), "");
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Expected), "");
    // Different addresses mean separate pixel storage, so a preview drawn into the viewer cannot
    // alter the document.
    EXPECT_NE(Main->DocumentBitmap->Bits(), Main->img32Viewer->Bitmap().Bits()) << "the viewer shows a copy";
    EXPECT_TRUE(Main->PreviewBitmap->Empty()) << "a load leaves the preview";
    EXPECT_TRUE(Main->btnVelkCurves->isEnabled());
    // Lets the pending layout and resize events run before sizes and positions are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->img32Viewer->size(), QSize(40, 30));
    EXPECT_EQ(Main->img32Viewer->mapTo(Main->ScrollBox1->viewport(), QPoint(0, 0)), QPoint(16, 16));
    const QImage Shown = Main->img32Viewer->grab().toImage();
    // One grabbed pixel at its own coordinates shows that the picture is painted without scaling
    // or offset inside the viewer.
    EXPECT_EQ(Shown.pixel(7, 9), Expected->Pixel(7, 9));
}

TEST_F(MainWindowTest, APictureLargerThanTheBoxScrolls)
{
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    Open(WriteBitmap("large.bmp", 2000, 1500));
    QCoreApplication::processEvents();
    // The viewport and not the box itself, since frame and scroll bars take part of the box.
    const QSize Box = Main->ScrollBox1->viewport()->size();
    // A scroll bar's maximum is the content's length less the visible length. The margin of 16
    // counts once, at the left and at the top: in a viewport 800 wide the maximum would be 2016 -
    // 800 = 1216.
    EXPECT_EQ(Main->ScrollBox1->horizontalScrollBar()->maximum(), 16 + 2000 - Box.width());
    EXPECT_EQ(Main->ScrollBox1->verticalScrollBar()->maximum(), 16 + 1500 - Box.height());
}

TEST_F(MainWindowTest, CancellingTheOpenDialogChangesNothing)
{
    Open(QString());
    // Shows that the dialog was really asked, so the unchanged state below comes from the cancel
    // and not from a dead button.
    EXPECT_EQ(DialogRuns, 1);
    EXPECT_TRUE(Main->DocumentBitmap->Empty());
    EXPECT_FALSE(Main->btnVelkCurves->isEnabled());

    std::unique_ptr<TBitmap32> Expected;
    // The same cancel again with a picture loaded, where there is now something to lose.
    Open(WriteBitmap("first.bmp", 8, 8, &Expected));
    Open(QString());
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Expected), "");
    EXPECT_TRUE(Main->btnVelkCurves->isEnabled());
    EXPECT_TRUE(Failures.isEmpty());
}

TEST_F(MainWindowTest, AFailedLoadReportsTheFileAndChangesNothing)
{
    const QString Bad = Folder.filePath("notes.bmp");
    {
        // The inner block closes the file at its end, so the text is on the disk before the load
        // reads it.
        QFile Text(Bad);
        ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
        Text.write("These are notes, not a picture.\n");
    }
    // Three kinds of failure: content that is no bitmap, a file that does not exist, and a bitmap
    // that ends too early.
    struct TRow {
        const char* Name;
        QString Path;
    } const Rows[] = {
        {"text named .bmp", Bad},
        {"missing file", Folder.filePath("missing.bmp")},
        {"truncated bitmap", QString(VELK_TESTDATA_DIR "/bmp-suite/bad/shortfile.bmp")},
    };

    // Before any picture: still empty and disabled.
    Open(Bad);
    // Must stop on failure, since the next line reads Failures[0].
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures[0].contains("notes.bmp")) << Failures[0].toStdString();
    EXPECT_TRUE(Main->DocumentBitmap->Empty());
    EXPECT_FALSE(Main->btnVelkCurves->isEnabled());

    // After a picture: the document, the view and the button stay.
    std::unique_ptr<TBitmap32> Expected;
    Open(WriteBitmap("good.bmp", 12, 10, &Expected));
    for (const TRow& Row : Rows) {
        // Drops the earlier reports, among them the one from the load before any picture, so that
        // each row has to add exactly one.
        Failures.clear();
        Open(Row.Path);
        ASSERT_EQ(Failures.size(), 1) << Row.Name;
        // Only the file name is looked for, so the message is free to show the path or leave it
        // out.
        EXPECT_TRUE(Failures[0].contains(QFileInfo(Row.Path).fileName())) << Row.Name << ": "
                                                                          << Failures[0].toStdString();
        EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Expected), "") << Row.Name;
        EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Expected), "") << Row.Name;
        EXPECT_TRUE(Main->btnVelkCurves->isEnabled()) << Row.Name;
    }
}

// ------------------------------------------------------------ the modal flow

class ModalFlowTest : public MainWindowTest {
protected:
    // Starts each test with a shown window and a sample picture as the document. Original stays as
    // it was made and is what the results are compared with.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
        Original = SamplePicture(50, 40);
        SetDocument(*Original);
    }
    std::unique_ptr<TBitmap32> Original;
};

TEST_F(ModalFlowTest, OKWithoutEditsKeepsTheDocumentPixelForPixel)
{
    // The function passed in runs while the dialog is open, and in each test it also ends the
    // showing, by a button, a key or done().
    RunCurvesDialog([&] {
        EXPECT_TRUE(Dialog->isModal());
        Dialog->btbtnOK->click();
    });
    // 1 is the result of OK and equals QDialog::Accepted.
    EXPECT_EQ(Dialog->result(), 1);
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Original), "");
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Original), "");
}

TEST_F(ModalFlowTest, OKKeepsTheResultAndTheNextShowingStartsFromIt)
{
    // Declared outside, since it is worked out inside the showing and still needed after it and in
    // the next one.
    std::unique_ptr<TBitmap32> Result;
    RunCurvesDialog([&] {
        EditCurves();
        // Worked out while the dialog is open, from the curves the session holds at that moment.
        // The cancel test shows that CurvesTool is null once a showing has ended.
        Result = CorrectedPicture(*Original, Dialog->Session.CurvesTool->Curves);
        EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Result), "") << "previewed behind the dialog";
        EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Original), "") << "the dialog never writes the document";
        QTest::keyClick(Dialog->btbtnOK, Qt::Key_Space);
    });
    EXPECT_EQ(Dialog->result(), 1);
    // Without this the comparisons below would also pass if the edit had done nothing.
    ASSERT_NE(BitmapDifference(*Result, *Original), "") << "the edit changed the picture";
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Result), "");
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Result), "");

    RunCurvesDialog([&] {
        // The second showing works on the result of the first, so corrections add up from one OK
        // to the next.
        EXPECT_EQ(BitmapDifference(*Dialog->Session.CurvesTool->SourceBitmap, *Result), "");
        for (int I = 0; I < CurveLevels; ++I)
            ASSERT_EQ(Dialog->Session.CurvesTool->Curves.Curve[ccValue][I], I) << "a fresh showing starts reset";
        Dialog->done(1);
    });
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Result), "");
}

struct TCancelCase {
    const char* Name;
    // A plain function pointer is enough, as the lambdas in the table below capture nothing.
    void (*End)(TfrmVelkCurves&);
};

// Runs the one test body below for each way of ending the dialog without OK.
class CancelTest : public ModalFlowTest, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelTest, RestoresTheDocumentOnViewAndLeavesIt)
{
    RunCurvesDialog([&] {
        EditCurves();
        ASSERT_NE(BitmapDifference(Main->img32Viewer->Bitmap(), *Original), "");
        GetParam().End(*Dialog);
    });
    // Cancel gives 2 here, not QDialog::Rejected, which is 0; code that asks for the result has to
    // compare with 2.
    EXPECT_EQ(Dialog->result(), 2);
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr);
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Original), "");
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Original), "");

    // Then "Curves..." and OK without edits still leaves the document.
    RunCurvesDialog([&] { Dialog->btbtnOK->click(); });
    // Had the cancelled preview been carried over, this OK would have written it into the
    // document.
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Original), "");
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Original), "");
}

// The last argument makes the test names from Name, which googletest allows to hold only letters,
// digits and underscores. The close box is played by closing the native window, so the dialog gets
// the close from outside, as it would from the window system.
INSTANTIATE_TEST_SUITE_P(
    Endings, CancelTest,
    ::testing::Values(TCancelCase{"CancelButton", [](TfrmVelkCurves& D) { D.btbtnCancel->click(); }},
                      TCancelCase{"Escape", [](TfrmVelkCurves& D) { QTest::keyClick(&D, Qt::Key_Escape); }},
                      TCancelCase{"CloseBox", [](TfrmVelkCurves& D) { D.windowHandle()->close(); }}),
    [](const ::testing::TestParamInfo<TCancelCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ModalFlowTest, EnterChoosesOK)
{
    RunCurvesDialog([&] {
        EditCurves();
        Dialog->btbtnCancel->setFocus(); // even away from OK, Enter means the default button...
        Dialog->cmbbxCurvesChannel->setFocus(); // ...from any control that does not take it itself
        // The box is editable, so its line edit receives the key first and has to let it through
        // to the dialog.
        QTest::keyClick(Dialog->cmbbxCurvesChannel->lineEdit(), Qt::Key_Return);
        // If Enter did not close the dialog, end it with 2: the check below then fails and the
        // test does not hang in the modal showing.
        if (Dialog->isVisible())
            Dialog->done(2);
    });
    EXPECT_EQ(Dialog->result(), 1);
}

TEST_F(ModalFlowTest, ResetsPreviewAtOnceBehindTheDialog)
{
    RunCurvesDialog([&] {
        EditCurves();
        ASSERT_NE(BitmapDifference(Main->img32Viewer->Bitmap(), *Original), "");
        Dialog->btnCurvesResetAllChannels->click();
        // Checked before done(), so the reset has to reach the viewer while the dialog is still
        // open.
        EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Original), "");
        EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *Original), "");
        Dialog->done(1);
    });
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *Original), "");
}

} // namespace
} // namespace velk::test
