// A photo in the program: opened upright for every EXIF orientation (the
// document, the view and the open dialog's thumbnail), saved upright with
// orientation 1 and its metadata kept; the save dialog's "Keep metadata"
// box, on by default and remembered, writing none when off; damaged
// metadata shown in one note while the picture loads and saves.
#include "ui_fixture.h"

#include "io/PictureLoader.h"
#include "tests/support/PhotoMetadata.h"
#include "tests/support/QtFiles.h"
#include "ui/PicturePreview.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSettings>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace velk::test {
namespace {

using namespace velk_testing;

// Drives the main window with files in a temporary folder: tests write a source picture, open it
// through the button, save it, and read the result back with the loader and Exiv2 to compare
// pixels and metadata.
class KeptMetadataWindowTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        ASSERT_TRUE(Folder.isValid());
        // Replaces the open dialog, so a click on the open button gets whatever path NextOpen
        // holds at that moment.
        Main->OpenPictureDialog.Run = [this](QWidget*) { return NextOpen; };
        // The setting outlives a test; a value left by an earlier one would hide the default state
        // of the box.
        QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves")).remove(QStringLiteral("Save/KeepMetadata"));
    }

    QString Path(const QString& Name) const { return Folder.filePath(Name); }

    QString Written(const QString& Name, const QByteArray& Bytes)
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(WriteWholeFile(Path(Name), Bytes));
        return Path(Name);
    }

    // Opens FileName through "Open Bitmap...", as a user would.
    void Open(const QString& FileName)
    {
        // Must be set before the click, which runs the button's handler before it returns.
        NextOpen = FileName;
        Main->btnOpenBitmap->click();
        ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    }

    // Opens a photo of PhotoFile: its made-up profile (byte-varied, no tags)
    // is one the viewer cannot convert from, and it says so once.
    void OpenPhoto(const QString& FileName)
    {
        NextOpen = FileName;
        Main->btnOpenBitmap->click();
        ASSERT_EQ(Failures.size(), 1) << Failures.join('\n').toStdString();
        EXPECT_TRUE(Failures.front().endsWith(QLatin1String("colour profile cannot be used: it is shown unconverted")))
            << Failures.front().toStdString();
        // The expected message is removed, since Open and SaveThroughTheDialog require an empty
        // list.
        Failures.clear();
    }

    // Saves through "Save Bitmap As..." and the real file dialog: the box as
    // it shows comes back in BoxShown; it is set to Keep, Name typed and the
    // dialog accepted.
    void SaveThroughTheDialog(const QString& Name, bool Keep, bool* BoxShown = nullptr)
    {
        bool Driven = false;
        // The click on the save button does not return until the dialog closes, so the dialog is
        // operated from a timer that fires inside its event loop. The lambda captures locals by
        // reference, which is sound because this function is still waiting in that click.
        QTimer Poll;
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Dialog = Main->findChild<QFileDialog*>(QStringLiteral("dlgSavePicture"));
            // Not open yet: the timer tries again 10 ms later.
            if (!Dialog || !Dialog->isVisible())
                return;
            // Stopped first, because the clicks below may process events and would otherwise let
            // the timer enter this code again.
            Poll.stop();
            // A failed assertion below must not leave the dialog open.
            struct TClose {
                QFileDialog* Dialog;
                // Does nothing after a successful save, when the dialog is already hidden. After
                // an early return it rejects the dialog, so the waiting click can finish.
                ~TClose() { if (Dialog->isVisible()) Dialog->reject(); }
            } Close{Dialog};
            auto* Box = Dialog->findChild<QCheckBox*>(QStringLiteral("chkKeepMetadata"));
            ASSERT_NE(Box, nullptr);
            EXPECT_TRUE(Box->isVisible());
            EXPECT_EQ(Box->text(), QStringLiteral("Keep metadata"));
            // Read before the box is touched, so the caller sees the state the program chose.
            if (BoxShown)
                *BoxShown = Box->isChecked();
            if (Box->isChecked() != Keep)
                QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2));
            EXPECT_EQ(Box->isChecked(), Keep);
            auto* NameBox = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(NameBox, nullptr);
            NameBox->setText(Path(Name)); // typed, the completer's popup would take the click
            Dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            // Reached only when no fatal assertion ended the lambda early; the check after the
            // click relies on that.
            Driven = true;
        });
        Poll.start();
        Main->btnSaveBitmap->click();
        ASSERT_TRUE(Driven);
        ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    }

    QTemporaryDir Folder;
    QString NextOpen;
};

