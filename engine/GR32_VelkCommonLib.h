// Integer clamps shared by the curve arithmetic, the lookup tables and the
// graph editing.
//
// Both work on plain 32-bit integers and never fail. The low bound is tested
// before the high one, so with Low > High every value below Low gives Low and
// every other value gives High.
#pragma once

#include <cstdint>

namespace velk {

// Low when Value < Low, else High when Value > High, else Value.
std::int32_t Clamp(std::int32_t Value, std::int32_t Low, std::int32_t High);

// Clamp(Value, 0, 255): brings a level or a pointer position into 0..255.
std::int32_t Clamp255(std::int32_t Value);

} // namespace velk
