// "Load Curves..." and "Save Curves..." in the Curves dialog: a loaded file
// is a completed edit (graph, bars and preview follow at once), a bad file
// changes nothing and says why, saved curves load into the next showing,
// and Ctrl+O / Ctrl+S work while the dialog has the focus.
#include "ui_fixture.h"

#include "io/CurveFile.h"
#include "io/PictureSaver.h"
#include "tool/GraphEditing.h"
#include "io/PictureLoader.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/QtFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>


namespace velk::test {
namespace {

using velk_testing::SameCurveSet;

// The real Load and Save buttons are clicked, but the file dialogs behind them are replaced by
// callbacks that return whatever path the test put into NextChoice. The files are real and live in
// Folder, so a load or save goes through the actual reader or writer. A test sets the choice first
// and clicks second, because the callback reads NextChoice during the click. Messages to the user
// are collected in the base fixture's Failures, where a test checks their number and text.
class CurveFilesDialogTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since the lines below use Dialog and Main.
        TFormsFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test writes to paths in
        // a folder that was not created.
        ASSERT_TRUE(Folder.isValid());
        // The size matters later: the OK test builds SamplePicture(80, 50) again to compute the
        // document it expects.
        SetDocument(*SamplePicture(80, 50));
        // One callback serves both buttons, and Saving tells them apart. The callback returns at
        // once, so no window waits for a user.
        Dialog->CurveFileDialog.Run = [this](QWidget*, bool Saving, const QStringList& Filters, QString& Selected) {
            (Saving ? SaveRuns : LoadRuns)++;
            OfferedFilters = Filters;
            // With no filter set, Selected keeps the value the dialog passed in, as when a user
            // leaves the filter box alone.
            if (!NextFilter.isEmpty())
                Selected = NextFilter;
            // An empty NextChoice stands for a cancelled file dialog.
            return NextChoice;
        };
        // The main window has its own Ctrl+S. Counting its runs lets a test notice the shortcut
        // reaching the wrong window, and the empty result cancels the save.
        Main->SavePictureDialog.Run = [this](QWidget*, const QStringList&, QString&) {
            ++PictureSaveRuns;
            return QString();
        };
    }

    QString Path(const QString& Name) const { return Folder.filePath(Name); }

    void WriteFile(const QString& Name, const QByteArray& Bytes)
    {
        // This ASSERT leaves only the helper. The test that called it goes on, though it is
        // already marked as failed.
        ASSERT_TRUE(velk_testing::WriteWholeFile(Path(Name), Bytes));
    }

    void Load(const QString& Name)
    {
        // NextFilter is left as it was, so a filter given to an earlier Save is still in force
        // here.
        NextChoice = Path(Name);
        Dialog->btnLoadCurves->click();
    }

    void Save(const QString& Name, const QString& Filter = QString())
    {
        NextChoice = Path(Name);
        // A call without a filter clears the one from an earlier Save, so it cannot choose the
        // format of this file.
        NextFilter = Filter;
        Dialog->btnSaveCurves->click();
    }

    // A set unlike the reset one in every colour channel.
    static TCurveSet Lifted()
    {
        TCurveSet S;
        InitCurveSet(S);
        // The slot numbers used in these tests agree with x / 16 rounded to the nearest whole
        // number: 128 / 16 gives slot 8, 60 / 16 = 3.75 gives slot 4, and 255 / 16 = 15.9 gives
        // slot 16.
        S.Points[ccValue][0] = {0, 30};
        S.Points[ccValue][8] = {128, 150};
        S.Points[ccRed][16] = {255, 200};
        S.Points[ccGreen][4] = {60, 100};
        // A free-hand channel is described by its table, not by points, so the loop below writes
        // all 256 entries. Entry 0 becomes 255 and entry 255 becomes 0, an inverted ramp.
        S.Kind[ccBlue] = ckFree;
        for (int I = 0; I < 256; ++I)
            S.Curve[ccBlue][I] = std::uint8_t(255 - I);
        // The points above were written straight into the slots, so the curve tables have to be
        // calculated before the set is saved or compared.
        for (int C = 0; C < 4; ++C)
            CalculateCurve(S, C);
        return S;
    }

