// Metadata carried from a source file into a newly encoded one: sources made
// here (our JPEG and PNG encoders, Qt's TIFF and WebP plugins) with their
// blocks put in by exiv2 itself; every pair of formats checked ICC byte for
// byte and EXIF, XMP and IPTC tag for tag, read back by exiv2; resolutions
// and PNG chunks checked through Qt's readers; damaged blocks dropped with
// one warning and never the picture.
#include "io/JpegWriter.h"
#include "io/PictureMetadata.h"
#include "io/PngWriter.h"
#include "tests/support/TemporaryFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace velk;

namespace {

std::unique_ptr<TBitmap32> Picture(int W, int H)
{
    auto P = std::make_unique<TBitmap32>(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            P->SetPixel(X, Y, Color32(std::uint8_t(X * 40), std::uint8_t(Y * 30), std::uint8_t(100 + X * Y)));
    return P;
}

// A W x H picture in Format, as the saver's encoders make it.
QByteArray Encoded(const QByteArray& Format, int W, int H)
{
    const auto P = Picture(W, H);
    QByteArray Bytes;
    const TByteSink Sink = [&Bytes](const void* Data, std::size_t Size) {
        Bytes.append(static_cast<const char*>(Data), qsizetype(Size));
        return true;
    };
    if (Format == "jpeg") {
        EncodeJpeg(*P, 92, Sink);
    } else if (Format == "png") {
        EncodePng(*P, Sink);
    } else {
        const QImage Image(reinterpret_cast<const uchar*>(P->Bits()), W, H, W * 4, QImage::Format_RGB32);
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::WriteOnly);
        QImageWriter Writer(&Buffer, Format);
        EXPECT_TRUE(Writer.write(Image)) << Writer.errorString().toStdString();
    }
    return Bytes;
}

QStringList ReaderComplaints;

// The size Qt's reader decodes; what it complains of goes to ReaderComplaints
// (libpng refuses an iCCP chunk with an empty profile name, for one).
QSize DecodedSize(const QByteArray& File)
{
    ReaderComplaints.clear();
    const QtMessageHandler Outer = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& Text) { ReaderComplaints.append(Text); });
    QBuffer Buffer;
    Buffer.setData(File);
    const QImage Image = QImageReader(&Buffer).read();
    qInstallMessageHandler(Outer);
    return Image.isNull() ? QSize() : Image.size();
}

// A profile header that exiv2, libpng and our check take as whole (its
// length, an RGB monitor class to XYZ, intent 0, the D50 white, no tags),
// the rest varied so that a changed byte shows.
QByteArray IccProfile(int Size)
{
    QByteArray P(Size, '\0');
    for (int I = 0; I < Size; ++I)
        P[I] = char((I * 7 + I / 251) & 0xFF);
    P[0] = char(Size >> 24), P[1] = char(Size >> 16), P[2] = char(Size >> 8), P[3] = char(Size);
    P.replace(12, 12, "mntrRGB XYZ ");
    P.replace(36, 4, "acsp");
    P.replace(64, 16, QByteArray("\0\0\0\0\0\0\xF6\xD6\0\x01\0\0\0\0\xD3\x2D", 16));
    P.replace(128, 4, QByteArray(4, '\0'));
    return P;
}

using TExivEdit = std::function<void(Exiv2::Image&)>;

// File with the changes of Edit written in by exiv2.
QByteArray WithExiv(const QByteArray& File, const TExivEdit& Edit)
{
    auto Image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(File.constData()), long(File.size()));
    Image->readMetadata();
    Edit(*Image);
    Image->writeMetadata();
    Exiv2::BasicIo& Io = Image->io();
    Io.open();
    const Exiv2::DataBuf Bytes = Io.read(long(Io.size()));
    Io.close();
    return QByteArray(reinterpret_cast<const char*>(Bytes.pData_), qsizetype(Bytes.size_));
}

struct TRead {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    Exiv2::IptcData Iptc;
    QByteArray Icc;
};

TRead ReadWithExiv(const QByteArray& File)
{
    auto Image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(File.constData()), long(File.size()));
    Image->readMetadata();
    TRead R{Image->exifData(), Image->xmpData(), Image->iptcData(), {}};
    if (Image->iccProfileDefined())
        R.Icc = QByteArray(reinterpret_cast<const char*>(Image->iccProfile()->pData_), Image->iccProfile()->size_);
    return R;
}

