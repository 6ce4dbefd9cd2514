// A window moved to another screen: the viewer shows the picture in that
// screen's colours and at its device pixels, the open dialog's preview
// follows its own screen, and the Curves dialog keeps its graph as it was.
// Qt's offscreen platform is given three screens for this program
// (three_screens.json, through QT_QPA_PLATFORM set by its test runner):
// "Plain" (sRGB, the primary), "Wide" (a wide-gamut profile, the same size
// and scale) and "Dense" (sRGB, two device pixels per pixel, another size).
#include "ui_fixture.h"

#include "screen_pixels.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/IccProfiles.h"
#include "ui/PicturePreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <map>
#include <string>
#include <vector>

namespace velk::test {
namespace {

using TProfileBytes = std::vector<std::uint8_t>;

const TProfileBytes& WideProfile()
{
    static const TProfileBytes Profile = velk_testing::WideGamutProfile();
    return Profile;
}

// The screens' profiles, by name, and how often each was read; Wide's is
// cut short while WideProfileBroken.
std::map<std::string, int> ProfileReads;
bool WideProfileBroken = false;
TProfileBytes ProfileOfScreen(const QScreen* Screen)
{
    const std::string Name = Screen ? Screen->name().toStdString() : std::string("(none)");
    ++ProfileReads[Name];
    if (Name != "Wide")
        return TProfileBytes();
    return WideProfileBroken ? TProfileBytes(WideProfile().begin(), WideProfile().begin() + 200) : WideProfile();
}

QScreen* ScreenNamed(const char* Name)
{
    for (QScreen* Screen : QGuiApplication::screens())
        if (Screen->name() == QLatin1String(Name))
            return Screen;
    ADD_FAILURE() << "no screen " << Name << ": QT_QPA_PLATFORM must name three_screens.json";
    return QGuiApplication::primaryScreen();
}

// Moves Window onto Screen the way a drag does, by its place on the desktop.
void DragOnto(QWidget* Window, const char* Screen)
{
    QScreen* Target = ScreenNamed(Screen);
    Window->move(Target->geometry().topLeft() + QPoint(40, 30));
    QCoreApplication::processEvents();
    ASSERT_EQ(Window->screen(), Target);
}

QImage Grabbed(QWidget* Control) { return Control->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

class ScreenChangeTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 3) << "QT_QPA_PLATFORM must name three_screens.json";
        ProfileReads.clear();
        WideProfileBroken = false;
        TImage32::SetScreenProfileReader(&ProfileOfScreen);
        TFormsFixture::SetUp();
        Picture = OpaqueNoise(97, 61, 0x9E3779B97F4A7C15u);
    }
    void TearDown() override
    {
        TFormsFixture::TearDown();
        TImage32::SetScreenProfileReader(nullptr);
    }
    // The main window shown on Plain with Picture as a document in Profile.
    void ShowTaggedDocument(const TProfileBytes& Profile)
    {
        SetDocument(*Picture);
        EXPECT_EQ(Main->img32Viewer->SetPictureProfile(Profile), QString());
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
        DragOnto(Main, "Plain");
    }

    std::unique_ptr<TBitmap32> Picture;
};

// Regression: the screen's profile was read only when a picture was shown,
// so a window dragged to another monitor kept the first one's colours.
TEST_F(ScreenChangeTest, AViewerDraggedToAnotherScreenShowsThePictureInThatScreensColours)
{
    ShowTaggedDocument(WideProfile());
    const auto OnSrgb = ConvertedApart(*Picture, WideProfile());
    ASSERT_EQ(ShownDifference(Shown(), *OnSrgb), std::string()) << "converted for Plain";
    ASSERT_NE(OnSrgb->Pixel(0, 0), Picture->Pixel(0, 0)) << "a pixel the conversion changes";

    DragOnto(Main, "Wide");
    EXPECT_FALSE(Main->img32Viewer->ShowsInScreenColours()) << "the picture is in Wide's own profile";
    EXPECT_EQ(ShownDifference(Shown(), *Picture), std::string()) << "on Wide";
    EXPECT_EQ(QColor(Shown().pixel(0, 0)).rgb(), Picture->Pixel(0, 0) | 0xFF000000u);

    DragOnto(Main, "Plain");
    EXPECT_EQ(ShownDifference(Shown(), *OnSrgb), std::string()) << "back on Plain";
    EXPECT_TRUE(velk_testing::SameBitmap(*Main->DocumentBitmap, *Picture)) << "the document keeps the file's values";
    EXPECT_TRUE(velk_testing::SameBitmap(Main->img32Viewer->Bitmap(), *Picture)) << "and so does the viewer's bitmap";
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
}

