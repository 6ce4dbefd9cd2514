// A 16-bit picture as a document of the main window: opened through the
// window with its 16-bit pixels kept beside the 8-bit reduction the viewer
// and the dialog work on, corrected at 16 bits by OK, saved at 16 bits and
// read back (PNG by libpng itself) with exactly ApplyDeepLut's result.
#include "ui_fixture.h"

#include "imaging/DeepLut.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/QtFiles.h"

#include <QLabel>


namespace velk::test {
namespace {

using velk_testing::DeepDifference;
using velk_testing::TSixteenBitPng;

// Opens 16-bit pictures in the window and compares what it holds with results worked out beside
// it. OpenDeep leaves the source pixels in Original, and EditAndAccept returns the curves that OK
// accepted. The tests turn those curves into a table with BuildDeepLut, apply it to their own copy
// of the pixels and expect the same in DeepDocument. The 8-bit document and the viewer must then
// equal the reduction of that result, whichever correction, undo or redo led there.
class DeepDocumentTest : public TShownWindowFixture {
protected:
    void SetUp() override
    {
        TShownWindowFixture::SetUp();
        // Answers the question about unsaved changes at once, so that opening a picture over a
        // corrected one doesn't wait for a user.
        Main->SaveChangesQuestion.Run = [](QWidget*, const QString&) { return TSaveChangesQuestion::Discard; };
    }

    // Writes File as a 16-bit picture named Name (PNG as given, TIFF through
    // the saver) and opens it through the window.
    void OpenDeep(const TSixteenBitPng& File, const QString& Name)
    {
        // Taken from the generated sample and not from the loader, so that a loading error can't
        // appear on both sides of a comparison.
        Original = velk_testing::PixelsOf(File);
        const QString Path = Folder.filePath(Name);
        if (Name.endsWith(".png")) {
            ASSERT_TRUE(velk_testing::WriteWholeFile(Path, velk_testing::SixteenBitPngFile(File)));
        } else {
            SaveDeepPicture(Original, Path);
        }
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(Main->OpenPicture(Path)) << Failures.join('\n').toStdString();
    }

    // "Curves...", a drag on the graph, OK; the curve set accepted.
    TCurveSet EditAndAccept()
    {
        TCurveSet Accepted;
        RunCurvesDialog([&] {
            EditCurves();
            // Read while the dialog still shows the edit, before the click on OK ends the showing.
            Accepted = Curves();
            Dialog->btbtnOK->click();
        });
        return Accepted;
    }

    TBitmap64 Original;
};

struct TDeepCase {
    const char* Name;
    int ColorType;
    bool Transparent;
    // The ending picks the route: ".png" is written from the sample and read back through
    // ReadPngFile, while any other name goes through SaveDeepPicture and LoadPictureWithDepth.
    const char* File;
};

class DeepRoundTrip : public DeepDocumentTest, public ::testing::WithParamInterface<TDeepCase> {};

TEST_P(DeepRoundTrip, OkCorrectsTheSixteenBitPixelsAndTheSaveKeepsThem)
{
    OpenDeep(velk_testing::DeepSample(GetParam().ColorType, GetParam().Transparent, 23, 13),
             QString::fromLatin1(GetParam().File));
    ASSERT_TRUE(Main->DeepDocument);
    EXPECT_EQ(DeepDifference(*Main->DeepDocument, Original), "");
    EXPECT_TRUE(Main->lblStatus->text().contains("   16-bit   ")) << Main->lblStatus->text().toStdString();
    TBitmap32 Reduced;
    ReduceToBitmap32(Original, Reduced);
    EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *Main->DocumentBitmap)) << "the viewer works on the reduction";

