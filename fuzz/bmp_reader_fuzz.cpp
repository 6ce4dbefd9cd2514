// libFuzzer target of the BMP reader: any bytes either give a complete
// picture or a TBmpReadError with a message; nothing is read outside the
// input (AddressSanitizer), no undefined arithmetic (UBSan), no hang. Both
// ways in are driven: the bytes in memory (ReadBmp) and the program's own
// path for a file (ReadBmpFile, reading pieces as it decodes), which must
// agree on every input: the same pixels, or both a refusal.
#include "platform/BmpReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Small enough that a run-length file declaring a huge picture in a few
// bytes stays inside libFuzzer's memory limit.
constexpr std::uint64_t FuzzMaxPixels = std::uint64_t(1) << 20;

// 32-bit pixels may carry alpha; every other kind of file gives opaque
// pixels, so a pixel that is not opaque there is one that no byte of the
// file set. Fresh pixel memory of the reader's size (it comes from malloc)
// holds whatever the allocator left in it, often an earlier picture's opaque
// pixels: AddressSanitizer is made to fill every block of up to
// FuzzMaxPixels pixels with 0xBE, so that such a pixel shows.
bool MayCarryAlpha(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 30)
        return true;
    const std::uint32_t HeaderSize = Data[14] | Data[15] << 8 | Data[16] << 16 | std::uint32_t(Data[17]) << 24;
    return HeaderSize != 12 && (Data[28] | Data[29] << 8) == 32;
}

} // namespace

static_assert(FuzzMaxPixels * 4 == 4194304, "the fill size below covers the largest picture");
extern "C" const char* __asan_default_options() { return "malloc_fill_byte=190:max_malloc_fill_size=4194304"; }

// The picture the bytes give through ReadBmpFile, each piece copied from
// the bytes as the file would give it; empty when it is refused. A read
// outside the file is the reader's fault.
std::unique_ptr<velk::TBitmap32> ReadThroughTheFilePath(const std::uint8_t* Data, std::size_t Size)
{
    const auto Read = [&](std::uint64_t Offset, std::size_t Bytes, std::uint8_t* Into) {
        if (Offset > Size || Bytes > Size - Offset)
            std::abort();
        std::memcpy(Into, Data + Offset, Bytes);
    };
    try {
        return velk::ReadBmpFile(Size, Read, FuzzMaxPixels);
    } catch (const velk::TBmpReadError& E) {
        if (E.what()[0] == '\0')
            std::abort();
        return nullptr;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    std::unique_ptr<velk::TBitmap32> Bitmap;
    try {
        Bitmap = velk::ReadBmp(Data, Size, FuzzMaxPixels);
        if (Bitmap->Empty())
            std::abort();
        if (!MayCarryAlpha(Data, Size))
            for (std::size_t I = 0; I < Bitmap->PixelCount(); ++I)
                if (velk::AlphaComponent(Bitmap->Bits()[I]) != 255)
                    std::abort();
    } catch (const velk::TBmpReadError& E) {
        if (E.what()[0] == '\0')
            std::abort();
    }
    const auto FromFile = ReadThroughTheFilePath(Data, Size);
    if (!Bitmap != !FromFile)
        std::abort();
    if (Bitmap && (Bitmap->Width() != FromFile->Width() || Bitmap->Height() != FromFile->Height() ||
                   std::memcmp(Bitmap->Bits(), FromFile->Bits(), Bitmap->PixelCount() * 4) != 0))
        std::abort();
    return 0;
}