TEST_F(KeptMetadataWindowTest, EveryOrientationOpensUprightAndSavesUprightWithOrientationOne)
{
    // Unequal sides expose a missing quarter turn: orientations 5 to 8 must turn 7 x 3 into 3 x 7.
    const QByteArray Stored = Encoded("jpeg", 7, 3);
    // JPEG is lossy, so the expected pixels derive from the decoded file and not from what was
    // encoded.
    const auto StoredPixels = LoadPicture(Written(QStringLiteral("stored.jpg"), Stored));
    for (int Orientation = 1; Orientation <= 8; ++Orientation) {
        SCOPED_TRACE(Orientation);
        const auto Expected = UprightOf(*StoredPixels, Orientation);
        const QString Name = QStringLiteral("o%1").arg(Orientation);
        const QString In = Written(Name + QStringLiteral(".jpg"), WithOrientation(Stored, Orientation));

        const TThumbnail Thumbnail = ReadThumbnail(In, TPicturePreviewPane::ThumbnailSide);
        EXPECT_EQ(ShownDifference(Thumbnail.Image.convertToFormat(QImage::Format_ARGB32), *Expected), "");
        EXPECT_EQ(Thumbnail.PictureSize, QSize(Expected->Width(), Expected->Height()));

        Open(In);
        EXPECT_TRUE(SameBitmap(*Expected, *Main->DocumentBitmap));
        EXPECT_TRUE(SameBitmap(*Expected, Main->img32Viewer->Bitmap()));
        EXPECT_FALSE(Main->lblMetadataNote->isVisible());

        // PNG is lossless, which allows an exact comparison of the saved pixels.
        const QString Out = Path(Name + QStringLiteral(".png"));
        ASSERT_TRUE(Main->SaveDocument(Out));
        EXPECT_TRUE(SameBitmap(*Expected, *LoadPicture(Out)));
        const TRead Kept = ReadWithExiv(FileBytes(Out));
        const auto Tag = Kept.Exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        ASSERT_NE(Tag, Kept.Exif.end());
        // The saved pixels are already upright; keeping a tag such as 6 would make other programs
        // turn them again.
        EXPECT_EQ(Tag->toLong(), 1);
    }
}

TEST_F(KeptMetadataWindowTest, TheDocumentAfterOkKeepsTheMetadataOfItsFile)
{
    const QByteArray Source = PhotoFile("jpeg", 6, 4);
    OpenPhoto(Written(QStringLiteral("photo.jpg"), Source));
    // Accepting the curves dialog changes the document's picture, and the metadata of the opened
    // file has to stay with it.
    RunCurvesDialog([&] {
        EditCurves();
        Dialog->btbtnOK->click();
    });
    ASSERT_TRUE(Main->HasUnsavedCorrection());
    SaveThroughTheDialog(QStringLiteral("kept.jpg"), true);
    // The photo is stored 6 x 4 but opens turned, hence the upright size of 4 x 6 here.
    ExpectKeptBlocks(ReadWithExiv(Source), ReadWithExiv(FileBytes(Path(QStringLiteral("kept.jpg")))), 4, 6, true);
    EXPECT_FALSE(Main->lblMetadataNote->isVisible());
}

