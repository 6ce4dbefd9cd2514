// "Save Bitmap As..." in the main window: its place, state and keys, the
// format chosen by filter or extension, the saved file opening again with
// the same pixels, and a failed save reported with the file and the cause.
#include "ui_fixture.h"

#include "ui/Panel.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace velk::test {
namespace {

// Drives the main window's save and open commands with both file dialogs replaced by hooks that
// answer from the fixture's members. A test usually loads a picture with OpenSample, sets the next
// answer and clicks through SaveAs, then looks at Failures, the run counters or the written file.
// OpenSample must come before a save that should succeed, since the save button is disabled until
// a picture is loaded. An empty file name from a hook stands for a cancelled dialog.
class SavePictureTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        ASSERT_TRUE(Folder.isValid());
        // Selected is overwritten only when a test names a filter. Otherwise the window's own
        // preselection stands, which is what the default filter case checks.
        Main->SavePictureDialog.Run = [this](QWidget*, const QStringList& Filters, QString& Selected) {
            ++SaveDialogRuns;
            OfferedFilters = Filters;
            if (!NextFilter.isEmpty())
                Selected = NextFilter;
            return NextChoice;
        };
        Main->OpenPictureDialog.Run = [this](QWidget*) {
            ++OpenDialogRuns;
            return NextOpen;
        };
    }

    // Opens Picture through "Open Bitmap...", as a user would.
    void OpenSample(const TBitmap32& Picture)
    {
        // The count is compared, instead of expecting an empty list, so that a failure an earlier
        // step of the same test may have reported does not count against this one.
        const qsizetype FailuresBefore = Failures.size();
        Main->DocumentBitmap->Assign(Picture);
        // Saving directly bypasses the save dialog, so SaveDialogRuns still counts only the saves
        // a test asks for.
        ASSERT_TRUE(Main->SaveDocument(Folder.filePath(QStringLiteral("sample.bmp"))));
        // Empties the document, so that the picture present afterwards can only have come from the
        // file.
        Main->DocumentBitmap->SetSize(0, 0);
        NextOpen = Folder.filePath(QStringLiteral("sample.bmp"));
        Main->btnOpenBitmap->click();
        // An ASSERT in a helper ends the helper alone; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(Failures.size(), FailuresBefore) << Failures.join('\n').toStdString();
    }

    void SaveAs(const QString& Name, const QString& Filter = QString())
    {
        // The empty name needs its own branch: filePath would turn it into the folder's path,
        // which is no longer a cancelled dialog.
        NextChoice = Name.isEmpty() ? QString() : Folder.filePath(Name);
        NextFilter = Filter;
        Main->btnSaveBitmap->click();
    }

    void PressKey(Qt::Key Key)
    {
        Main->show();
        Main->activateWindow();
        // Qt delivers shortcuts to the active window only, so the key must not be sent before
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
        QTest::keyClick(Main, Key, Qt::ControlModifier);
    }

    QTemporaryDir Folder;
    QString NextChoice, NextFilter, NextOpen;
    QStringList OfferedFilters;
    int SaveDialogRuns = 0;
    int OpenDialogRuns = 0;
};

TEST_F(SavePictureTest, ButtonSitsRightOfCurvesAndFollowsItInTheTabOrder)
{
    ASSERT_NE(Main->btnSaveBitmap, nullptr);
    EXPECT_EQ(Main->btnSaveBitmap->parentWidget(), Main->Panel1);
    // The buttons are 105 wide with gaps of 15: 16 + 105 + 15 = 136 for Curves, and 136 + 105 + 15
    // = 256 for this one.
    EXPECT_EQ(Main->btnSaveBitmap->geometry(), QRect(256, 8, 105, 25));
    EXPECT_EQ(Main->btnSaveBitmap->text(), QStringLiteral("Save Bitmap As..."));
    EXPECT_EQ(Main->btnVelkCurves->nextInFocusChain(), Main->btnSaveBitmap);
    // The buttons the program had keep their places.
    EXPECT_EQ(Main->btnOpenBitmap->geometry(), QRect(16, 8, 105, 25));
    EXPECT_EQ(Main->btnVelkCurves->geometry(), QRect(136, 8, 105, 25));
}