    // The graph and the horizontal bar as a fresh tool draws them for Curves.
    void ExpectShown(const TCurveSet& Expected)
    {
        // First as a showing starts (the horizontal bar's lower half keeps
        // its first render), then with the curves.
        TVelkCurvesTool32 Reference(*Main->DocumentBitmap);
        // These sizes must equal those of the dialog's display bitmaps, or the comparisons below
        // would fail on size alone.
        TBitmap32 Graph(256, 256), XBar(256, 12), YBar(12, 256);
        Reference.Render(rfGraph + rfXBar + rfYBar, Graph, XBar, YBar);
        // Only the curves are replaced. The reference keeps its start channel, kind and scale, so
        // this helper fits a dialog that still shows the smooth Value channel on the linear scale.
        Reference.Curves = Expected;
        // The vertical bar is left out because it is not compared below.
        Reference.Render(rfGraph + rfXBar, Graph, XBar, YBar);
        // BitmapDifference gives an empty string for equal bitmaps and otherwise a text, which the
        // failed check prints.
        EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), Graph), std::string()) << "graph";
        EXPECT_EQ(BitmapDifference(Dialog->img32XRange->Bitmap(), XBar), std::string()) << "bar";
        // The expected preview is calculated from the untouched document, so a preview built on
        // top of an earlier preview would differ.
        EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Main->DocumentBitmap, Expected)),
                  std::string()) << "preview";
        EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Main->PreviewBitmap), std::string()) << "view";
    }

    // QTemporaryDir deletes the folder with its files when the fixture is destroyed, so tests need
    // no clean-up of their own.
    QTemporaryDir Folder;
    QString NextChoice, NextFilter;
    // Holds the filters of the latest run only; each run of the curve file dialog overwrites them.
    QStringList OfferedFilters;
    int LoadRuns = 0, SaveRuns = 0, PictureSaveRuns = 0;
};

// Name becomes the end of the test's name, so it must be unique and made of letters and digits.
// The extension in File decides which format is written and read.
struct TLoadCase {
    const char* Name;
    const char* File;
};

class LoadedCurveFile : public CurveFilesDialogTest, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(LoadedCurveFile, ReplacesTheCurvesAndTheGraphBarsAndPreviewFollowAtOnce)
{
    TCurveSet Written = Lifted();
    if (QString::fromLatin1(GetParam().File).endsWith(QLatin1String(".acv"))) {
        // The writer refuses a free-hand channel for this format, so Blue has to turn smooth
        // before the file is written.
        Written.Kind[ccBlue] = ckSmooth; // .acv holds curves through points only
        ResetChannel(Written, ccBlue);
    }
    WriteCurveFile(Written, Path(QString::fromLatin1(GetParam().File)));
    // The expected set is read back from the file instead of taken from Written, so the dialog is
    // measured against what the format actually delivers.
    const TCurveSet Expected = ReadCurveFile(Path(QString::fromLatin1(GetParam().File)));
    RunCurvesDialog([&] {
        Load(QString::fromLatin1(GetParam().File));
        EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
        EXPECT_TRUE(SameCurveSet(Curves(), Expected));
        ExpectShown(Expected);
        Dialog->btbtnOK->click();
    });
    // The original picture is made anew here, because OK has already put the corrected pixels into
    // DocumentBitmap.
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, *CorrectedPicture(*SamplePicture(80, 50), Expected)),
              std::string());
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadedCurveFile,
                         ::testing::Values(TLoadCase{"Json", "lift.json"}, TLoadCase{"Acv", "lift.acv"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(CurveFilesDialogTest, LoadedFreeHandChannelShowsTheFreeKind)
{
    TCurveSet S = Lifted();
    // Value is the channel a showing starts on, so its kind is the one the buttons must show after
    // the load. Its table still holds the curve calculated by Lifted.
    S.Kind[ccValue] = ckFree;
    WriteCurveFile(S, Path(QStringLiteral("free.json")));
    ShowDialog();
    Load(QStringLiteral("free.json"));
    EXPECT_TRUE(Dialog->spdbtnFreeCurve->isChecked());
    EXPECT_EQ(Dialog->Session.CurvesTool->CurveKind, ckFree);
}

// File also gives the format by its extension, and Fault is a part of the expected message, not
// the whole of it. Bytes stays empty for the cases that do not write an ordinary file.
struct TBadFileCase {
    const char* Name;
    const char* File;
    QByteArray Bytes;
    const char* Fault;
};

// The .acv rows pass their length explicitly. Their literals begin with a zero byte, and without a
// length QByteArray would stop there and be empty.
const TBadFileCase BadFileCases[] = {
    {"TruncatedJson", "t.json", "{\"format\": \"velk-curves\", \"vers", "not a JSON file"},
    {"NotJson", "n.json", "value: 0 0 255 255", "not a JSON file"},
    {"MissingChannel", "m.json", R"({"format": "velk-curves", "version": 1, "channels": {}})",
     "the channel \"value\" is missing"},
    {"WrongMagicAcv", "w.acv", QByteArray("\0\3\0\1\0\2\0\0\0\0\0\xff\0\xff", 14), "not a .acv curves file"},
    {"TruncatedAcv", "t.acv", QByteArray("\0\1\0\1\0\2\0\0", 8), "truncated inside curve 1 (composite)"},
    {"MissingFile", "missing.json", QByteArray(), "Cannot load curves from"},
    // Read, it would wait for a writer on the user-interface thread.
    {"Fifo", "pipe.json", QByteArray(), "not a regular file (a FIFO)"},
};

class BadCurveFile : public CurveFilesDialogTest, public ::testing::WithParamInterface<TBadFileCase> {};

TEST_P(BadCurveFile, SaysWhichFileAndWhyAndChangesNothing)
{
    const TBadFileCase& C = GetParam();
    if (std::strcmp(C.Name, "Fifo") == 0) {
        // mkfifo takes a byte path, hence encodeName, and returns 0 on success. Mode 0600 lets
        // only the owner read and write the pipe.
        ASSERT_EQ(mkfifo(QFile::encodeName(Path(QString::fromLatin1(C.File))).constData(), 0600), 0);
    } else if (std::strcmp(C.Name, "MissingFile") != 0) {
        WriteFile(QString::fromLatin1(C.File), C.Bytes);
    }
    ShowDialog();
    // The curves must differ from the reset state, or a failed load that reset them would go
    // unnoticed.
    EditCurves();
    const TCurveSet Before = Curves();
    TBitmap32 Preview;
    // The pixels are copied because PreviewBitmap is the live bitmap that a wrong load would
    // redraw.
    Preview.Assign(*Main->PreviewBitmap);
    Load(QString::fromLatin1(C.File));
    // The size is asserted because the lines below read Failures[0], which does not exist in an
    // empty list.
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures[0].contains(Path(QString::fromLatin1(C.File)))) << Failures[0].toStdString();
    EXPECT_TRUE(Failures[0].contains(QString::fromUtf8(C.Fault))) << Failures[0].toStdString();
    EXPECT_TRUE(SameCurveSet(Curves(), Before));
    EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, Preview), std::string());
}

