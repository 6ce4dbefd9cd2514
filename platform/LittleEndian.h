// Little-endian fields of the picture files (BMP, GIF), read from bytes.
//
// Rules:
// - The caller has checked that the bytes are there.
// - Inline, header only: the BMP reader's row kernels read a 16-bit pixel
//   through LittleEndianU16, and a call per pixel would cost more than the
//   read.
#pragma once

#include <cstdint>

namespace velk {

inline std::uint16_t LittleEndianU16(const std::uint8_t* P) { return std::uint16_t(P[0] | (P[1] << 8)); }

inline std::uint32_t LittleEndianU32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) |
           (std::uint32_t(P[3]) << 24);
}

inline std::int32_t LittleEndianI32(const std::uint8_t* P) { return std::int32_t(LittleEndianU32(P)); }

} // namespace velk