    const TCurveSet Accepted = EditAndAccept();
    // The expected pixels are made from Original at 16 bits, outside the window. Had OK corrected
    // the 8-bit reduction and widened it again, the lost low bits could show up as a difference.
    TDeepLut Lut;
    BuildDeepLut(Lut, Accepted);
    TBitmap64 Expected;
    ApplyDeepLut(Lut, Original, Expected);
    ASSERT_NE(DeepDifference(Expected, Original), "") << "the edit changed nothing";
    EXPECT_EQ(DeepDifference(*Main->DeepDocument, Expected), "");
    ReduceToBitmap32(Expected, Reduced);
    EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *Main->DocumentBitmap)) << "the document is the result's reduction";
    EXPECT_TRUE(velk_testing::SameBitmap(Reduced, Main->img32Viewer->Bitmap()));
    EXPECT_TRUE(Main->HasUnsavedCorrection());
    EXPECT_TRUE(Main->PictureHistory().CanUndo());

    const bool Png = QString::fromLatin1(GetParam().File).endsWith(".png");
    // Saved in the format it was opened from, so "rgb.tif" leads to "saved.tif".
    const QString Saved = Folder.filePath(Png ? "saved.png" : "saved.tif");
    ASSERT_TRUE(Main->SaveDocument(Saved)) << Failures.join('\n').toStdString();
    EXPECT_FALSE(Main->HasUnsavedCorrection());
    if (Png) {
        TSixteenBitPng Read;
        // Starts at a value that no check accepts, so the 16 has to come from the file.
        int Depth = 0;
        ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(Saved), Read, Depth));
        EXPECT_EQ(Depth, 16);
        EXPECT_EQ(DeepDifference(velk_testing::PixelsOf(Read), Expected), "");
    } else {
        // The TIFF comes back through the program's own loader, so this branch tests the saver and
        // the loader as a pair.
        const TLoadedPicture Read = LoadPictureWithDepth(Saved);
        ASSERT_TRUE(Read.Deep);
        EXPECT_EQ(DeepDifference(*Read.Deep, Expected), "");
    }
}

// Name becomes the end of the test's name, where gtest accepts only letters, digits and
// underscores and wants no duplicates; hence "GreyAlpha" beside the file "grey-alpha.png".
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, DeepRoundTrip,
    ::testing::Values(TDeepCase{"Grey", PNG_COLOR_TYPE_GRAY, false, "grey.png"},
                      TDeepCase{"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, false, "grey-alpha.png"},
                      TDeepCase{"Rgb", PNG_COLOR_TYPE_RGB, false, "rgb.png"},
                      TDeepCase{"Rgba", PNG_COLOR_TYPE_RGB_ALPHA, false, "rgba.png"},
                      TDeepCase{"RgbTrns", PNG_COLOR_TYPE_RGB, true, "rgb-trns.png"},
                      TDeepCase{"TiffRgb", PNG_COLOR_TYPE_RGB, false, "rgb.tif"},
                      TDeepCase{"TiffRgba", PNG_COLOR_TYPE_RGB_ALPHA, false, "rgba.tif"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Undo after OK on a 16-bit document gives back the 16-bit pixels and the
// 8-bit document byte for byte, through two corrections whose tables the
// history composes; redo gives the corrected ones; a save after undo writes
// the original 16-bit pixels.
TEST_F(DeepDocumentTest, UndoAndRedoOfOkOnASixteenBitDocumentGiveBackItsPixelsExactly)
{
    OpenDeep(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB_ALPHA, false, 23, 13), "rgba.png");
    // Deep[N] holds the pixels expected after N accepted corrections, and ExpectState takes the
    // same N. Each step starts from the one before: the first makes Deep[1] from Deep[0], the
    // second Deep[2] from Deep[1].
    std::vector<TBitmap64> Deep(1);
    Deep[0].Assign(Original);
    for (int Step = 0; Step < 2; ++Step) {
        TDeepLut Lut;
        BuildDeepLut(Lut, EditAndAccept());
        // The slot is added before ApplyDeepLut gets its references, since growing the vector can
        // move its elements.
        Deep.emplace_back();
        ApplyDeepLut(Lut, Deep[Deep.size() - 2], Deep.back());
        ASSERT_NE(DeepDifference(Deep.back(), Deep[Deep.size() - 2]), "") << "the edit changed nothing";
        ASSERT_EQ(DeepDifference(*Main->DeepDocument, Deep.back()), "");
    }
    // Checks the 16-bit pixels, their reduction in document and viewer, and the status text
    // together, because a step in the history has to move them all. The trace adds When to a
    // failure, which would otherwise name only a line shared by every call.
    const auto ExpectState = [&](std::size_t State, const char* When) {
        SCOPED_TRACE(When);
        ASSERT_TRUE(Main->DeepDocument);
        EXPECT_EQ(DeepDifference(*Main->DeepDocument, Deep[State]), "");
        TBitmap32 Reduced;
        ReduceToBitmap32(Deep[State], Reduced);
        EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *Main->DocumentBitmap));
        EXPECT_TRUE(velk_testing::SameBitmap(Reduced, Main->img32Viewer->Bitmap()));
        EXPECT_TRUE(Main->lblStatus->text().contains("   16-bit   ")) << Main->lblStatus->text().toStdString();
    };
    // Qt matches a window's shortcuts only while that window is active, so the key clicks wait for
    // it.
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    QTest::keyClick(Main, Qt::Key_Z, Qt::ControlModifier);
    ExpectState(1, "one undo");
    QTest::keyClick(Main, Qt::Key_Z, Qt::ControlModifier);
    ExpectState(0, "two undos");
    // Two undos for two corrections use up the history: the first load is not a step that can be
    // undone.
    EXPECT_FALSE(Main->PictureHistory().CanUndo());
    EXPECT_FALSE(Main->HasUnsavedCorrection());
    QTest::keyClick(Main, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ExpectState(1, "one redo");
    // The second redo goes through the button, so that keys and buttons are seen to work on one
    // history.
    Main->btnRedoPicture->click();
    ExpectState(2, "two redos");
    EXPECT_FALSE(Main->PictureHistory().CanRedo());

    // An OK after an undo corrects the state undone to, not the later one.
    Main->btnUndoPicture->click();
    TDeepLut Lut;
    BuildDeepLut(Lut, EditAndAccept());
    // The old Deep[2] belongs to the redo step that the new OK discards. It is replaced by Deep[1]
    // under the new curves, so state 2 now means the new branch.
    Deep.resize(2);
    Deep.emplace_back();
    ApplyDeepLut(Lut, Deep[1], Deep.back());
    ExpectState(2, "OK after an undo");
    EXPECT_FALSE(Main->PictureHistory().CanRedo());

    Main->btnUndoPicture->click();
    Main->btnUndoPicture->click();
    ExpectState(0, "back to the load");
    const QString Saved = Folder.filePath("saved.png");
    ASSERT_TRUE(Main->SaveDocument(Saved)) << Failures.join('\n').toStdString();
    TSixteenBitPng Read;
    int Depth = 0;
    ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(Saved), Read, Depth));
    EXPECT_EQ(Depth, 16);
    EXPECT_EQ(DeepDifference(velk_testing::PixelsOf(Read), Original), "");
    // Saving at state 0 keeps the redo step. State 1 then differs from what was saved, so the
    // correction counts as unsaved again.
    Main->btnRedoPicture->click();
    ExpectState(1, "redo after the save");
    EXPECT_TRUE(Main->HasUnsavedCorrection());
}

