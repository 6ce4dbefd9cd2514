// libFuzzer target of the netpbm reader (io/DeepPnm): any bytes either give
// a complete picture of the size asked about, or a TPnmReadError with a
// message; nothing is read outside the input. The 8-bit decode is the
// reduction of the 16-bit one, and a decoded picture written back at maxval
// 65535 reads back the same.
#include "io/DeepPnm.h"
#include "fuzz/size_check.h"

#include <cstdlib>
#include <vector>

namespace {

template <typename TBitmap>
using TDecoder = std::unique_ptr<TBitmap> (*)(const std::uint8_t*, std::size_t,
                                              const std::function<void(int Width, int Height)>&,
                                              const std::function<bool()>&);

template <typename TBitmap>
std::unique_ptr<TBitmap> Decoded(TDecoder<TBitmap> Decode, const std::uint8_t* Data, std::size_t Size)
{
    velk::fuzz::TAskedSize Asked;
    try {
        auto Picture = Decode(Data, Size, velk::fuzz::SizeCheck(Asked), {});
        if (!Picture || Picture->Width() != Asked.Width || Picture->Height() != Asked.Height)
            std::abort();
        return Picture;
    } catch (const velk::TPnmReadError& E) {
        if (E.what()[0] == '\0')
            std::abort();
    } catch (const velk::fuzz::TTooLarge&) {
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const auto Deep = Decoded<velk::TBitmap64>(velk::DecodeDeepPnm, Data, Size);
    const auto Reduced = Decoded<velk::TBitmap32>(velk::DecodeDeepPnmReduced, Data, Size);
    if (!Deep != !Reduced)
        std::abort();
    if (!Deep)
        return 0;
    for (std::size_t I = 0; I < Deep->PixelCount(); ++I) {
        const velk::TColor64 C = Deep->Bits()[I];
        if (C.A != 0xFFFF || Reduced->Bits()[I] !=
                                 velk::Color32(velk::Level8Of16(C.R), velk::Level8Of16(C.G), velk::Level8Of16(C.B)))
            std::abort();
    }
    std::vector<std::uint8_t> Written;
    velk::EncodeDeepPnm(*Deep, false, [&](const void* Bytes, std::size_t Count) {
        Written.insert(Written.end(), static_cast<const std::uint8_t*>(Bytes),
                       static_cast<const std::uint8_t*>(Bytes) + Count);
        return true;
    });
    const auto Again = velk::DecodeDeepPnm(Written.data(), Written.size(), {});
    for (std::size_t I = 0; I < Deep->PixelCount(); ++I)
        if (Again->Bits()[I] != Deep->Bits()[I])
            std::abort();
    return 0;
}