TEST_F(SavePictureTest, DisabledUntilAPictureIsLoadedAndAfterAFailedFirstLoad)
{
    EXPECT_FALSE(Main->btnSaveBitmap->isEnabled());
    // The file is never created, so this first load must fail and leave the button disabled.
    NextOpen = Folder.filePath(QStringLiteral("missing.bmp"));
    Main->btnOpenBitmap->click();
    EXPECT_FALSE(Main->btnSaveBitmap->isEnabled());
    OpenSample(*SamplePicture());
    EXPECT_TRUE(Main->btnSaveBitmap->isEnabled());
    EXPECT_TRUE(Main->btnVelkCurves->isEnabled());
}

TEST_F(SavePictureTest, CtrlSSavesOnlyOnceAPictureIsLoadedAndCtrlOOpens)
{
    PressKey(Qt::Key_S);
    EXPECT_EQ(SaveDialogRuns, 0);
    // NextOpen is still empty, so the hook returns no file; only the opening of the dialog is
    // checked.
    PressKey(Qt::Key_O);
    EXPECT_EQ(OpenDialogRuns, 1);
    OpenSample(*SamplePicture());
    PressKey(Qt::Key_S);
    EXPECT_EQ(SaveDialogRuns, 1);
}

TEST_F(SavePictureTest, FiltersOfferBmpPngAndJpegFirst)
{
    OpenSample(*SamplePicture());
    // A cancelled save is enough here, since the hook records the filters before it returns.
    SaveAs(QString());
    // More formats may follow these three; the ASSERT also keeps the indexing below within the
    // list.
    ASSERT_GE(OfferedFilters.size(), 3);
    EXPECT_EQ(OfferedFilters[0], QStringLiteral("BMP (*.bmp)"));
    EXPECT_EQ(OfferedFilters[1], QStringLiteral("PNG (*.png)"));
    EXPECT_EQ(OfferedFilters[2], QStringLiteral("JPEG (*.jpg *.jpeg)"));
}

// The picture accepted with OK is what is saved, and a lossless file opens
// again with exactly its pixels (translucent ones included).
class SavedAfterOk : public SavePictureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SavedAfterOk, OpensAgainWithTheSamePixels)
{
    OpenSample(*SamplePicture(61, 33));
    RunCurvesDialog([&] {
        EditCurves();
        Dialog->btbtnOK->click();
    });
    // A copy is needed because opening the saved file replaces the document's pixels.
    TBitmap32 Accepted;
    Accepted.Assign(*Main->DocumentBitmap);
    // BitmapDifference returns an empty string for equal pictures. Unless the edit changed
    // something, the test could not tell the accepted picture from the original.
    ASSERT_NE(BitmapDifference(Accepted, *SamplePicture(61, 33)), std::string()) << "the edit changed nothing";

    const QString Name = QString::fromLatin1(GetParam());
    SaveAs(Name);
    ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    NextOpen = Folder.filePath(Name);
    Main->btnOpenBitmap->click();
    ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, Accepted), std::string());
}

// A test name may not contain a dot, so the part after it is used: "saved.bmp" gives "bmp". Two
// files with the same extension would clash.
INSTANTIATE_TEST_SUITE_P(Formats, SavedAfterOk, ::testing::Values("saved.bmp", "saved.png"),
                         [](const auto& Info) { return QString::fromLatin1(Info.param).section('.', 1).toStdString(); });

