// The JPEG and PNG codecs on their own: refusals, sinks that fail, grey
// JPEGs, and the size limit checked before pixels are allocated.
#include "io/JpegCodec.h"
#include "io/PngWriter.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velk;

namespace {

std::vector<std::uint8_t> Jpeg(const TBitmap32& P, int Quality = 92)
{
    std::vector<std::uint8_t> Bytes;
    EncodeJpeg(P, Quality, [&](const void* Data, std::size_t Size) {
        const auto* B = static_cast<const std::uint8_t*>(Data);
        Bytes.insert(Bytes.end(), B, B + Size);
        return true;
    });
    return Bytes;
}

std::unique_ptr<TBitmap32> Gradient(int W, int H)
{
    auto P = std::make_unique<TBitmap32>(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            P->SetPixel(X, Y, Color32(std::uint8_t(X * 4), std::uint8_t(Y * 4), 128));
    return P;
}

TEST(JpegCodec, DecodesWhatItEncodesAtItsSizeWithAlpha255)
{
    const auto P = Gradient(33, 17);
    const std::vector<std::uint8_t> File = Jpeg(*P);
    const auto Read = DecodeJpeg(File.data(), File.size());
    ASSERT_EQ(Read->Width(), 33);
    ASSERT_EQ(Read->Height(), 17);
    for (std::size_t I = 0; I < Read->PixelCount(); ++I)
        ASSERT_EQ(AlphaComponent(Read->Bits()[I]), 255);
    EXPECT_NEAR(RedComponent(Read->Pixel(20, 5)), 80, 6);
}

TEST(JpegCodec, RefusesDamagedOrForeignDataAndHugePictures)
{
    const std::vector<std::uint8_t> File = Jpeg(*Gradient(64, 64));
    const std::vector<std::uint8_t> Truncated(File.begin(), File.begin() + std::ptrdiff_t(File.size() / 2));
    EXPECT_THROW(DecodeJpeg(Truncated.data(), Truncated.size()), TJpegCodecError);
    const std::uint8_t Png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    EXPECT_THROW(DecodeJpeg(Png, sizeof Png), TJpegCodecError);
    EXPECT_THROW(DecodeJpeg(File.data(), File.size(), 64 * 64 - 1), TJpegCodecError);
    EXPECT_NO_THROW(DecodeJpeg(File.data(), File.size(), 64 * 64));
}

TEST(JpegCodec, GreyPictureComesOutGrey)
{
    QImage Grey(16, 8, QImage::Format_Grayscale8);
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 16; ++X)
            Grey.setPixel(X, Y, qRgb(X * 16, X * 16, X * 16));
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Grey.save(&Buffer, "JPEG", 100));
    const auto Read = DecodeJpeg(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size()));
    for (std::size_t I = 0; I < Read->PixelCount(); ++I) {
        const TColor32 C = Read->Bits()[I];
        ASSERT_EQ(RedComponent(C), GreenComponent(C));
        ASSERT_EQ(GreenComponent(C), BlueComponent(C));
        ASSERT_EQ(AlphaComponent(C), 255);
    }
}

TEST(Codecs, SinkThatFailsStopsTheEncodingWithAnError)
{
    const auto Picture = Gradient(64, 64);
    const TBitmap32& P = *Picture;
    int Calls = 0;
    const TByteSink Refusing = [&](const void*, std::size_t) { ++Calls; return false; };
    EXPECT_THROW(EncodePng(P, Refusing), TPngWriteError);
    EXPECT_EQ(Calls, 1);
    EXPECT_THROW(EncodeJpeg(P, 92, Refusing), TJpegCodecError);
    TBitmap32 Empty;
    EXPECT_THROW(EncodePng(Empty, Refusing), TPngWriteError);
    EXPECT_THROW(EncodeJpeg(Empty, 92, Refusing), TJpegCodecError);
    EXPECT_THROW(EncodeJpeg(P, 0, Refusing), TJpegCodecError);
}

} // namespace