// Compares without printing megabytes: the sizes, or the first differing byte.
::testing::AssertionResult SameBytes(const QByteArray& Expected, const QByteArray& Actual)
{
    if (Expected.size() != Actual.size())
        return ::testing::AssertionFailure() << Actual.size() << " bytes, expected " << Expected.size();
    for (qsizetype I = 0; I < Expected.size(); ++I)
        if (Expected[I] != Actual[I])
            return ::testing::AssertionFailure() << "first difference at byte " << I;
    return ::testing::AssertionSuccess();
}

TPictureMetadata ReadFrom(const QByteArray& File)
{
    return ReadPictureMetadata(reinterpret_cast<const std::uint8_t*>(File.constData()), std::size_t(File.size()));
}

const QByteArray PhotoIcc = IccProfile(3000);

// A tiny JPEG as the camera's thumbnail.
QByteArray Thumbnail() { return Encoded("jpeg", 4, 3); }

// What a phone's photo carries: camera, date, GPS, orientation 6, its own
// pixel dimensions and a thumbnail; XMP with the orientation; IPTC; a profile.
void PutPhotoMetadata(Exiv2::Image& Image, bool Iptc)
{
    Exiv2::ExifData& Exif = Image.exifData();
    Exif["Exif.Image.Make"] = "VelkCam";
    Exif["Exif.Image.Model"] = "Model 7";
    Exif["Exif.Image.Orientation"] = std::uint16_t(6);
    Exif["Exif.Photo.DateTimeOriginal"] = "2026:12:24 18:30:00";
    Exif["Exif.Photo.PixelXDimension"] = std::uint32_t(4000);
    Exif["Exif.Photo.PixelYDimension"] = std::uint32_t(3000);
    Exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    Exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue Latitude;
    Latitude.read("59/1 20/1 1234/100");
    Exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &Latitude);
    const QByteArray Thumb = Thumbnail();
    Exiv2::ExifThumb(Exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(Thumb.constData()), long(Thumb.size()));
    Exiv2::XmpData& Xmp = Image.xmpData();
    Xmp["Xmp.dc.title"] = "lang=\"x-default\" Harbour at dusk";
    Xmp["Xmp.xmp.Rating"] = "4";
    Xmp["Xmp.tiff.Orientation"] = "6";
    if (Iptc) {
        Image.iptcData()["Iptc.Application2.Caption"] = "Harbour";
        Image.iptcData()["Iptc.Application2.City"] = "Tallinn";
    }
    // exiv2 0.27 breaks a WebP file it gives a profile: WebP sources get theirs apart.
    if (Image.mimeType() != "image/webp") {
        Exiv2::DataBuf Profile(reinterpret_cast<const Exiv2::byte*>(PhotoIcc.constData()), PhotoIcc.size());
        Image.setIccProfile(Profile);
    }
}

// A photo in Format as a phone or a camera gives it.
QByteArray PhotoFile(const QByteArray& Format, int W, int H)
{
    QByteArray File = WithExiv(Encoded(Format, W, H), [&](Exiv2::Image& I) { PutPhotoMetadata(I, Format != "webp"); });
    if (Format == "webp") {
        TPictureMetadata ProfileOnly;
        ProfileOnly.IccProfile = PhotoIcc;
        EXPECT_TRUE(WritePictureMetadata(ProfileOnly, File, Format, W, H).isEmpty());
    }
    return File;
}

// Tags that are not carried but set anew: the orientation and dimensions of
// the saved picture, the thumbnail, the pointers between directories, and
// how a TIFF source stored its pixels.
bool IsSetAnew(const Exiv2::Exifdatum& D)
{
    static const std::set<std::string> Keys = {
        "Exif.Image.Orientation", "Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension",
        "Exif.Image.ExifTag", "Exif.Image.GPSTag", "Exif.Photo.InteroperabilityTag",
        "Exif.Image.ImageWidth", "Exif.Image.ImageLength", "Exif.Image.BitsPerSample",
        "Exif.Image.Compression", "Exif.Image.PhotometricInterpretation", "Exif.Image.StripOffsets",
        "Exif.Image.SamplesPerPixel", "Exif.Image.RowsPerStrip", "Exif.Image.StripByteCounts",
        "Exif.Image.PlanarConfiguration", "Exif.Image.ExtraSamples", "Exif.Image.SampleFormat",
        "Exif.Image.InterColorProfile", "Exif.Image.NewSubfileType", "Exif.Image.Predictor",
        "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA"}; // a TIFF's XMP and IPTC, checked as such
    return Keys.count(D.key()) || D.groupName() == "Thumbnail";
}