INSTANTIATE_TEST_SUITE_P(Files, BadCurveFile, ::testing::ValuesIn(BadFileCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(CurveFilesDialogTest, SavedCurvesLoadIntoTheNextShowing)
{
    // Declared outside both showings, since the first fills it and the second compares with it.
    TCurveSet Edited{};
    RunCurvesDialog([&] {
        EditCurves();
        Edited = Curves();
        // Neither an extension nor a filter is given, and the file is expected as mine.json, so
        // JSON is the default format.
        Save(QStringLiteral("mine"));
        // Cancel drops the edit from the document but must leave the saved file in place.
        Dialog->btbtnCancel->click();
    });
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("mine.json"))));
    RunCurvesDialog([&] {
        EXPECT_FALSE(SameCurveSet(Curves(), Edited)) << "a showing starts reset";
        Load(QStringLiteral("mine.json"));
        EXPECT_TRUE(SameCurveSet(Curves(), Edited));
        Dialog->btbtnOK->click();
    });
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
}

// Pointer edits leave the Value channel's slots out of x order: a point
// dragged onto the x of a taken slot keeps its own, then a press takes the
// free slot of its own x below it. The file saved of that loads back into the dialog as it
// was, and apply gives the pixels OK gave.
TEST_F(CurveFilesDialogTest, CurvesSavedAfterPointerEditsLoadBackAndApplyGivesTheSamePixels)
{
    const auto Source = SamplePicture(80, 50);
    const QString Input = Path(QStringLiteral("photo.bmp"));
    // The same picture is written to disk so that the apply run at the end starts from the pixels
    // the dialog had.
    SavePicture(*Source, Input);
    TCurveSet Edited{};
    RunCurvesDialog([&] {
        TPointer Pointer(Dialog->img32Graph);
        const int Size = Dialog->img32Graph->width();
        const auto At = [&](int Unit) { // the first pixel of the unit
            int P = 0;
            while (CurveUnit(P, Size) < Unit)
                ++P;
            return P;
        };
        const auto Click = [&](int X, int Y) {
            Pointer.Press(At(X), At(Y));
            Pointer.Release(At(X), At(Y));
        };
        Click(60, 100);  // a point in slot 4
        Click(150, 120); // and one in slot 9
        // The press lands on the point made by the first click, so it picks that point up instead
        // of adding one.
        Pointer.Press(At(60), At(100));
        Pointer.Move(At(140), At(90)); // its own slot 9 is taken: it stays in slot 4
        Pointer.Release(At(140), At(90));
        Click(100, 60); // slot 6, free: a new point left of slot 4's
        Edited = Curves();
        EXPECT_GT(Edited.Points[ccValue][4].X, Edited.Points[ccValue][6].X) << "slots out of x order";
        // The order check above does not prove that slot 6 holds a point, so that is checked
        // separately.
        EXPECT_NE(Edited.Points[ccValue][6].X, EmptySlot);
        Save(QStringLiteral("edited.json"));
        // Without this reset the curves would already equal Edited, and the comparison after the
        // load would prove nothing.
        Dialog->btnCurvesResetAllChannels->click();
        Load(QStringLiteral("edited.json"));
        EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
        EXPECT_TRUE(SameCurveSet(Curves(), Edited));
        ExpectShown(Edited);
        Dialog->btbtnOK->click();
    });
    const auto Expected = CorrectedPicture(*Source, Edited);
    // Asserted, because the document serves below as the reference for the apply run.
    ASSERT_EQ(BitmapDifference(*Main->DocumentBitmap, *Expected), std::string());

    const velk_testing::TRun Run = velk_testing::Apply(
        {Path(QStringLiteral("edited.json")), Input, QStringLiteral("-o"), Path(QStringLiteral("out.png"))});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // PNG is lossless, so the pixels can be compared exactly.
    EXPECT_EQ(BitmapDifference(*LoadPicture(Path(QStringLiteral("out.png"))), *Main->DocumentBitmap), std::string());
}

