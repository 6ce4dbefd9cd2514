#include "platform/GifStructure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace velk {

namespace {

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* Format, ...)
{
    char Buffer[256];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Buffer, sizeof Buffer, Format, Args);
    va_end(Args);
    throw TGifStructureError(Buffer);
}

constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t Trailer = 0x3B;

class TGifCursor {
public:
    TGifCursor(const std::uint8_t* Data, std::size_t Size) : Data(Data), Size(Size) {}

    // Bytes of What must be there.
    const std::uint8_t* Take(std::size_t Count, const char* What)
    {
        if (Size - At < Count)
            Fail("the file is truncated: %s at byte %zu needs %zu bytes, %zu are left", What, At, Count,
                 Size - At);
        const std::uint8_t* P = Data + At;
        At += Count;
        return P;
    }

    // A colour table of 3 * 2^(N+1) bytes where Packed has its flag set.
    void SkipColourTable(std::uint8_t Packed, const char* What)
    {
        if (Packed & 0x80)
            Take(std::size_t(3) << ((Packed & 7) + 1), What);
    }

    // Data sub-blocks: a length byte and that many bytes, until length 0.
    void SkipSubBlocks(const char* What)
    {
        for (;;) {
            const std::size_t Length = *Take(1, What);
            if (Length == 0)
                return;
            Take(Length, What);
        }
    }

    std::size_t Position() const { return At; }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

} // namespace

void CheckGifStructure(const std::uint8_t* Data, std::size_t Size)
{
    TGifCursor Gif(Data, Size);
    const std::uint8_t* Signature = Gif.Take(6, "the signature");
    if (std::memcmp(Signature, "GIF87a", 6) != 0 && std::memcmp(Signature, "GIF89a", 6) != 0)
        Fail("not a GIF file: it does not begin with \"GIF87a\" or \"GIF89a\"");
    const std::uint8_t* Screen = Gif.Take(7, "the logical screen descriptor");
    Gif.SkipColourTable(Screen[4], "the global colour table");

    int Images = 0;
    for (;;) {
        const std::size_t BlockStart = Gif.Position();
        const std::uint8_t Introducer = *Gif.Take(1, "the next block or the trailer");
        if (Introducer == Trailer)
            break;
        if (Introducer == ExtensionIntroducer) {
            Gif.Take(1, "an extension's label");
            Gif.SkipSubBlocks("an extension's data");
        } else if (Introducer == ImageSeparator) {
            const std::uint8_t* Descriptor = Gif.Take(9, "an image descriptor");
            if ((Descriptor[4] | Descriptor[5] << 8) == 0 || (Descriptor[6] | Descriptor[7] << 8) == 0)
                Fail("the image at byte %zu is empty", BlockStart);
            Gif.SkipColourTable(Descriptor[8], "a local colour table");
            const unsigned CodeSize = *Gif.Take(1, "an image's code size");
            if (CodeSize < 1 || CodeSize > 8)
                Fail("the image at byte %zu has an LZW code size of %u", BlockStart, CodeSize);
            Gif.SkipSubBlocks("an image's data");
            ++Images;
        } else {
            Fail("unknown block 0x%02X at byte %zu", Introducer, BlockStart);
        }
    }
    if (Images == 0)
        Fail("the file holds no image");
}

} // namespace velk