// Every tag of Source but those set anew is in Output with the same value.
void ExpectSameExif(const Exiv2::ExifData& Source, const Exiv2::ExifData& Output)
{
    for (const Exiv2::Exifdatum& D : Source) {
        if (IsSetAnew(D))
            continue;
        const auto Found = Output.findKey(Exiv2::ExifKey(D.key()));
        ASSERT_NE(Found, Output.end()) << D.key();
        EXPECT_EQ(Found->toString(), D.toString()) << D.key();
    }
}

struct TFormatPair {
    const char* In;
    const char* Out;
};

std::string PairName(const ::testing::TestParamInfo<TFormatPair>& Info)
{
    return std::string(Info.param.In) + "_to_" + Info.param.Out;
}

class MetadataAcrossFormats : public ::testing::TestWithParam<TFormatPair> {};

// The source is 6 x 4 stored with orientation 6: the saved picture is the
// upright 4 x 6.
TEST_P(MetadataAcrossFormats, KeepsEveryBlockTagForTagAndTheProfileByteForByte)
{
    const QByteArray In = GetParam().In, OutFormat = GetParam().Out;
    const bool InIptc = In != "webp", OutIptc = OutFormat != "webp";
    const QByteArray Source = PhotoFile(In, 6, 4);
    const TRead Original = ReadWithExiv(Source);
    ASSERT_FALSE(Original.Exif.empty());

    const TPictureMetadata M = ReadFrom(Source);
    EXPECT_TRUE(M.Warnings.isEmpty()) << M.Warnings.join('\n').toStdString();
    EXPECT_EQ(M.Orientation, 6);
    EXPECT_TRUE(SameBytes(PhotoIcc, M.IccProfile));

    QByteArray Output = Encoded(OutFormat, 4, 6);
    const QStringList Warnings = WritePictureMetadata(M, Output, OutFormat, 4, 6);
    if (InIptc && !OutIptc)
        EXPECT_EQ(Warnings.size(), 1) << Warnings.join('\n').toStdString();
    else
        EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
    EXPECT_EQ(DecodedSize(Output), QSize(4, 6));
    EXPECT_TRUE(ReaderComplaints.isEmpty()) << ReaderComplaints.join('\n').toStdString();

    const TRead Kept = ReadWithExiv(Output);
    EXPECT_TRUE(SameBytes(PhotoIcc, Kept.Icc));
    ExpectSameExif(Original.Exif, Kept.Exif);
    const auto Orientation = Kept.Exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    ASSERT_NE(Orientation, Kept.Exif.end());
    EXPECT_EQ(Orientation->toLong(), 1);
    EXPECT_EQ(Kept.Exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 4);
    EXPECT_EQ(Kept.Exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"))->toLong(), 6);
    EXPECT_EQ(Exiv2::ExifThumbC(Kept.Exif).copy().size_, 0) << "the camera's thumbnail shows the unturned picture";

    for (const Exiv2::Xmpdatum& D : Original.Xmp) {
        const auto Found = Kept.Xmp.findKey(Exiv2::XmpKey(D.key()));
        ASSERT_NE(Found, Kept.Xmp.end()) << D.key();
        EXPECT_TRUE(Found->toString() == (D.key() == "Xmp.tiff.Orientation" ? "1" : D.toString())) << D.key();
    }
    if (InIptc && OutIptc) {
        ASSERT_EQ(Kept.Iptc.size(), Original.Iptc.size());
        for (const Exiv2::Iptcdatum& D : Original.Iptc) {
            const auto Found = Kept.Iptc.findKey(Exiv2::IptcKey(D.key()));
            ASSERT_NE(Found, Kept.Iptc.end()) << D.key();
            EXPECT_EQ(Found->toString(), D.toString()) << D.key();
        }
    }
}

std::vector<TFormatPair> EveryPair()
{
    std::vector<TFormatPair> Pairs;
    for (const char* In : {"jpeg", "png", "tiff", "webp"})
        for (const char* Out : {"jpeg", "png", "tiff", "webp"})
            Pairs.push_back({In, Out});
    return Pairs;
}

INSTANTIATE_TEST_SUITE_P(EveryPair, MetadataAcrossFormats, ::testing::ValuesIn(EveryPair()), PairName);

TEST(PictureMetadata, AProfileOverManyJpegSegmentsGoesIntoEveryFormatByteForByte)
{
    const QByteArray Large = IccProfile(557 * 1024); // nine APP2 segments in a JPEG
    const QByteArray Source = WithExiv(Encoded("jpeg", 5, 5), [&](Exiv2::Image& I) {
        Exiv2::DataBuf Profile(reinterpret_cast<const Exiv2::byte*>(Large.constData()), Large.size());
        I.setIccProfile(Profile);
    });
    const TPictureMetadata M = ReadFrom(Source);
    ASSERT_TRUE(SameBytes(Large, M.IccProfile));
    for (const QByteArray Format : {"jpeg", "png", "tiff", "webp"}) {
        QByteArray Output = Encoded(Format, 5, 5);
        EXPECT_TRUE(WritePictureMetadata(M, Output, Format, 5, 5).isEmpty()) << Format.constData();
        EXPECT_TRUE(SameBytes(Large, ReadWithExiv(Output).Icc)) << Format.constData();
        EXPECT_EQ(DecodedSize(Output), QSize(5, 5)) << Format.constData();
    }
}

// ---- resolution and PNG chunks, checked through Qt's readers ----------

QByteArray QtEncoded(const QByteArray& Format, const std::function<void(QImage&)>& Set)
{
    QImage Image(7, 5, QImage::Format_RGB32);
    Image.fill(Qt::darkCyan);
    Set(Image);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&Buffer, Format).write(Image));
    return Bytes;
}

