// Pictures shown in the screen's colours: what the viewer paints of a
// tagged picture (1:1, zoomed out and in, mapped by the Curves dialog's
// tables) is Little CMS's own conversion of the pixels it would otherwise
// paint; untagged and sRGB pictures are painted as before; the document's
// pixels stay the file's; the open dialog's thumbnail is converted too.
#include "ui_fixture.h"

#include "screen_pixels.h"

#include "io/PictureLoader.h"
#include "io/PictureMetadata.h"
#include "io/PictureSaver.h"
#include "ui/PicturePreview.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/NoisePicture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velk::test {
namespace {

using TProfileBytes = std::vector<std::uint8_t>;

QImage Grabbed(QWidget* Widget) { return Widget->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

TProfileBytes ScreenForTests;
TProfileBytes ReadScreenForTests(const QScreen*) { return ScreenForTests; }

class ScreenColoursTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture.SetSize(97, 61);
        velk_testing::FillNoise(Picture, 0x9E3779B97F4A7C15u);
        Window.setFixedSize(400, 400);
        Viewer = new TImage32(&Window);
        Viewer->Bitmap().Assign(Picture);
    }
    void TearDown() override
    {
        TImage32::SetScreenProfileReader(nullptr);
        ScreenForTests.clear();
        TFormsFixture::TearDown();
    }

    const TProfileBytes Wide = velk_testing::WideGamutProfile();
    TBitmap32 Picture;
    QWidget Window;
    TImage32* Viewer = nullptr;
};

TEST_F(ScreenColoursTest, ATaggedPictureIsPaintedAsLittleCmsConvertsIt)
{
    EXPECT_EQ(Viewer->SetPictureProfile(Wide), QString());
    ASSERT_TRUE(Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), *ConvertedApart(Picture, Wide)), std::string());
    EXPECT_NE(ShownDifference(Grabbed(Viewer), Picture), std::string()) << "the conversion shows";
    EXPECT_TRUE(velk_testing::SameBitmap(Viewer->Bitmap(), Picture)) << "the bitmap keeps the file's values";
}

TEST_F(ScreenColoursTest, UntaggedAndSrgbPicturesArePaintedAsTheyAre)
{
    for (const TProfileBytes& Profile : {TProfileBytes(), velk_testing::SrgbProfile()}) {
        Viewer->SetPictureProfile(Wide);
        EXPECT_EQ(Viewer->SetPictureProfile(Profile), QString());
        EXPECT_FALSE(Viewer->ShowsInScreenColours());
        EXPECT_EQ(ShownDifference(Grabbed(Viewer), Picture), std::string()) << Profile.size();
    }
}

// What is converted is what is painted: the pyramid's level, the enlarged
// pixels, and the Curves dialog's mapped showing.
TEST_F(ScreenColoursTest, EveryZoomAndTheMappedShowingAreConverted)
{
    Viewer->SetPictureProfile(Wide);
    Viewer->SetZoomStep(-1);
    const TBitmap32& Level = Viewer->ShownLevel();
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), *ConvertedApart(Level, Wide)), std::string()) << "halved";

    Viewer->SetZoomStep(1);
    const auto Converted = ConvertedApart(Picture, Wide);
    TBitmap32 Doubled(Picture.Width() * 2, Picture.Height() * 2);
    for (int Y = 0; Y < Doubled.Height(); ++Y)
        for (int X = 0; X < Doubled.Width(); ++X)
            Doubled.SetPixel(X, Y, Converted->Pixel(X / 2, Y / 2));
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), Doubled), std::string()) << "doubled";

    Viewer->SetZoomStep(0);
    TVelkLut Tables;
    Tables.Tables.assign(3, std::vector<std::uint8_t>(256));
    for (int L = 0; L < 256; ++L) {
        Tables.Tables[0][std::size_t(L)] = std::uint8_t(255 - L);
        Tables.Tables[1][std::size_t(L)] = Tables.Tables[2][std::size_t(L)] = std::uint8_t(L);
    }
    TBitmap32 Mapped(Picture.Width(), Picture.Height());
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            const TColor32 C = Picture.Pixel(X, Y);
            Mapped.SetPixel(X, Y, Color32(std::uint8_t(255 - RedComponent(C)), GreenComponent(C), BlueComponent(C)));
        }
    Viewer->ShowInstead(&Picture, &Tables);
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), *ConvertedApart(Mapped, Wide)), std::string()) << "mapped";
}

// The screen's own profile is the target; a picture in it is shown as it is.
TEST_F(ScreenColoursTest, TheScreensProfileIsTheTarget)
{
    ScreenForTests = Wide;
    TImage32::SetScreenProfileReader(&ReadScreenForTests);
    EXPECT_EQ(Viewer->SetPictureProfile(Wide), QString());
    EXPECT_FALSE(Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), Picture), std::string());

    const TProfileBytes Srgb = velk_testing::SrgbProfile();
    Viewer->SetPictureProfile(Srgb);
    ASSERT_TRUE(Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), *ConvertedApart(Picture, Srgb, Wide)), std::string());
}

TEST_F(ScreenColoursTest, AProfileLittleCmsRefusesIsShownAsItIsWithAWarning)
{
    TProfileBytes Broken = Wide;
    Broken.resize(200);
    EXPECT_NE(Viewer->SetPictureProfile(Broken), QString());
    EXPECT_FALSE(Viewer->ShowsInScreenColours());
    EXPECT_EQ(ShownDifference(Grabbed(Viewer), Picture), std::string());
}

// The main window shows a tagged file in the screen's colours and keeps the
// file's values in the document; the next, untagged file is shown as it is.
class ScreenColoursWindowTest : public TFormsFixture {};

TEST_F(ScreenColoursWindowTest, TheDocumentKeepsTheFilesValuesAndOnlyTheViewIsConverted)
{
    QTemporaryDir Folder;
    const auto Noise = OpaqueNoise(64, 40, 77);
    const TBitmap32& Picture = *Noise;
    const TProfileBytes Wide = velk_testing::WideGamutProfile();
    ASSERT_TRUE(Main->OpenPicture(TaggedPng(Folder, "wide.png", Picture, Wide)));
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    EXPECT_TRUE(velk_testing::SameBitmap(*Main->DocumentBitmap, Picture));
    EXPECT_EQ(ShownDifference(Shown(), *ConvertedApart(Picture, Wide)), std::string());

    ASSERT_TRUE(Main->OpenPicture(TaggedPng(Folder, "plain.png", Picture, {})));
    EXPECT_EQ(ShownDifference(Shown(), Picture), std::string());
}

TEST_F(ScreenColoursWindowTest, TheOpenDialogsThumbnailIsConvertedToo)
{
    QTemporaryDir Folder;
    const auto Noise = OpaqueNoise(40, 30, 78);
    const TBitmap32& Picture = *Noise;
    const TProfileBytes Wide = velk_testing::WideGamutProfile();
    const TThumbnail Plain = ReadThumbnail(TaggedPng(Folder, "plain.png", Picture, {}), 192);
    const TThumbnail Tagged = ReadThumbnail(TaggedPng(Folder, "wide.png", Picture, Wide), 192);
    ASSERT_FALSE(Plain.Image.isNull());
    ASSERT_FALSE(Tagged.Image.isNull());
    EXPECT_EQ(ShownDifference(Plain.Image.convertToFormat(QImage::Format_ARGB32), Picture), std::string());
    EXPECT_EQ(ShownDifference(Tagged.Image.convertToFormat(QImage::Format_ARGB32), *ConvertedApart(Picture, Wide)),
              std::string());
}

} // namespace
} // namespace velk::test
