// What a photo carries, through the one loader and saver and the batch
// command: the picture loaded upright for every EXIF orientation, exactly;
// every output format keeping the EXIF and XMP tag for tag and the profile
// byte for byte (read back by exiv2), with orientation 1; --strip writing
// none of it; damaged metadata costing one warning on the picture's line,
// never the picture.
#include "io/PictureLoader.h"
#include "io/PictureMetadata.h"
#include "io/PictureSaver.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/PhotoMetadata.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SixteenBitPng.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace velk::test {
namespace {

using namespace velk_testing;

// UprightInEveryFormat compares apply's output with the expected pixels exactly, so these curves
// must leave every level as it is; otherwise a failure there would say nothing about orientation.
const QString IdentityCurves = QStringLiteral(VELK_TESTDATA_DIR "/curves/identity.json");

// Gives 0 when the file has no orientation tag. EXIF orientations run from 1 to 8, so a caller
// expecting 1 also fails on a file that lost the tag.
long OrientationOf(const QString& Path)
{
    const TRead R = ReadWithExiv(FileBytes(Path));
    const auto Found = R.Exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return Found == R.Exif.end() ? 0 : Found->toLong();
}

class KeptMetadataTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on to write into a
    // folder that was never made.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }

    QString Path(const QString& Name) const { return Folder.filePath(Name); }

    // Returns the path so that a call can stand directly inside LoadPicture or Apply. The check is
    // an EXPECT because gtest's ASSERT macros only work in functions returning void.
    QString Written(const QString& Name, const QByteArray& Bytes)
    {
        EXPECT_TRUE(WriteWholeFile(Path(Name), Bytes));
        return Path(Name);
    }

    // GoogleTest builds a new fixture for each test, so each has its own folder and names such as
    // photo.jpg can be used again without meeting another test's files.
    QTemporaryDir Folder;
};

// ------------------------------------------------------------ kept blocks

// A phone's photo, 6 x 4 stored with orientation 6, saved upright (4 x 6)
// in each format.
class KeptInEveryFormat : public KeptMetadataTest, public ::testing::WithParamInterface<const char*> {
protected:
    QByteArray Format() const { return GetParam(); }
    QString Output() const { return Path(QStringLiteral("out.") + QString::fromLatin1(Format())); }
    // WebP carries no IPTC: it is the one block left out, with one warning.
    int WarningsExpected() const { return Format() == "webp" ? 1 : 0; }

    // Reads both files with exiv2 rather than with the loader, so a mistake shared by the loader
    // and the saver cannot hide itself. The size passed is the upright one, 4 x 6, not the stored
    // 6 x 4.
    void ExpectKept() const
    {
        ExpectKeptBlocks(ReadWithExiv(Source), ReadWithExiv(FileBytes(Output())), 4, 6, Format() != "webp");
    }

    // The input is a JPEG whatever the output format, so each instance but the jpeg one also
    // carries the blocks over from one container to another.
    const QByteArray Source = PhotoFile("jpeg", 6, 4);
};

// The metadata travels beside the pixels: LoadPicture fills it through the pointer in its options,
// and the test hands it on in the saver's options. It must therefore be assigned to Saving only
// after the load.
TEST_P(KeptInEveryFormat, ThroughTheSaver)
{
    TLoadOptions Loading;
    TPictureMetadata Metadata;
    Loading.Metadata = &Metadata;
    const auto Picture = LoadPicture(Written(QStringLiteral("photo.jpg"), Source), Loading);
    // Stored 6 wide, the picture must come back 4 wide. Without the turn, an output marked
    // orientation 1 would show lying on its side.
    ASSERT_EQ(Picture->Width(), 4);
    EXPECT_TRUE(Metadata.Warnings.isEmpty()) << Metadata.Warnings.join('\n').toStdString();

    TSavePictureOptions Saving(Format());
    Saving.Metadata = Metadata;
    QStringList Warnings;
    Saving.MetadataWarnings = &Warnings;
    ASSERT_EQ(SavePicture(*Picture, Output(), Saving), TSaveOutcome::Saved);
    EXPECT_EQ(Warnings.size(), WarningsExpected()) << Warnings.join('\n').toStdString();
    ExpectKept();
}