QImage Decoded(const QByteArray& File)
{
    QBuffer Buffer;
    Buffer.setData(File);
    return QImageReader(&Buffer).read();
}

struct TResolutionCase {
    const char* Name;
    const char* In;
    const char* Out;
    int DotsPerMetre; // as Qt writes the source and reads the output
    int ExpectedDotsPerMetre;
};

class ResolutionAcrossFormats : public ::testing::TestWithParam<TResolutionCase> {};

TEST_P(ResolutionAcrossFormats, IsKeptInTheOutputsOwnField)
{
    const TResolutionCase& Case = GetParam();
    const QByteArray Source = QtEncoded(Case.In, [&](QImage& I) {
        I.setDotsPerMeterX(Case.DotsPerMetre);
        I.setDotsPerMeterY(Case.DotsPerMetre);
    });
    const TPictureMetadata M = ReadFrom(Source);
    ASSERT_NE(M.Resolution.Unit, TResolutionUnit::None);
    QByteArray Output = Encoded(Case.Out, 7, 5);
    EXPECT_TRUE(WritePictureMetadata(M, Output, Case.Out, 7, 5).isEmpty());
    const QImage Image = Decoded(Output);
    EXPECT_EQ(Image.dotsPerMeterX(), Case.ExpectedDotsPerMetre);
    EXPECT_EQ(Image.dotsPerMeterY(), Case.ExpectedDotsPerMetre);
}

// Qt stores a JPEG's density in whole dots per inch: 11811 per metre is
// 300 dpi, read back as 300 / 0.0254 = 11811.02 and truncated.
const TResolutionCase ResolutionCases[] = {
    {"jpeg_300dpi_to_png", "jpeg", "png", 11811, 11811},
    {"png_300dpi_to_jpeg", "png", "jpeg", 11811, 11811},
    {"png_per_metre_to_png", "png", "png", 5905, 5905},
    {"tiff_300dpi_to_png", "tiff", "png", 11811, 11811},
    {"png_300dpi_to_tiff", "png", "tiff", 11811, 11811},
    {"jpeg_600dpi_to_tiff", "jpeg", "tiff", 23622, 23622},
};

