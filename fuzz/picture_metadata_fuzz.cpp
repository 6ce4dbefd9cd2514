// libFuzzer target of the metadata path (io/PictureMetadata): any bytes are
// read through exiv2 and our own chunk readers without an exception, and
// what was read goes into a small PNG and a small JPEG, which stay pictures
// of their size whatever the metadata did.
#include "io/JpegWriter.h"
#include "io/PictureMetadata.h"
#include "io/PngReader.h"
#include "io/PngWriter.h"

#include <turbojpeg.h>

#include <cstdlib>

namespace {

QByteArray Encoded(bool Jpeg)
{
    velk::TBitmap32 Picture(3, 2);
    Picture.Clear(velk::Color32(200, 100, 50));
    QByteArray Bytes;
    const velk::TByteSink Sink = [&Bytes](const void* Data, std::size_t Size) {
        Bytes.append(static_cast<const char*>(Data), qsizetype(Size));
        return true;
    };
    if (Jpeg)
        velk::EncodeJpeg(Picture, 90, Sink);
    else
        velk::EncodePng(Picture, Sink);
    return Bytes;
}

void CheckJpeg(const QByteArray& File)
{
    tjhandle Decoder = tjInitDecompress();
    int Width = 0, Height = 0, Subsampling = 0, Colourspace = 0;
    const int Failed = tjDecompressHeader3(Decoder, reinterpret_cast<const unsigned char*>(File.constData()),
                                           (unsigned long)File.size(), &Width, &Height, &Subsampling, &Colourspace);
    tjDestroy(Decoder);
    if (Failed || Width != 3 || Height != 2)
        std::abort();
}

void CheckPng(const QByteArray& File)
{
    try {
        const auto Picture = velk::DecodePng(reinterpret_cast<const std::uint8_t*>(File.constData()),
                                             std::size_t(File.size()), [](int, int) {});
        if (Picture->Width() != 3 || Picture->Height() != 2)
            std::abort();
    } catch (const velk::TPngReadError&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static const QByteArray Png = Encoded(false), Jpeg = Encoded(true);
    const velk::TPictureMetadata Metadata = velk::ReadPictureMetadata(Data, Size);
    if (Metadata.Orientation < 1 || Metadata.Orientation > 8)
        std::abort();
    QByteArray PngOut = Png, JpegOut = Jpeg;
    velk::WritePictureMetadata(Metadata, PngOut, "png", 3, 2);
    velk::WritePictureMetadata(Metadata, JpegOut, "jpeg", 3, 2);
    CheckPng(PngOut);
    CheckJpeg(JpegOut);
    return 0;
}