TEST_F(KeptMetadataWindowTest, AnUndoToThePictureOfAnotherFileBringsThatFilesMetadataBack)
{
    const QByteArray Source = PhotoFile("jpeg", 6, 4);
    OpenPhoto(Written(QStringLiteral("photo.jpg"), Source));
    Open(Written(QStringLiteral("plain.jpg"), Encoded("jpeg", 5, 5)));
    Main->UndoPicture();
    // Width 4 identifies the photo; the plain picture is 5 wide.
    ASSERT_EQ(Main->DocumentBitmap->Width(), 4);
    ASSERT_TRUE(Main->SaveDocument(Path(QStringLiteral("back.jpg"))));
    ExpectKeptBlocks(ReadWithExiv(Source), ReadWithExiv(FileBytes(Path(QStringLiteral("back.jpg")))), 4, 6, true);
    // Redo must switch the metadata along with the picture: the plain file has no EXIF, so none of
    // the photo's may remain.
    Main->RedoPicture();
    ASSERT_TRUE(Main->SaveDocument(Path(QStringLiteral("plain-again.jpg"))));
    EXPECT_TRUE(ReadWithExiv(FileBytes(Path(QStringLiteral("plain-again.jpg")))).Exif.empty());
}

TEST_F(KeptMetadataWindowTest, TheKeepMetadataBoxIsOnByDefaultAndOffWritesNoneAndIsRemembered)
{
    OpenPhoto(Written(QStringLiteral("photo.jpg"), PhotoFile("jpeg", 6, 4)));
    bool Shown = false;
    SaveThroughTheDialog(QStringLiteral("bare.png"), false, &Shown);
    EXPECT_TRUE(Shown) << "on by default";
    const TRead Bare = ReadWithExiv(FileBytes(Path(QStringLiteral("bare.png"))));
    EXPECT_TRUE(Bare.Exif.empty());
    EXPECT_TRUE(Bare.Xmp.empty());
    EXPECT_TRUE(Bare.Iptc.empty());
    EXPECT_TRUE(Bare.Icc.isEmpty());
    // Without an orientation tag, only turned pixels show the photo correctly, so the width must
    // be 4 and not the stored 6.
    EXPECT_EQ(LoadPicture(Path(QStringLiteral("bare.png")))->Width(), 4) << "saved upright all the same";

    // The box is expected unticked from the previous save and is then ticked again. The profile
    // found in this file shows that saving without metadata did not remove it from the document.
    SaveThroughTheDialog(QStringLiteral("again.png"), true, &Shown);
    EXPECT_FALSE(Shown) << "the box comes back as it was left";
    EXPECT_TRUE(SameBytes(PhotoIcc, ReadWithExiv(FileBytes(Path(QStringLiteral("again.png")))).Icc));
}

TEST_F(KeptMetadataWindowTest, DamagedMetadataIsOneNoteAndThePictureLoadsAndSaves)
{
    // Open also requires an empty failure list, so the damage must not be reported as a failed
    // load.
    Open(QStringLiteral(VELK_TESTDATA_DIR "/metadata/exif-out-of-range.jpg"));
    ASSERT_FALSE(Main->DocumentBitmap->Empty());
    // A child of a hidden window never counts as visible, so the window is shown before the note
    // is checked.
    Main->show();
    EXPECT_TRUE(Main->lblMetadataNote->isVisible());
    // Reading the file directly yields the warning the note must quote after the file's name.
    const QStringList Warnings = ReadPictureMetadata(QStringLiteral(VELK_TESTDATA_DIR "/metadata/exif-out-of-range.jpg")).Warnings;
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings.front().startsWith(QLatin1String("damaged metadata in the file was skipped")));
    EXPECT_EQ(Main->lblMetadataNote->text(), QStringLiteral("Metadata of \"exif-out-of-range.jpg\": ") + Warnings.front());

    ASSERT_TRUE(Main->SaveDocument(Path(QStringLiteral("saved.jpg"))));
    EXPECT_FALSE(Main->lblMetadataNote->isVisible()) << "the save left nothing out";
    EXPECT_EQ(LoadPicture(Path(QStringLiteral("saved.jpg")))->Width(), Main->DocumentBitmap->Width());
}

} // namespace
} // namespace velk::test