INSTANTIATE_TEST_SUITE_P(Pairs, ResolutionAcrossFormats, ::testing::ValuesIn(ResolutionCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PictureMetadata, PngTextChunksGoIntoPngOutputsAndElsewhereWithAWarning)
{
    const QByteArray Source = QtEncoded("png", [](QImage& I) {
        I.setText("Title", "Harbour at dusk");
        I.setText("Author", "Velk");
    });
    const TPictureMetadata M = ReadFrom(Source);
    ASSERT_EQ(M.PngChunks.size(), 2u);
    QByteArray Png = Encoded("png", 7, 5);
    EXPECT_TRUE(WritePictureMetadata(M, Png, "png", 7, 5).isEmpty());
    const QImage Image = Decoded(Png);
    EXPECT_EQ(Image.text("Title"), "Harbour at dusk");
    EXPECT_EQ(Image.text("Author"), "Velk");
    QByteArray Jpeg = Encoded("jpeg", 7, 5);
    EXPECT_EQ(WritePictureMetadata(M, Jpeg, "jpeg", 7, 5).size(), 1);
    EXPECT_EQ(DecodedSize(Jpeg), QSize(7, 5));
}

TEST(PictureMetadata, FilesWithoutMetadataReadEmptyAndLeaveTheOutputAsEncoded)
{
    for (const QByteArray Format : {"jpeg", "png", "tiff", "webp"}) {
        const TPictureMetadata M = ReadFrom(Encoded(Format, 3, 3));
        EXPECT_EQ(M.Orientation, 1);
        EXPECT_TRUE(M.Warnings.isEmpty()) << Format.constData();
        if (Format != "tiff") { // Qt's TIFF writer gives every file a resolution
            EXPECT_TRUE(M.Empty()) << Format.constData();
        }
    }
    TPictureMetadata None;
    QByteArray Output = Encoded("jpeg", 3, 3);
    const QByteArray Before = Output;
    EXPECT_TRUE(WritePictureMetadata(None, Output, "jpeg", 3, 3).isEmpty());
    EXPECT_EQ(Output, Before);
}

TEST(PictureMetadata, BmpOutputsSayWhatTheyLeaveOut)
{
    const TPictureMetadata M =
        ReadFrom(WithExiv(Encoded("jpeg", 6, 4), [](Exiv2::Image& I) { PutPhotoMetadata(I, true); }));
    QByteArray Bmp("BM", 2);
    const QStringList Warnings = WritePictureMetadata(M, Bmp, "bmp", 6, 4);
    EXPECT_EQ(Warnings.size(), 1);
    EXPECT_EQ(Bmp, QByteArray("BM", 2));
}

TEST(PictureMetadata, TheFileFormRewritesTheSaversTemporaryFile)
{
    velk_testing::TTemporaryFolder Folder;
    const TPictureMetadata M =
        ReadFrom(WithExiv(Encoded("png", 6, 4), [](Exiv2::Image& I) { PutPhotoMetadata(I, true); }));
    const QByteArray Encoding = Encoded("jpeg", 4, 6);
    const std::string Path =
        Folder.Write("out.jpg.tmp", std::vector<std::uint8_t>(Encoding.begin(), Encoding.end()));
    EXPECT_TRUE(WritePictureMetadata(M, QString::fromStdString(Path), "jpeg", 4, 6).isEmpty());
    const TPictureMetadata Kept = ReadPictureMetadata(QString::fromStdString(Path));
    EXPECT_TRUE(SameBytes(PhotoIcc, Kept.IccProfile));
    EXPECT_TRUE(Kept.HasExif());
    EXPECT_EQ(Kept.Orientation, 1);
}

// ---- damage ------------------------------------------------------------

// A JPEG whose APP1 holds the TIFF structure Tiff (after "Exif\0\0").
QByteArray JpegWithExifBytes(const QByteArray& Tiff)
{
    const QByteArray Jpeg = Encoded("jpeg", 6, 4);
    QByteArray App1("\xFF\xE1", 2);
    const int Length = 2 + 6 + Tiff.size();
    App1.append(char(Length >> 8)).append(char(Length));
    App1.append("Exif\0\0", 6).append(Tiff);
    return Jpeg.left(2) + App1 + Jpeg.mid(2);
}

QByteArray LittleEndian(std::initializer_list<std::pair<std::uint32_t, int>> Fields)
{
    QByteArray B;
    for (const auto& [Value, Bytes] : Fields)
        for (int I = 0; I < Bytes; ++I)
            B.append(char(Value >> (8 * I)));
    return B;
}

// IFD0 at 8 with one entry; Next is the offset of the next directory.
QByteArray TiffWithOneEntry(std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count, std::uint32_t Value,
                            std::uint32_t Next)
{
    return QByteArray("II*\0", 4) + LittleEndian({{8, 4}, {1, 2}, {Tag, 2}, {Type, 2}, {Count, 4}, {Value, 4}, {Next, 4}});
}

struct TDamageCase {
    const char* Name;
    std::function<QByteArray()> Source;
    bool ExpectWarning;
    int Orientation = 1;
};

const TDamageCase DamageCases[] = {
    {"exif_offset_out_of_range", [] { return JpegWithExifBytes(TiffWithOneEntry(0x010F, 2, 400, 0xFFFFFF00u, 0)); },
     true},
    {"exif_directory_loop",
     [] {
         // IFD0 points at itself as the next directory, and its EXIF pointer at itself too.
         return JpegWithExifBytes(QByteArray("II*\0", 4) +
                                  LittleEndian({{8, 4}, {2, 2}, {0x0112, 2}, {3, 2}, {1, 4}, {6, 4},
                                                {0x8769, 2}, {4, 2}, {1, 4}, {8, 4}, {8, 4}}));
     },
     false, 6},
    {"exif_header_cut_short", [] { return JpegWithExifBytes(QByteArray("II*\0\x08", 5)); }, true},
    {"orientation_9",
     [] {
         return WithExiv(Encoded("jpeg", 6, 4), [](Exiv2::Image& I) { I.exifData()["Exif.Image.Orientation"] = std::uint16_t(9); });
     },
     true},
    {"icc_cut_short",
     [] {
         QByteArray Profile = IccProfile(2000);
         Profile[2] = char(0x09); // says 2 512 bytes
         return WithExiv(Encoded("jpeg", 6, 4), [&](Exiv2::Image& I) {
             Exiv2::DataBuf Buf(reinterpret_cast<const Exiv2::byte*>(Profile.constData()), Profile.size());
             I.setIccProfile(Buf, false);
         });
     },
     true},
    {"icc_longer_than_it_says",
     [] {
         QByteArray Profile = IccProfile(2000) + QByteArray(50000, 'x');
         return WithExiv(Encoded("png", 6, 4), [&](Exiv2::Image& I) {
             Exiv2::DataBuf Buf(reinterpret_cast<const Exiv2::byte*>(Profile.constData()), Profile.size());
             I.setIccProfile(Buf, false);
         });
     },
     true},
    {"file_cut_in_the_exif", [] { return WithExiv(Encoded("jpeg", 6, 4), [](Exiv2::Image& I) { PutPhotoMetadata(I, true); }).left(400); },
     false},
};

class DamagedMetadata : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(DamagedMetadata, IsDroppedWithOneWarningAndThePictureSaves)
{
    const QByteArray Source = GetParam().Source();
    ::testing::internal::CaptureStderr();
    const TPictureMetadata M = ReadFrom(Source);
    const std::string Printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Printed, "") << "exiv2's log goes into the warnings, never to the terminal";
    if (GetParam().ExpectWarning)
        EXPECT_EQ(M.Warnings.size(), 1) << M.Warnings.join('\n').toStdString();
    else
        EXPECT_LE(M.Warnings.size(), 1) << M.Warnings.join('\n').toStdString();
    EXPECT_EQ(M.Orientation, GetParam().Orientation);
    if (!M.IccProfile.isEmpty()) {
        EXPECT_EQ(M.IccProfile.size(), ((uchar(M.IccProfile[2]) << 8) | uchar(M.IccProfile[3])));
    }
    for (const QByteArray Format : {"png", "jpeg", "tiff", "webp"}) {
        QByteArray Output = Encoded(Format, 6, 4);
        WritePictureMetadata(M, Output, Format, 6, 4);
        EXPECT_EQ(DecodedSize(Output), QSize(6, 4)) << Format.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMetadata, ::testing::ValuesIn(DamageCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A JPEG segment holds at most 64 KB: the XMP stays behind with one
// warning, and the EXIF and the profile still go in.
TEST(PictureMetadata, TenMegabytesOfXmpIntoAJpegCostOnlyTheXmp)
{
    const std::string Long(10 << 20, 'v');
    const QByteArray Source = WithExiv(Encoded("png", 6, 4), [&](Exiv2::Image& I) {
        PutPhotoMetadata(I, false);
        I.xmpData()["Xmp.dc.description"] = Long;
    });
    const TPictureMetadata M = ReadFrom(Source);
    ASSERT_TRUE(M.HasXmp());
    QByteArray Jpeg = Encoded("jpeg", 4, 6);
    const QStringList Warnings = WritePictureMetadata(M, Jpeg, "jpeg", 4, 6);
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings.first().contains("XMP")) << Warnings.first().toStdString();
    const TRead Kept = ReadWithExiv(Jpeg);
    EXPECT_TRUE(SameBytes(PhotoIcc, Kept.Icc));
    EXPECT_FALSE(Kept.Exif.empty());
    EXPECT_EQ(DecodedSize(Jpeg), QSize(4, 6));
    QByteArray Png = Encoded("png", 4, 6);
    EXPECT_TRUE(WritePictureMetadata(M, Png, "png", 4, 6).isEmpty());
    const TRead InPng = ReadWithExiv(Png);
    const auto Description = InPng.Xmp.findKey(Exiv2::XmpKey("Xmp.dc.description"));
    ASSERT_NE(Description, InPng.Xmp.end());
    EXPECT_TRUE(Description->toString().find(Long) != std::string::npos);
}

} // namespace

// ---- BMP sources -------------------------------------------------------

namespace {

QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
}

// A 2 x 1 24-bit BMP with a V5 header whose profile of ProfileSize bytes
// lies at ProfileOffset from the header's start ('MBED').
QByteArray BmpV5WithProfile(const QByteArray& Profile, std::uint32_t ProfileOffset, std::uint32_t ProfileSize)
{
    const QByteArray Pixels("\x10\x20\x30\x40\x50\x60\0\0", 8); // one row, padded to 4 bytes
    QByteArray Header = LittleEndian({{124, 4}, {2, 4}, {1, 4}, {1, 2}, {24, 2}, {0, 4}, {8, 4}, {3780, 4}, {3780, 4},
                                      {0, 4}, {0, 4}});
    Header += QByteArray(16, '\0');           // masks
    Header += QByteArray("DEBM", 4);           // LCS_PROFILE_EMBEDDED
    Header += QByteArray(36 + 12, '\0');       // endpoints, gamma
    Header += LittleEndian({{4, 4}, {ProfileOffset, 4}, {ProfileSize, 4}, {0, 4}}); // intent, profile, reserved
    const std::uint32_t PixelsAt = 14 + 124;
    QByteArray File = QByteArray("BM", 2) +
                      LittleEndian({{PixelsAt + 8 + std::uint32_t(Profile.size()), 4}, {0, 4}, {PixelsAt, 4}});
    return File + Header + Pixels + Profile;
}

} // namespace