// Cancel keeps the 16-bit pixels; an 8-bit picture opened next is an 8-bit
// document again, and undo leads back into the 16-bit one.
TEST_F(DeepDocumentTest, CancelKeepsTheSixteenBitsAndAnEightBitPictureDropsThem)
{
    OpenDeep(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false), "rgb.png");
    RunCurvesDialog([&] {
        EditCurves();
        Dialog->btbtnCancel->click();
    });
    ASSERT_TRUE(Main->DeepDocument);
    EXPECT_EQ(DeepDifference(*Main->DeepDocument, Original), "");
    EXPECT_FALSE(Main->HasUnsavedCorrection());

    const QString Eight = Folder.filePath("eight.bmp");
    SavePicture(*SamplePicture(8, 6), Eight);
    ASSERT_TRUE(Main->OpenPicture(Eight));
    EXPECT_FALSE(Main->DeepDocument);
    EXPECT_TRUE(Main->lblStatus->text().contains("   8-bit   ")) << Main->lblStatus->text().toStdString();
    // Opening the BMP is itself a step in the history, so a single undo returns to the 16-bit
    // picture.
    Main->UndoPicture();
    ASSERT_TRUE(Main->DeepDocument);
    EXPECT_EQ(DeepDifference(*Main->DeepDocument, Original), "");
}

