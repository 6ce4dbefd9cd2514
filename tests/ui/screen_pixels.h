// Shared by the tests of what the controls show on a screen: a picture in a
// screen's colours as Little CMS converts it pixel by pixel, a bitmap shown
// in blocks of device pixels, and tagged files to show.
#pragma once

#include "io/PictureMetadata.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap32.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velk::test {

// Picture's opaque pixels as Little CMS converts them, one at a time, from
// From into To (empty: sRGB), relative colorimetric with black-point
// compensation.
inline std::unique_ptr<TBitmap32> ConvertedApart(const TBitmap32& Picture, const std::vector<std::uint8_t>& From,
                                                 const std::vector<std::uint8_t>& To = {})
{
    cmsHPROFILE In = cmsOpenProfileFromMem(From.data(), cmsUInt32Number(From.size()));
    cmsHPROFILE Out = To.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(To.data(), cmsUInt32Number(To.size()));
    cmsHTRANSFORM Apart = cmsCreateTransform(In, TYPE_BGRA_8, Out, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    auto Result = std::make_unique<TBitmap32>(Picture.Width(), Picture.Height());
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            TColor32 C = Picture.Pixel(X, Y) | 0xFF000000u;
            cmsDoTransform(Apart, &C, &C, 1);
            Result->SetPixel(X, Y, C);
        }
    cmsDeleteTransform(Apart);
    cmsCloseProfile(In);
    cmsCloseProfile(Out);
    return Result;
}

// Empty when the first Width x Height device pixels of Image show Level
// with each of its pixels a Block x Block square.
inline std::string BlocksDifference(const QImage& Image, const TBitmap32& Level, int Block)
{
    if (Image.width() < Level.Width() * Block || Image.height() < Level.Height() * Block)
        return "too small: " + std::to_string(Image.width()) + " x " + std::to_string(Image.height());
    for (int Y = 0; Y < Level.Height() * Block; ++Y)
        for (int X = 0; X < Level.Width() * Block; ++X)
            if (Image.pixel(X, Y) != (Level.Pixel(X / Block, Y / Block) | 0xFF000000u))
                return "first difference at (" + std::to_string(X) + ", " + std::to_string(Y) + ")";
    return std::string();
}

// An opaque noise picture of Width x Height pixels.
inline std::unique_ptr<TBitmap32> OpaqueNoise(int Width, int Height, std::uint64_t Seed)
{
    auto Picture = std::make_unique<TBitmap32>(Width, Height);
    velk_testing::FillNoise(*Picture, Seed);
    for (std::size_t I = 0; I < Picture->PixelCount(); ++I)
        Picture->Bits()[I] |= 0xFF000000u;
    return Picture;
}

// A PNG carrying Profile byte for byte in its iCCP chunk.
inline QString TaggedPng(const QTemporaryDir& Folder, const char* Name, const TBitmap32& Picture,
                         const std::vector<std::uint8_t>& Profile)
{
    const QString Path = Folder.filePath(QString::fromLatin1(Name));
    SavePicture(Picture, Path);
    if (Profile.empty())
        return Path;
    TPictureMetadata Metadata;
    Metadata.IccProfile = QByteArray(reinterpret_cast<const char*>(Profile.data()), qsizetype(Profile.size()));
    EXPECT_TRUE(WritePictureMetadata(Metadata, Path, "png", Picture.Width(), Picture.Height()).isEmpty());
    return Path;
}

} // namespace velk::test