TEST(PictureMetadata, ABmpsResolutionGoesIntoAPngsPhys)
{
    const TPictureMetadata M = ReadFrom(FileBytes(VELK_TESTDATA_DIR "/bmp-suite/good/pal8nonsquare.bmp"));
    TResolution Expected;
    Expected.Unit = TResolutionUnit::PerMetre;
    Expected.XNumerator = 2835;
    Expected.YNumerator = 1417;
    EXPECT_TRUE(M.Resolution == Expected);
    QByteArray Png = Encoded("png", 3, 3);
    EXPECT_TRUE(WritePictureMetadata(M, Png, "png", 3, 3).isEmpty());
    const QImage Image = Decoded(Png);
    EXPECT_EQ(Image.dotsPerMeterX(), 2835);
    EXPECT_EQ(Image.dotsPerMeterY(), 1417);
}

TEST(PictureMetadata, ABmpV5EmbeddedProfileIsReadByteForByte)
{
    const QByteArray Profile = IccProfile(700);
    const TPictureMetadata M = ReadFrom(BmpV5WithProfile(Profile, 124 + 8, 700));
    EXPECT_TRUE(M.Warnings.isEmpty()) << M.Warnings.join('\n').toStdString();
    EXPECT_TRUE(SameBytes(Profile, M.IccProfile));
    QByteArray Jpeg = Encoded("jpeg", 2, 1);
    EXPECT_TRUE(WritePictureMetadata(M, Jpeg, "jpeg", 2, 1).isEmpty());
    EXPECT_TRUE(SameBytes(Profile, ReadWithExiv(Jpeg).Icc));
}