TEST_F(CurveFilesDialogTest, SaveFilterChoosesTheFormatOfANameWithoutExtension)
{
    ShowDialog();
    Save(QStringLiteral("curves"), QStringLiteral("Photo curves (*.acv)"));
    // The order counts as well, with JSON offered first.
    EXPECT_EQ(OfferedFilters, (QStringList{QStringLiteral("Curve files (*.json)"), QStringLiteral("Photo curves (*.acv)")}));
    QFile F(Path(QStringLiteral("curves.acv")));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // Comparing with the encoder's bytes shows that the content is .acv, not just the file name.
    EXPECT_EQ(F.readAll(), CurveAcv(Curves()));
}

TEST_F(CurveFilesDialogTest, FreeHandCurvesCannotBeSavedAsAcvAndNothingIsWritten)
{
    ShowDialog();
    // The click changes the kind and no curve is drawn, so the kind alone is enough for the
    // refusal.
    Dialog->spdbtnFreeCurve->click();
    Save(QStringLiteral("free.acv"));
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures[0].contains(Path(QStringLiteral("free.acv")))) << Failures[0].toStdString();
    EXPECT_TRUE(Failures[0].contains(QStringLiteral("free-hand"))) << Failures[0].toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("free.acv"))));
}

TEST_F(CurveFilesDialogTest, CtrlOAndCtrlSWorkWhileTheDialogHasTheFocus)
{
    ShowDialog();
    Dialog->activateWindow();
    // Shortcuts depend on the active window, so the keys are sent only once the dialog has become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
    NextChoice.clear(); // cancelled dialogs
    QTest::keyClick(Dialog, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(Dialog, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(LoadRuns, 1);
    EXPECT_EQ(SaveRuns, 1);
    EXPECT_EQ(PictureSaveRuns, 0) << "the main window's Ctrl+S fired inside the dialog";
}

TEST_F(CurveFilesDialogTest, ButtonsAreInTheStripWithTheirCaptions)
{
    EXPECT_EQ(Dialog->btnLoadCurves->text(), QStringLiteral("Load Curves..."));
    EXPECT_EQ(Dialog->btnSaveCurves->text(), QStringLiteral("Save Curves..."));
    EXPECT_EQ(Dialog->btnLoadCurves->parentWidget(), Dialog->pnlBottomStrip);
    EXPECT_EQ(Dialog->btnSaveCurves->parentWidget(), Dialog->pnlBottomStrip);
    EXPECT_TRUE(Dialog->btnLoadCurves->toolTip().contains(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(Dialog->btnSaveCurves->toolTip().contains(QStringLiteral("Ctrl+S")));
}

} // namespace
} // namespace velk::test