TEST_P(KeptInEveryFormat, ThroughApply)
{
    const TRun R = Apply({IdentityCurves, Written(QStringLiteral("photo.jpg"), Source), QStringLiteral("-o"), Output()});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // A run without a warning leaves one line and a warning adds another, so webp gives 1 + 1 = 2
    // lines and the other formats 1.
    EXPECT_EQ(Lines(R.Err), 1 + WarningsExpected()) << R.Err;
    if (WarningsExpected()) {
        // The text searched for begins at the end of the quoted path, so it does not depend on the
        // temporary folder's name.
        EXPECT_NE(R.Err.find("photo.jpg\", but WebP files carry no IPTC"), std::string::npos) << R.Err;
    }
    ExpectKept();
}

TEST_P(KeptInEveryFormat, NotByApplyWithStrip)
{
    const TRun R = Apply({IdentityCurves, Written(QStringLiteral("photo.jpg"), Source), QStringLiteral("-o"), Output(),
                          QStringLiteral("--strip")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // One line for webp too: with the metadata stripped on request, the IPTC it cannot carry is no
    // longer worth a warning.
    EXPECT_EQ(Lines(R.Err), 1) << R.Err;
    // Kept has to be a named object, because the loop below compares an iterator from findKey with
    // end() of the same container.
    const TRead Kept = ReadWithExiv(FileBytes(Output()));
    // A TIFF's own directory holds its pixel layout: none of the photo's tags.
    for (const Exiv2::Exifdatum& D : ReadWithExiv(Source).Exif)
        if (!IsSetAnew(D)) {
            EXPECT_EQ(Kept.Exif.findKey(Exiv2::ExifKey(D.key())), Kept.Exif.end()) << D.key();
        }
    EXPECT_TRUE(Kept.Xmp.empty());
    EXPECT_TRUE(Kept.Iptc.empty());
    EXPECT_TRUE(Kept.Icc.isEmpty());
    // With the tag stripped, nothing is left to tell a viewer to turn the picture, so the pixels
    // themselves must already be upright.
    EXPECT_EQ(LoadPicture(Output())->Width(), 4) << "stripped, the picture is still saved upright";
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptInEveryFormat, ::testing::Values("jpeg", "png", "tiff", "webp"),
                         [](const auto& Info) { return std::string(Info.param); });

// BMP files carry a profile (V5 header) and pixels per metre, nothing else.
TEST_F(KeptMetadataTest, BmpOutputsKeepTheProfileAndResolutionAndNameWhatTheyLeaveOut)
{
    // Filled by hand with only what a BMP can hold, so this save must give no warnings; the photo
    // further down brings the blocks that must be left out.
    TPictureMetadata Carried;
    Carried.IccProfile = PhotoIcc;
    Carried.Resolution.Unit = TResolutionUnit::PerMetre;
    // The two values differ so that swapped axes would be noticed.
    Carried.Resolution.XNumerator = 11811;
    Carried.Resolution.YNumerator = 5906;
    TSavePictureOptions Saving;
    Saving.Metadata = Carried;
    QStringList Warnings;
    Saving.MetadataWarnings = &Warnings;
    SavePicture(*PatternPicture(5, 3), Path(QStringLiteral("scan.bmp")), Saving);
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    const TPictureMetadata Kept = ReadPictureMetadata(Path(QStringLiteral("scan.bmp")));
    EXPECT_TRUE(SameBytes(PhotoIcc, Kept.IccProfile));
    EXPECT_TRUE(Kept.Resolution == Carried.Resolution);

    const TRun R = Apply({IdentityCurves, Written(QStringLiteral("photo.jpg"), PhotoFile("jpeg", 6, 4)),
                          QStringLiteral("-o"), Path(QStringLiteral("photo.bmp"))});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // The three blocks left out share one warning: 1 + 1 lines, not 1 + 3.
    EXPECT_EQ(Lines(R.Err), 2) << R.Err;
    EXPECT_NE(R.Err.find("photo.jpg\", but BMP files carry no EXIF, XMP, IPTC: left out\n"), std::string::npos) << R.Err;
    EXPECT_TRUE(SameBytes(PhotoIcc, ReadPictureMetadata(Path(QStringLiteral("photo.bmp"))).IccProfile));
}

// ------------------------------------------------------------ orientation

// Every orientation gives the upright pixels exactly, in the loader (whole
// and as a thumbnail) and in apply's lossless output, which says orientation
// 1: of JPEG (APP1), PNG (eXIf), TIFF and WebP files, compared with the same
// pixels stored without the tag.
class UprightInEveryFormat : public KeptMetadataTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UprightInEveryFormat, EveryOrientationLoadsUprightAndIsSavedUprightWithOrientationOne)
{
    const QString Suffix = QStringLiteral(".") + QString::fromLatin1(GetParam());
    // The unequal sides make a wrong turn visible: orientations 5 to 8 swap them, giving 3 x 7,
    // while 1 to 4 keep 7 x 3.
    const QByteArray Stored = Encoded(GetParam(), 7, 3);
    // The reference is decoded from the same encoded bytes, so the loss in a JPEG is the same on
    // both sides and the comparisons below can be exact.
    const auto StoredPixels = LoadPicture(Written(QStringLiteral("stored") + Suffix, Stored));
    for (int Orientation = 1; Orientation <= 8; ++Orientation) {
        SCOPED_TRACE(Orientation);
        const std::unique_ptr<TBitmap32> Upright = UprightOf(*StoredPixels, Orientation);
        const TBitmap32& Expected = *Upright;
        const QString Name = QStringLiteral("o%1").arg(Orientation);
        const QString In = Written(Name + Suffix, WithOrientation(Stored, Orientation));
        EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(In)));

        QSize Whole;
        TLoadOptions Thumbnail;
        // The bound exceeds the longer side, 7, so nothing is scaled down and the thumbnail must
        // equal the whole picture. The size reported must be the upright one, 3 x 7 for
        // orientation 6.
        Thumbnail.ThumbnailBound = 16;
        Thumbnail.PictureSize = &Whole;
        EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(In, Thumbnail)));
        EXPECT_EQ(Whole, QSize(Expected.Width(), Expected.Height()));

        // PNG for every input format, since a lossy output could not be compared exactly.
        const QString Out = Path(Name + QStringLiteral("-out.png"));
        const TRun R = Apply({IdentityCurves, In, QStringLiteral("-o"), Out});
        ASSERT_EQ(R.Status, 0) << R.Err;
        EXPECT_EQ(Lines(R.Err), 1) << R.Err;
        EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(Out)));
        // A leftover tag, say 6, would make viewers turn the upright pixels a second time.
        EXPECT_EQ(OrientationOf(Out), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, UprightInEveryFormat, ::testing::Values("jpeg", "png", "tiff", "webp"),
                         [](const auto& Info) { return std::string(Info.param); });