// Undo and redo cross between an 8-bit picture and a 16-bit one opened after
// it, OK kept on each: every state comes back at its own depth, byte for
// byte, and a save after an undo writes the depth of the state undone to.
TEST_F(DeepDocumentTest, UndoAndRedoCrossBetweenAnEightBitAndASixteenBitDocument)
{
    const QString EightPath = Folder.filePath("eight.bmp");
    // The same 23 x 13 as the 16-bit picture below, so that a mix-up can't be noticed by size and
    // has to show in pixels, file name or depth.
    SavePicture(*SamplePicture(23, 13), EightPath);
    ASSERT_TRUE(Main->OpenPicture(EightPath));
    std::vector<TBitmap32> Eight(2);
    // Copied out of the window, because later steps change DocumentBitmap. The 16-bit states below
    // are computed from Original instead.
    Eight[0].Assign(*Main->DocumentBitmap);
    EditAndAccept();
    ASSERT_FALSE(Main->DeepDocument);
    Eight[1].Assign(*Main->DocumentBitmap);
    ASSERT_NE(BitmapDifference(Eight[1], Eight[0]), "") << "the edit changed nothing";

    OpenDeep(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false, 23, 13), "rgb.png");
    std::vector<TBitmap64> Sixteen(2);
    Sixteen[0].Assign(Original);
    TDeepLut Lut;
    BuildDeepLut(Lut, EditAndAccept());
    ApplyDeepLut(Lut, Sixteen[0], Sixteen[1]);
    ASSERT_NE(DeepDifference(Sixteen[1], Sixteen[0]), "") << "the edit changed nothing";

    const auto Status = [&] { return Main->lblStatus->text().toStdString(); };
    const auto ExpectEight = [&](std::size_t State, const char* When) {
        SCOPED_TRACE(When);
        EXPECT_FALSE(Main->DeepDocument);
        EXPECT_TRUE(velk_testing::SameBitmap(Eight[State], *Main->DocumentBitmap));
        EXPECT_TRUE(velk_testing::SameBitmap(Eight[State], Main->img32Viewer->Bitmap()));
        // The file name belongs to the state too: undoing the load of "rgb.png" must bring back
        // the name of the BMP.
        EXPECT_EQ(Main->DocumentFileName, EightPath);
        EXPECT_NE(Status().find("   8-bit   "), std::string::npos) << Status();
    };
    const auto ExpectSixteen = [&](std::size_t State, const char* When) {
        SCOPED_TRACE(When);
        ASSERT_TRUE(Main->DeepDocument);
        EXPECT_EQ(DeepDifference(*Main->DeepDocument, Sixteen[State]), "");
        TBitmap32 Reduced;
        ReduceToBitmap32(Sixteen[State], Reduced);
        EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *Main->DocumentBitmap));
        EXPECT_TRUE(velk_testing::SameBitmap(Reduced, Main->img32Viewer->Bitmap()));
        EXPECT_EQ(Main->DocumentFileName, Folder.filePath("rgb.png"));
        EXPECT_NE(Status().find("   16-bit   "), std::string::npos) << Status();
    };
    // The history runs Eight[0], Eight[1], Sixteen[0], Sixteen[1], and the window stands at the
    // last. Three undos lead back to the first, with the change of depth at the second.
    Main->btnUndoPicture->click();
    ExpectSixteen(0, "undo of the 16-bit OK");
    Main->btnUndoPicture->click();
    ExpectEight(1, "undo of the 16-bit load");
    Main->btnUndoPicture->click();
    ExpectEight(0, "undo of the 8-bit OK");
    EXPECT_FALSE(Main->PictureHistory().CanUndo());
    Main->btnRedoPicture->click();
    ExpectEight(1, "redo of the 8-bit OK");

    // PNG can hold either depth, so the 8 expected below follows from the state undone to and not
    // from the file format.
    const QString SavedEight = Folder.filePath("saved-eight.png");
    ASSERT_TRUE(Main->SaveDocument(SavedEight)) << Failures.join('\n').toStdString();
    TSixteenBitPng Read;
    int Depth = 0;
    ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(SavedEight), Read, Depth));
    EXPECT_EQ(Depth, 8);
    const TLoadedPicture Loaded = LoadPictureWithDepth(SavedEight);
    ASSERT_TRUE(Loaded.Picture);
    EXPECT_EQ(BitmapDifference(*Loaded.Picture, Eight[1]), "");

    // The save in between must not cut off the redo steps: from Eight[1] two redos still reach
    // Sixteen[0] and Sixteen[1].
    Main->btnRedoPicture->click();
    ExpectSixteen(0, "redo of the 16-bit load");
    Main->btnRedoPicture->click();
    ExpectSixteen(1, "redo of the 16-bit OK");
    EXPECT_FALSE(Main->PictureHistory().CanRedo());
    const QString SavedSixteen = Folder.filePath("saved-sixteen.png");
    ASSERT_TRUE(Main->SaveDocument(SavedSixteen)) << Failures.join('\n').toStdString();
    ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(SavedSixteen), Read, Depth));
    EXPECT_EQ(Depth, 16);
    EXPECT_EQ(DeepDifference(velk_testing::PixelsOf(Read), Sixteen[1]), "");
}

} // namespace
} // namespace velk::test
