/*
 * Limits integers by comparing against each bound in turn; the byte variant only supplies fixed
 * bounds.
 */
#include "engine/GR32_VelkCommonLib.h"

namespace velk {

std::int32_t Clamp(std::int32_t Value, std::int32_t Low, std::int32_t High)
{
    if (Value < Low)
        return Low;
    if (Value > High)
        return High;
    return Value;
}

std::int32_t Clamp255(std::int32_t Value)
{
    return Clamp(Value, 0, 255);
}

} // namespace velk