// A 16-bit PNG stored with orientation 6 loads deep and upright, and its
// 16-bit save keeps the photo's blocks.
TEST_F(KeptMetadataTest, ADeepPictureIsTurnedUprightAndItsSaveKeepsTheBlocks)
{
    TSixteenBitPng Png;
    Png.Width = 3, Png.Height = 2;
    // Six pixels of three samples. The largest is 17 * 3001 + 7 = 51024, so none wraps at 16 bits,
    // and none is a multiple of 257, so a detour through 8 bits, scaled back by 257, would show.
    for (int I = 0; I < 6 * 3; ++I)
        Png.Samples.push_back(std::uint16_t(I * 3001 + 7));
    const std::vector<std::uint8_t> Stored = SixteenBitPngFile(Png);
    const QByteArray Source = WithExiv(QByteArray(reinterpret_cast<const char*>(Stored.data()), qsizetype(Stored.size())),
                                       [](Exiv2::Image& I) { PutPhotoMetadata(I, true); });
    TLoadOptions Loading;
    TPictureMetadata Metadata;
    Loading.Metadata = &Metadata;
    const TLoadedPicture Loaded = LoadPictureWithDepth(Written(QStringLiteral("deep.png"), Source), Loading);
    // Deep is dereferenced from here on, so the test must stop if the loader gave no 16-bit
    // picture.
    ASSERT_TRUE(Loaded.Deep);
    ASSERT_EQ(Loaded.Deep->Width(), 2);
    ASSERT_EQ(Loaded.Deep->Height(), 3);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 2; ++X) {
            // Goes backwards from an upright place to the stored pixel shown there. With
            // orientation 6, upright (0, 0) is stored (0, 1), the bottom left, so At is (1 * 3 +
            // 0) * 3 = 9 and the red sample 9 * 3001 + 7 = 27016.
            const QPoint From = StoredPlaceOf(6, X, Y, 3, 2);
            const std::size_t At = std::size_t(From.y() * 3 + From.x()) * 3;
            EXPECT_EQ(Loaded.Deep->Pixel(X, Y), Color64(Png.Samples[At], Png.Samples[At + 1], Png.Samples[At + 2]))
                << X << ", " << Y;
        }

    TSavePictureOptions Saving;
    Saving.Metadata = Metadata;
    ASSERT_EQ(SaveDeepPicture(*Loaded.Deep, Path(QStringLiteral("deep-out.png")), Saving), TSaveOutcome::Saved);
    ExpectKeptBlocks(ReadWithExiv(Source), ReadWithExiv(FileBytes(Path(QStringLiteral("deep-out.png")))), 2, 3, true);
}