// The same through QWindow::setScreen, and for an sRGB picture, which only
// Wide converts.
TEST_F(ScreenChangeTest, AWindowPutOnAnotherScreenByItsHandleFollowsToo)
{
    const TProfileBytes Srgb = velk_testing::SrgbProfile();
    ShowTaggedDocument(Srgb);
    EXPECT_FALSE(Main->img32Viewer->ShowsInScreenColours());
    Main->windowHandle()->setScreen(ScreenNamed("Wide"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(Main->img32Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Shown(), *ConvertedApart(*Picture, Srgb, WideProfile())), std::string());
}

TEST_F(ScreenChangeTest, AProfileIsReadOnlyForATaggedPictureAndOncePerScreenChange)
{
    ShowTaggedDocument(WideProfile());
    ProfileReads.clear();
    Main->move(Main->pos() + QPoint(25, 10));
    QCoreApplication::processEvents();
    Main->hide();
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    EXPECT_TRUE(ProfileReads.empty()) << "the same screen: nothing read";
    DragOnto(Main, "Wide");
    EXPECT_EQ(ProfileReads, (std::map<std::string, int>{{"Wide", 1}}));

    Main->img32Viewer->SetPictureProfile({});
    ProfileReads.clear();
    DragOnto(Main, "Plain");
    EXPECT_TRUE(ProfileReads.empty()) << "an untagged picture needs no screen's profile";
    EXPECT_EQ(ShownDifference(Shown(), *Picture), std::string());
}

TEST_F(ScreenChangeTest, AScreenProfileLittleCmsRefusesIsSaidOnceAndThePictureShownAsItIs)
{
    ShowTaggedDocument(WideProfile());
    WideProfileBroken = true;
    DragOnto(Main, "Wide");
    QCoreApplication::processEvents();
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures[0].contains(QStringLiteral("screen's colour profile cannot be used"))) << Failures[0].toStdString();
    EXPECT_FALSE(Main->img32Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Shown(), *Picture), std::string());
    Main->move(Main->pos() + QPoint(10, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Failures.size(), 1) << "not again on the same screen";
}

// Regression: a window placed on another screen before it was first shown
// (its handle made there) painted in the colours of the screen the profile
// was read for.
TEST_F(ScreenChangeTest, AWindowFirstShownOnAnotherScreenShowsThatScreensColours)
{
    QWidget Window;
    Window.setFixedSize(200, 150);
    auto* Viewer = new TImage32(&Window);
    Viewer->Bitmap().Assign(*Picture);
    Viewer->SetPictureProfile(WideProfile());
    ASSERT_TRUE(Viewer->ShowsInScreenColours()) << "read for the primary screen, Plain";
    Window.move(ScreenNamed("Wide")->geometry().topLeft() + QPoint(50, 50));
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    ASSERT_EQ(Window.screen(), ScreenNamed("Wide"));
    EXPECT_FALSE(Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), *Picture), std::string());
}

// On Dense one picture pixel is one device pixel: the viewer halves its size
// in units there, and the fit counts Dense's device pixels.
TEST_F(ScreenChangeTest, OnADenserScreenTheViewerCountsThatScreensDevicePixels)
{
    ShowTaggedDocument({});
    ASSERT_EQ(Main->img32Viewer->size(), QSize(97, 61));
    DragOnto(Main, "Dense");
    EXPECT_EQ(Main->img32Viewer->size(), QSize(49, 31)) << "half, rounded up";
    const QImage OnDense = Main->img32Viewer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(OnDense.devicePixelRatio(), 2.0);
    EXPECT_EQ(BlocksDifference(OnDense, *Picture, 1), std::string()) << "one picture pixel per device pixel";

    DragOnto(Main, "Plain");
    EXPECT_EQ(Main->img32Viewer->size(), QSize(97, 61));
    EXPECT_EQ(ShownDifference(Shown(), *Picture), std::string());
}

