// libFuzzer target of the PNG readers (io/PngReader, and io/DeepPng for
// files of 16-bit samples): any bytes either give a complete picture of the
// size asked about, or a TPngReadError; nothing is read outside the input
// and no libpng error escapes as anything else.
#include "io/DeepPng.h"
#include "io/PngReader.h"

#include <cstdlib>

namespace {

// Small enough that a file declaring a huge picture stays inside libFuzzer's memory limit.
constexpr long long FuzzMaxPixels = 1 << 20;

struct TTooLarge {};

template <typename TDecode>
void Check(TDecode Decode, const std::uint8_t* Data, std::size_t Size)
{
    int AskedWidth = 0, AskedHeight = 0;
    try {
        const auto Picture = Decode(Data, Size, [&](int Width, int Height) {
            AskedWidth = Width;
            AskedHeight = Height;
            if (Width <= 0 || Height <= 0)
                std::abort();
            if ((long long)Width * Height > FuzzMaxPixels)
                throw TTooLarge{};
        });
        if (Picture->Width() != AskedWidth || Picture->Height() != AskedHeight)
            std::abort();
    } catch (const velk::TPngReadError& E) {
        if (E.what()[0] == '\0')
            std::abort();
    } catch (const TTooLarge&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    Check([](const std::uint8_t* D, std::size_t S, const auto& CheckSize) { return velk::DecodePng(D, S, CheckSize); },
          Data, Size);
    if (velk::PngHasSixteenBitSamples(Data, Size))
        Check([](const std::uint8_t* D, std::size_t S, const auto& CheckSize) { return velk::DecodeDeepPng(D, S, CheckSize); },
              Data, Size);
    return 0;
}