TEST_F(SavePictureTest, JpegSavedOpensAgainAtItsSize)
{
    OpenSample(*SamplePicture(61, 33));
    SaveAs(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    // JPEG is lossy, so the format and size are compared and the pixels are not.
    EXPECT_EQ(QImageReader(Folder.filePath(QStringLiteral("saved.jpg"))).format(), "jpeg");
    EXPECT_EQ(QImageReader(Folder.filePath(QStringLiteral("saved.jpg"))).size(), QSize(61, 33));
}

// A grey file saves as grey while the picture stays grey; the next file
// opened, an RGB one, saves in colour again.
TEST_F(SavePictureTest, AGreyFileIsSavedGrey)
{
    QImage Grey(20, 10, QImage::Format_Grayscale8);
    // The largest value is 19 * 12 + 9 = 237, so the ramp fits a byte without wrapping.
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
            Grey.scanLine(Y)[X] = uchar(X * 12 + Y);
    ASSERT_TRUE(Grey.save(Folder.filePath(QStringLiteral("grey.png"))));
    ASSERT_TRUE(Main->OpenPicture(Folder.filePath(QStringLiteral("grey.png"))));
    // Both files are saved from one opened picture, so the first save must not make the document
    // forget that it is grey.
    for (const char* Name : {"grey-out.png", "grey-out.jpg"}) {
        SaveAs(QString::fromLatin1(Name));
        ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
        EXPECT_EQ(QImageReader(Folder.filePath(QString::fromLatin1(Name))).read().format(), QImage::Format_Grayscale8)
            << Name;
    }
    // These are the same grey pixels stored as RGB. Colour output therefore shows that the opened
    // file's format decides, not the pixel values.
    ASSERT_TRUE(Grey.convertToFormat(QImage::Format_RGB32).save(Folder.filePath(QStringLiteral("rgb.png"))));
    ASSERT_TRUE(Main->OpenPicture(Folder.filePath(QStringLiteral("rgb.png"))));
    SaveAs(QStringLiteral("rgb-out.png"));
    EXPECT_EQ(QImageReader(Folder.filePath(QStringLiteral("rgb-out.png"))).read().format(), QImage::Format_RGB32);
}

// Typed is the name the dialog returns and Filter the one selected in it; an empty Filter leaves
// the window's preselection alone.
struct TFormatChoiceCase {
    const char* Name;
    const char* Typed;
    const char* Filter;
    const char* Written; // the file that must appear
    const char* Format;  // what Qt's reader says it is
};

// An extension counts only if it names a known format: "photo.jpg" stays JPEG under the PNG
// filter, while "photo.v1" keeps its ending and gains ".jpg", the first of the JPEG filter's two
// extensions.
const TFormatChoiceCase FormatChoiceCases[] = {
    {"FilterAddsItsExtension", "photo", "PNG (*.png)", "photo.png", "png"},
    {"TypedExtensionWinsOverTheFilter", "photo.jpg", "PNG (*.png)", "photo.jpg", "jpeg"},
    {"UnknownExtensionTakesTheFilters", "photo.v1", "JPEG (*.jpg *.jpeg)", "photo.v1.jpg", "jpeg"},
    {"BmpIsTheDefaultFilter", "photo", "", "photo.bmp", "bmp"},
};

class SaveFormatChoice : public SavePictureTest, public ::testing::WithParamInterface<TFormatChoiceCase> {};

TEST_P(SaveFormatChoice, WritesTheFormatTheUserChose)
{
    const TFormatChoiceCase& C = GetParam();
    OpenSample(*SamplePicture());
    SaveAs(QString::fromLatin1(C.Typed), QString::fromLatin1(C.Filter));
    ASSERT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    const QString Written = Folder.filePath(QString::fromLatin1(C.Written));
    // Checked first, so that a file written under another name is reported as missing and not as a
    // wrong format.
    ASSERT_TRUE(QFile::exists(Written));
    EXPECT_EQ(QImageReader(Written).format(), QByteArray(C.Format));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFormatChoice, ::testing::ValuesIn(FormatChoiceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SavePictureTest, FailedSaveNamesTheFileAndTheCauseAndKeepsTheDocument)
{
    OpenSample(*SamplePicture());
    TBitmap32 Before;
    Before.Assign(*Main->DocumentBitmap);
    // The subfolder does not exist, so the file cannot be created there.
    SaveAs(QStringLiteral("no-such-folder/photo.png"));
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures[0].contains(QStringLiteral("no-such-folder/photo.png"))) << Failures[0].toStdString();
    EXPECT_TRUE(Failures[0].startsWith(QStringLiteral("Cannot save"))) << Failures[0].toStdString();
    EXPECT_GT(Failures[0].size(), Failures[0].indexOf(QStringLiteral("\": ")) + 3) << "no cause given";
    EXPECT_EQ(BitmapDifference(*Main->DocumentBitmap, Before), std::string());
    EXPECT_TRUE(Main->btnSaveBitmap->isEnabled());
}

TEST_F(SavePictureTest, CancelledDialogWritesNothing)
{
    OpenSample(*SamplePicture());
    SaveAs(QString());
    EXPECT_EQ(SaveDialogRuns, 1);
    // OpenSample wrote sample.bmp itself, so it must be the only file in the folder.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("sample.bmp")});
    EXPECT_TRUE(Failures.isEmpty());
}

} // namespace
} // namespace velk::test