TEST(PictureMetadata, ABmpProfileOutsideTheFileIsDroppedWithOneWarning)
{
    for (const auto& [Offset, Size] : {std::pair<std::uint32_t, std::uint32_t>{124 + 8, 70000},
                                       {0xFFFFFFF0u, 700}, {124 + 8, 0xFFFFFFFFu}}) {
        const TPictureMetadata M = ReadFrom(BmpV5WithProfile(IccProfile(700), Offset, Size));
        EXPECT_EQ(M.Warnings.size(), 1) << Offset << " " << Size;
        EXPECT_TRUE(M.IccProfile.isEmpty());
    }
}

// The saver and the batch command read and write metadata on several
// threads at once: each gets the same bytes as one thread alone, and every
// thread's warnings are its own.
TEST(PictureMetadata, ThreadsReadAndWriteAtOnceEachWithItsOwnWarnings)
{
    const QByteArray Photo = PhotoFile("png", 6, 4);
    const QByteArray Damaged = DamageCases[0].Source();
    const TPictureMetadata Alone = ReadFrom(Photo);
    QByteArray Expected = Encoded("jpeg", 4, 6);
    WritePictureMetadata(Alone, Expected, "jpeg", 4, 6);
    const QByteArray Jpeg = Encoded("jpeg", 4, 6);

    std::vector<QByteArray> Written(8);
    std::vector<int> PhotoWarnings(8, -1), DamagedWarnings(8, -1);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 8; ++T)
        Threads.emplace_back([&, T] {
            for (int Round = 0; Round < 5; ++Round) {
                const TPictureMetadata M = ReadFrom(T % 2 ? Damaged : Photo);
                (T % 2 ? DamagedWarnings : PhotoWarnings)[T] = int(M.Warnings.size());
                if (T % 2 == 0) {
                    Written[T] = Jpeg;
                    WritePictureMetadata(M, Written[T], "jpeg", 4, 6);
                }
            }
        });
    for (std::thread& T : Threads)
        T.join();
    for (int T = 0; T < 8; T += 2) {
        EXPECT_TRUE(SameBytes(Expected, Written[T])) << "thread " << T;
        EXPECT_EQ(PhotoWarnings[T], 0) << "thread " << T;
        EXPECT_EQ(DamagedWarnings[T + 1], 1) << "thread " << T + 1;
    }
}