// ------------------------------------------------------------ damage

struct TDamagedFile {
    const char* Name;
    const char* Warning; // the start of the one warning
};

class DamagedMetadataFile : public KeptMetadataTest, public ::testing::WithParamInterface<TDamagedFile> {
protected:
    // Read where it lies in the test data; the tests write only into Folder.
    QString Source() const { return QStringLiteral(VELK_TESTDATA_DIR "/metadata/") + GetParam().Name; }
};

TEST_P(DamagedMetadataFile, LoadsAndSavesWithOneWarning)
{
    TLoadOptions Loading;
    TPictureMetadata Metadata;
    Loading.Metadata = &Metadata;
    const auto Picture = LoadPicture(Source(), Loading);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(Metadata.Warnings.size(), 1) << Metadata.Warnings.join('\n').toStdString();
    EXPECT_TRUE(Metadata.Warnings.front().startsWith(QLatin1String(GetParam().Warning)))
        << Metadata.Warnings.front().toStdString();
    TSavePictureOptions Saving;
    Saving.Metadata = Metadata;
    QStringList Warnings;
    Saving.MetadataWarnings = &Warnings;
    EXPECT_EQ(SavePicture(*Picture, Path(QStringLiteral("out.jpg")), Saving), TSaveOutcome::Saved);
    // The damage is reported once, on loading; saving what was left must not warn again.
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    // Only the width is compared, since the JPEG output does not keep the pixels exactly.
    EXPECT_EQ(LoadPicture(Path(QStringLiteral("out.jpg")))->Width(), Picture->Width());
}

TEST_P(DamagedMetadataFile, CostsApplyOneWarningOnThePicturesLine)
{
    const QString Out = Path(QStringLiteral("out.png"));
    const TRun R = Apply({IdentityCurves, Source(), QStringLiteral("-o"), Out});
    ASSERT_EQ(R.Status, 0) << R.Err;
    ASSERT_EQ(Lines(R.Err), 2) << R.Err;
    // Only the first line is searched, which ties the warning to the line naming the picture
    // rather than to a line of its own.
    const std::string Line = R.Err.substr(0, R.Err.find('\n'));
    EXPECT_NE(Line.find(std::string(GetParam().Name) + "\", but " + GetParam().Warning), std::string::npos) << Line;
    EXPECT_TRUE(SameBitmap(*LoadPicture(Source()), *LoadPicture(Out)));
}

const TDamagedFile DamagedFiles[] = {
    {"exif-out-of-range.jpg", "damaged metadata in the file was skipped"},
    {"exif-loop.jpg", "damaged metadata in the file was skipped"},
    {"icc-cut-short.jpg", "the file's EXIF, XMP, IPTC and colour profile could not be read"},
};

// GoogleTest allows only letters, digits and underscores in these names, so exif-loop.jpg becomes
// exif_loop_jpg. Two files differing only in a dash against a dot would clash.
INSTANTIATE_TEST_SUITE_P(Files, DamagedMetadataFile, ::testing::ValuesIn(DamagedFiles), [](const auto& Info) {
    std::string Name = Info.param.Name;
    for (char& C : Name)
        if (C == '-' || C == '.')
            C = '_';
    return Name;
});

} // namespace
} // namespace velk::test