TEST_F(ScreenChangeTest, AFittedPictureIsFittedAgainInTheDenserScreensDevicePixels)
{
    Picture = OpaqueNoise(3000, 200, 5);
    ShowTaggedDocument({});
    Main->ZoomToFit();
    ASSERT_TRUE(Main->img32Viewer->Fitting());
    const int OnPlain = Main->img32Viewer->ShownSize().width();
    DragOnto(Main, "Dense");
    ASSERT_TRUE(Main->img32Viewer->Fitting());
    EXPECT_EQ(Main->img32Viewer->ShownSize().width(), 2 * OnPlain) << "the same room, twice the device pixels";
    EXPECT_EQ(Main->img32Viewer->width(), OnPlain);
}

// Regression: the preview read the primary screen's profile once, when it
// was made, wherever the dialog was.
TEST_F(ScreenChangeTest, TheOpenDialogsPreviewFollowsTheScreenTheDialogIsOn)
{
    QTemporaryDir Folder;
    const auto Small = OpaqueNoise(40, 30, 78);
    const QString Path = TaggedPng(Folder, "wide.png", *Small, WideProfile());
    const std::unique_ptr<QFileDialog> Open = CreatePictureOpenDialog(nullptr, QStringLiteral("*.png"), Folder.path());
    auto* Pane = Open->findChild<TPicturePreviewPane*>();
    ASSERT_NE(Pane, nullptr);
    Open->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Open.get()));
    const auto ThumbnailShown = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Pane->Decoding(); }, 10000));
        const QLabel* Thumbnail = Pane->findChild<QLabel*>();
        return Thumbnail->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    };

    DragOnto(Open.get(), "Wide");
    Pane->ShowFile(Path);
    EXPECT_EQ(ShownDifference(ThumbnailShown(), *Small), std::string()) << "Wide shows the file as it is";

    DragOnto(Open.get(), "Plain");
    EXPECT_EQ(ShownDifference(ThumbnailShown(), *ConvertedApart(*Small, WideProfile())), std::string())
        << "the shown file decoded again for Plain";
}

class ScreenChangeGraphTest : public TGraphFixture {};

// The graph's size is the user's choice ("Large graph"), not the screen's:
// on a denser, other-sized screen the dialog keeps its layout, its curves,
// selection and channel, and the graph's pixels, each a block of device pixels.
TEST_F(ScreenChangeGraphTest, ACurvesDialogMovedToADenserScreenKeepsItsGraph)
{
    Dialog->cmbbxCurvesChannel->setCurrentIndex(ccRed);
    ClickPoint(64, 100);
    const int Selected = Dialog->Session.SelectedPoint;
    ASSERT_GE(Selected, 0);
    const TCurveSet CurvesBefore = Curves();
    TBitmap32 GraphBefore;
    GraphBefore.Assign(Dialog->img32Graph->Bitmap());
    const QSize DialogSize = Dialog->size();

    for (const bool Large : {false, true}) {
        Dialog->chkbxLargeGraph->setChecked(Large);
        const int Scale = Large ? 2 : 1;
        const QSize GraphSize = Dialog->img32Graph->size();
        const QSize SizeBefore = Dialog->size();
        DragOnto(Dialog, "Dense");
        EXPECT_EQ(Dialog->size(), SizeBefore) << Large;
        EXPECT_EQ(Dialog->img32Graph->size(), GraphSize) << Large;
        EXPECT_EQ(Dialog->GraphScale(), Scale);
        EXPECT_EQ(BlocksDifference(Grabbed(Dialog->img32Graph), GraphBefore, 2 * Scale), std::string()) << Large;
        DragOnto(Dialog, "Plain");
        EXPECT_EQ(BlocksDifference(Grabbed(Dialog->img32Graph), GraphBefore, Scale), std::string()) << Large;
    }
    Dialog->chkbxLargeGraph->setChecked(false);
    EXPECT_EQ(Dialog->size(), DialogSize);
    EXPECT_EQ(Channel(), int(ccRed));
    EXPECT_EQ(Dialog->Session.SelectedPoint, Selected);
    EXPECT_TRUE(velk_testing::SameCurveSet(Curves(), CurvesBefore));
    EXPECT_TRUE(velk_testing::SameBitmap(Dialog->img32Graph->Bitmap(), GraphBefore));
}

} // namespace
} // namespace velk::test