// Newer PNG writers put EXIF in an eXIf chunk rather than in a text chunk.
TEST(PictureMetadata, TheOrientationOfAPngsExifChunkIsRead)
{
    QByteArray Png = Encoded("png", 3, 2);
    const QByteArray Tiff = TiffWithOneEntry(0x0112, 3, 1, 6, 0); // Orientation 6
    QByteArray Chunk;
    for (int Shift : {24, 16, 8, 0})
        Chunk.append(char(Tiff.size() >> Shift));
    Chunk += "eXIf" + Tiff;
    const uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Chunk.constData() + 4), uInt(Chunk.size() - 4));
    for (int Shift : {24, 16, 8, 0})
        Chunk.append(char(Crc >> Shift));
    Png.insert(8 + 25, Chunk); // after IHDR
    const TPictureMetadata M = ReadFrom(Png);
    EXPECT_TRUE(M.Warnings.isEmpty()) << M.Warnings.join('\n').toStdString();
    EXPECT_EQ(M.Orientation, 6);
}

// Pixels per metre from each unit a file may state, rounded to the nearest:
// 300 dpi is 11811.02, 72 dpi 2834.65; a bare aspect ratio keeps 2835.
TEST(PictureMetadata, BmpOutputsTakeTheResolutionInPixelsPerMetre)
{
    const struct {
        TResolutionUnit Unit;
        std::uint32_t XN, XD, YN, YD;
        std::int32_t X, Y;
    } Cases[] = {
        {TResolutionUnit::PerInch, 300, 1, 72, 1, 11811, 2835},
        {TResolutionUnit::PerInch, 601, 2, 1, 1, 11831, 39},    // 300.5 dpi: 11830.7
        {TResolutionUnit::PerCentimetre, 118, 1, 59, 2, 11800, 2950},
        {TResolutionUnit::PerMetre, 3780, 1, 5, 2, 3780, 2},    // 2.5 rounds to even
        {TResolutionUnit::PerMetre, 7, 2, 1, 3, 4, 1},          // 3.5 to 4; 1/3 held at 1
        {TResolutionUnit::PerInch, 0xFFFFFFFFu, 1, 1, 0xFFFFFFFFu, 0x7FFFFFFF, 1},
        {TResolutionUnit::Aspect, 2, 1, 1, 1, 2835, 2835},
        {TResolutionUnit::None, 0, 1, 0, 1, 2835, 2835},
    };
    for (const auto& C : Cases) {
        TPictureMetadata M;
        M.Resolution = {C.Unit, C.XN, C.XD, C.YN, C.YD};
        const TBmpExtras Extras = BmpExtrasOf(M);
        EXPECT_EQ(Extras.XPixelsPerMetre, C.X) << C.XN << "/" << C.XD;
        EXPECT_EQ(Extras.YPixelsPerMetre, C.Y) << C.YN << "/" << C.YD;
        EXPECT_TRUE(Extras.IccProfile.empty());
    }
}

// A BMP written with what a V5 BMP carried gives it back: the profile byte
// for byte and the pixels per metre.
TEST(PictureMetadata, ABmpsProfileAndResolutionGoIntoTheBmpWritten)
{
    const QByteArray Profile = IccProfile(700);
    const TPictureMetadata M = ReadFrom(BmpV5WithProfile(Profile, 124 + 8, 700));
    const auto P = Picture(3, 2);
    const std::vector<std::uint8_t> File = EncodeBmp(*P, BmpExtrasOf(M));
    const TPictureMetadata Back = ReadFrom(QByteArray(reinterpret_cast<const char*>(File.data()), qsizetype(File.size())));
    EXPECT_TRUE(Back.Warnings.isEmpty()) << Back.Warnings.join('\n').toStdString();
    EXPECT_TRUE(SameBytes(Profile, Back.IccProfile));
    EXPECT_TRUE(Back.Resolution == M.Resolution);
}
