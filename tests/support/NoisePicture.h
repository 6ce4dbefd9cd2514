// Pictures of reproducible noise: every channel, alpha included, takes every
// level, and neighbouring pixels differ.
#pragma once

#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <cstddef>
#include <cstdint>

namespace velk_testing {

// Fills B from a xorshift generator started at Seed (not 0).
inline void FillNoise(velk::TBitmap32& B, std::uint64_t Seed)
{
    for (std::size_t I = 0; I < B.PixelCount(); ++I) {
        Seed ^= Seed << 13;
        Seed ^= Seed >> 7;
        Seed ^= Seed << 17;
        B.Bits()[I] = velk::TColor32(Seed >> 20);
    }
}

// The 16-bit form: every component takes its own 16 bits of the generator.
inline void FillNoise(velk::TBitmap64& B, std::uint64_t Seed)
{
    for (std::size_t I = 0; I < B.PixelCount(); ++I) {
        Seed ^= Seed << 13;
        Seed ^= Seed >> 7;
        Seed ^= Seed << 17;
        B.Bits()[I] = velk::Color64(std::uint16_t(Seed), std::uint16_t(Seed >> 16),
                                    std::uint16_t(Seed >> 32), std::uint16_t(Seed >> 48));
    }
}

} // namespace velk_testing
