#include "platform/GifStructure.h"

#include "platform/LittleEndian.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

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

    // Calls Byte(b) for every byte of the chain of data sub-blocks that
    // starts here (a length byte and that many bytes, until length 0), which
    // it skips.
    template <typename TByteHandler>
    void ReadSubBlocks(const char* What, TByteHandler&& Byte)
    {
        for (;;) {
            const std::size_t Length = *Take(1, What);
            if (Length == 0)
                return;
            const std::uint8_t* P = Take(Length, What);
            for (std::size_t I = 0; I < Length; ++I)
                Byte(P[I]);
        }
    }

    void SkipSubBlocks(const char* What)
    {
        ReadSubBlocks(What, [](std::uint8_t) {});
    }

    std::size_t Position() const { return At; }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

// The LZW code stream of one image, followed without producing pixels:
// every code must be one the decoder knows at that point, and the codes
// must give at least the image's Pixels pixels before the end code or the
// end of the data. Only the lengths of the table's strings are kept.
class TLzwCheck {
public:
    TLzwCheck(unsigned MinimumCodeSize, std::uint64_t Pixels)
        : Clear(1u << MinimumCodeSize), MinimumCodeSize(MinimumCodeSize), Needed(Pixels)
    {
        Restart();
    }

    void Byte(std::uint8_t B)
    {
        if (Ended) // bytes after the end code are padding
            return;
        Bits |= std::uint32_t(B) << BitCount;
        BitCount += 8;
        while (!Ended && BitCount >= CodeSize) {
            const unsigned Code = Bits & ((1u << CodeSize) - 1);
            Bits >>= CodeSize;
            BitCount -= CodeSize;
            Take(Code);
        }
    }

    // Throws unless the image's pixels were all given.
    void Finish(std::size_t ImageStart) const
    {
        if (Faulty)
            Fail("the image at byte %zu has corrupt LZW data: code %u where the table has %u entries",
                 ImageStart, FaultyCode, FaultyNext);
        if (Given < Needed)
            Fail("the image at byte %zu ends after %llu of its %llu pixels", ImageStart,
                 (unsigned long long)Given, (unsigned long long)Needed);
    }

private:
    void Restart()
    {
        CodeSize = MinimumCodeSize + 1;
        Next = Clear + 2;
        Previous = NoCode;
    }

    void Take(unsigned Code)
    {
        if (Code == Clear) {
            Restart();
            return;
        }
        if (Code == Clear + 1) { // end of information
            Ended = true;
            return;
        }
        std::uint32_t Length;
        if (Code < Clear)
            Length = 1;
        else if (Previous != NoCode && Code < Next)
            Length = Lengths[Code];
        else if (Previous != NoCode && Code == Next) // the string just being defined
            Length = LengthOf(Previous) + 1;
        else {
            Faulty = true;
            FaultyCode = Code;
            FaultyNext = Next;
            Ended = true;
            return;
        }
        Given += Length;
        if (Previous != NoCode && Next < TableSize) {
            Lengths[Next] = LengthOf(Previous) + 1;
            ++Next;
            if (Next == (1u << CodeSize) && CodeSize < 12)
                ++CodeSize;
        }
        Previous = Code;
    }

    std::uint32_t LengthOf(unsigned Code) const { return Code < Clear ? 1 : Lengths[Code]; }

    static constexpr unsigned TableSize = 4096;
    static constexpr unsigned NoCode = ~0u;
    const unsigned Clear;
    const unsigned MinimumCodeSize;
    const std::uint64_t Needed;
    std::uint32_t Lengths[TableSize] = {};
    unsigned CodeSize = 0, Next = 0, Previous = NoCode;
    std::uint32_t Bits = 0;
    unsigned BitCount = 0;
    std::uint64_t Given = 0;
    bool Ended = false, Faulty = false;
    unsigned FaultyCode = 0, FaultyNext = 0;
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
            const unsigned Width = LittleEndianU16(Descriptor + 4), Height = LittleEndianU16(Descriptor + 6);
            if (Width == 0 || Height == 0)
                Fail("the image at byte %zu is empty", BlockStart);
            Gif.SkipColourTable(Descriptor[8], "a local colour table");
            const unsigned CodeSize = *Gif.Take(1, "an image's code size");
            if (CodeSize < 1 || CodeSize > 8)
                Fail("the image at byte %zu has an LZW code size of %u", BlockStart, CodeSize);
            // The table's lengths take 16 KiB: on the heap, not the stack.
            auto Lzw = std::make_unique<TLzwCheck>(CodeSize, std::uint64_t(Width) * Height);
            Gif.ReadSubBlocks("an image's data", [&](std::uint8_t B) { Lzw->Byte(B); });
            Lzw->Finish(BlockStart);
            ++Images;
        } else {
            Fail("unknown block 0x%02X at byte %zu", Introducer, BlockStart);
        }
    }
    if (Images == 0)
        Fail("the file holds no image");
}

} // namespace velk
