// Picture files with metadata for the tests of what is read and kept: small
// pictures as the saver's encoders (or Qt's TIFF and WebP plugins) make
// them, a phone's blocks put in by exiv2 itself, EXIF structures written by
// hand for damage, and exiv2's reading back to compare tag for tag.
#pragma once

#include "io/JpegWriter.h"
#include "io/PictureMetadata.h"
#include "io/PngWriter.h"
#include "platform/Bitmap32.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPoint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace velk_testing {

using velk::Color32;
using velk::EncodeJpeg;
using velk::EncodePng;
using velk::ReadPictureMetadata;
using velk::TBitmap32;
using velk::TByteSink;
using velk::TPictureMetadata;
using velk::WritePictureMetadata;

inline std::unique_ptr<TBitmap32> PatternPicture(int W, int H)
{
    auto P = std::make_unique<TBitmap32>(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            P->SetPixel(X, Y, Color32(std::uint8_t(X * 40), std::uint8_t(Y * 30), std::uint8_t(100 + X * Y)));
    return P;
}

// A W x H picture in Format, as the saver's encoders make it.
inline QByteArray Encoded(const QByteArray& Format, int W, int H)
{
    const auto P = PatternPicture(W, H);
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


// A profile header that exiv2, libpng and our check take as whole (its
// length, an RGB monitor class to XYZ, intent 0, the D50 white, no tags),
// the rest varied so that a changed byte shows.
inline QByteArray IccProfile(int Size)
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
inline QByteArray WithExiv(const QByteArray& File, const TExivEdit& Edit)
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

inline TRead ReadWithExiv(const QByteArray& File)
{
    auto Image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(File.constData()), long(File.size()));
    Image->readMetadata();
    TRead R{Image->exifData(), Image->xmpData(), Image->iptcData(), {}};
    if (Image->iccProfileDefined())
        R.Icc = QByteArray(reinterpret_cast<const char*>(Image->iccProfile()->pData_), Image->iccProfile()->size_);
    return R;
}

// Compares without printing megabytes: the sizes, or the first differing byte.
inline ::testing::AssertionResult SameBytes(const QByteArray& Expected, const QByteArray& Actual)
{
    if (Expected.size() != Actual.size())
        return ::testing::AssertionFailure() << Actual.size() << " bytes, expected " << Expected.size();
    for (qsizetype I = 0; I < Expected.size(); ++I)
        if (Expected[I] != Actual[I])
            return ::testing::AssertionFailure() << "first difference at byte " << I;
    return ::testing::AssertionSuccess();
}

inline TPictureMetadata ReadFrom(const QByteArray& File)
{
    return ReadPictureMetadata(reinterpret_cast<const std::uint8_t*>(File.constData()), std::size_t(File.size()));
}

inline const QByteArray PhotoIcc = IccProfile(3000);

// A tiny JPEG as the camera's thumbnail.
inline QByteArray Thumbnail() { return Encoded("jpeg", 4, 3); }

// What a phone's photo carries: camera, date, GPS, orientation 6, its own
// pixel dimensions and a thumbnail; XMP with the orientation; IPTC; a profile.
inline void PutPhotoMetadata(Exiv2::Image& Image, bool Iptc)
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
inline QByteArray PhotoFile(const QByteArray& Format, int W, int H)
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
inline bool IsSetAnew(const Exiv2::Exifdatum& D)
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
inline void ExpectSameExif(const Exiv2::ExifData& Source, const Exiv2::ExifData& Output)
{
    for (const Exiv2::Exifdatum& D : Source) {
        if (IsSetAnew(D))
            continue;
        const auto Found = Output.findKey(Exiv2::ExifKey(D.key()));
        ASSERT_NE(Found, Output.end()) << D.key();
        EXPECT_EQ(Found->toString(), D.toString()) << D.key();
    }
}


// ---- hand-made EXIF structures, for damage --------------------------------

// A JPEG whose APP1 holds the TIFF structure Tiff (after "Exif\0\0").
inline QByteArray JpegWithExifBytes(const QByteArray& Tiff)
{
    const QByteArray Jpeg = Encoded("jpeg", 6, 4);
    QByteArray App1("\xFF\xE1", 2);
    const int Length = 2 + 6 + Tiff.size();
    App1.append(char(Length >> 8)).append(char(Length));
    App1.append("Exif\0\0", 6).append(Tiff);
    return Jpeg.left(2) + App1 + Jpeg.mid(2);
}

inline QByteArray LittleEndian(std::initializer_list<std::pair<std::uint32_t, int>> Fields)
{
    QByteArray B;
    for (const auto& [Value, Bytes] : Fields)
        for (int I = 0; I < Bytes; ++I)
            B.append(char(Value >> (8 * I)));
    return B;
}

// IFD0 at 8 with one entry; Next is the offset of the next directory.
inline QByteArray TiffWithOneEntry(std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count,
                                   std::uint32_t Value, std::uint32_t Next)
{
    return QByteArray("II*\0", 4) + LittleEndian({{8, 4}, {1, 2}, {Tag, 2}, {Type, 2}, {Count, 4}, {Value, 4}, {Next, 4}});
}

// What a saved file keeps of Original, read back by exiv2 as Kept: every EXIF
// tag but those set anew, orientation 1, the saved picture's dimensions, no
// camera thumbnail; the XMP (its orientation 1); the profile byte for byte;
// the IPTC when both formats carry it.
inline void ExpectKeptBlocks(const TRead& Original, const TRead& Kept, int Width, int Height, bool Iptc)
{
    EXPECT_TRUE(SameBytes(PhotoIcc, Kept.Icc));
    ExpectSameExif(Original.Exif, Kept.Exif);
    const auto Orientation = Kept.Exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    ASSERT_NE(Orientation, Kept.Exif.end());
    EXPECT_EQ(Orientation->toLong(), 1);
    for (const auto& [Key, Side] : {std::pair<const char*, int>{"Exif.Photo.PixelXDimension", Width},
                                    {"Exif.Photo.PixelYDimension", Height}}) {
        const auto Found = Kept.Exif.findKey(Exiv2::ExifKey(Key));
        ASSERT_NE(Found, Kept.Exif.end()) << Key;
        EXPECT_EQ(Found->toLong(), Side) << Key;
    }
    EXPECT_EQ(Exiv2::ExifThumbC(Kept.Exif).copy().size_, 0) << "the camera's thumbnail shows the unturned picture";

    for (const Exiv2::Xmpdatum& D : Original.Xmp) {
        const auto Found = Kept.Xmp.findKey(Exiv2::XmpKey(D.key()));
        ASSERT_NE(Found, Kept.Xmp.end()) << D.key();
        EXPECT_TRUE(Found->toString() == (D.key() == "Xmp.tiff.Orientation" ? "1" : D.toString())) << D.key();
    }
    if (Iptc) {
        ASSERT_EQ(Kept.Iptc.size(), Original.Iptc.size());
        for (const Exiv2::Iptcdatum& D : Original.Iptc) {
            const auto Found = Kept.Iptc.findKey(Exiv2::IptcKey(D.key()));
            ASSERT_NE(Found, Kept.Iptc.end()) << D.key();
            EXPECT_EQ(Found->toString(), D.toString()) << D.key();
        }
    }
}

// ---- orientation ------------------------------------------------------------

// Where the pixel at (X, Y) of the upright picture lies in the stored one of
// StoredWidth x StoredHeight, for each EXIF orientation.
inline QPoint StoredPlaceOf(int Orientation, int X, int Y, int StoredWidth, int StoredHeight)
{
    const int W = StoredWidth - 1, H = StoredHeight - 1;
    switch (Orientation) {
    case 2: return {W - X, Y};
    case 3: return {W - X, H - Y};
    case 4: return {X, H - Y};
    case 5: return {Y, X};
    case 6: return {Y, H - X};
    case 7: return {W - Y, H - X};
    case 8: return {W - Y, X};
    default: return {X, Y};
    }
}

inline std::unique_ptr<TBitmap32> UprightOf(const TBitmap32& Stored, int Orientation)
{
    const bool Swapped = Orientation >= 5;
    auto Upright = std::make_unique<TBitmap32>(Swapped ? Stored.Height() : Stored.Width(),
                                               Swapped ? Stored.Width() : Stored.Height());
    for (int Y = 0; Y < Upright->Height(); ++Y)
        for (int X = 0; X < Upright->Width(); ++X) {
            const QPoint From = StoredPlaceOf(Orientation, X, Y, Stored.Width(), Stored.Height());
            Upright->SetPixel(X, Y, Stored.Pixel(From.x(), From.y()));
        }
    return Upright;
}

// File with its EXIF orientation set to Orientation (any value) by exiv2.
inline QByteArray WithOrientation(const QByteArray& File, int Orientation)
{
    return WithExiv(File, [&](Exiv2::Image& I) { I.exifData()["Exif.Image.Orientation"] = std::uint16_t(Orientation); });
}

} // namespace velk_testing

#pragma GCC diagnostic pop
