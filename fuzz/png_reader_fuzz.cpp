// libFuzzer target of the PNG readers (io/PngReader, and io/DeepPng for
// files of 16-bit samples): any bytes either give a complete picture of the
// size asked about, or a TPngReadError; nothing is read outside the input
// and no libpng error escapes as anything else.
#include "io/DeepPng.h"
#include "io/PngReader.h"
#include "fuzz/size_check.h"

#include <cstdlib>

namespace {

using velk::fuzz::TAskedSize;
using velk::fuzz::TTooLarge;

template <typename TDecode>
void Check(TDecode Decode, const std::uint8_t* Data, std::size_t Size)
{
    TAskedSize Asked;
    try {
        const auto Picture = Decode(Data, Size, velk::fuzz::SizeCheck(Asked));
        if (Picture->Width() != Asked.Width || Picture->Height() != Asked.Height)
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
