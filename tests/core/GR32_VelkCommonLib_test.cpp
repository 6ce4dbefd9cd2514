/*
 * Checks two integer clamps: Clamp with bounds given by the caller, from a table of named cases,
 * and Clamp255, which is compared with plain comparisons from -1000 to 1000 and at both ends of
 * the 32-bit range.
 */
#include "engine/GR32_VelkCommonLib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velk {
namespace {

constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();

TEST(ClampTest, Cases)
{
    struct Case {
        const char* Name;
        std::int32_t Value, Low, High, Expected;
    };
    const Case Cases[] = {
        {"above high", 300, 0, 255, 255},
        {"below low", -7, 0, 255, 0},
        {"inside", 128, 0, 255, 128},
        {"at low", 0, 0, 255, 0},
        {"at high", 255, 0, 255, 255},
        {"int32 minimum", IntMin, 0, 255, 0},
        {"int32 maximum", IntMax, 0, 255, 255},
        {"negative range", -50, -100, -10, -50},
        // With Low > High the order of the tests decides: below Low gives Low,
        // anything else High.
        {"crossed bounds, below low", 5, 10, 0, 10},
        {"crossed bounds, above low", 20, 10, 0, 0},
        {"crossed bounds, between", 7, 10, 5, 10},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Clamp(C.Value, C.Low, C.High), C.Expected) << C.Name;
}

TEST(Clamp255Test, MatchesClampToByteRangeAroundTheLevels)
{
    // The range runs several multiples of 256 past the levels on both sides, so a result that
    // merely kept the low byte would show: 256 must give 255, not 0.
    for (std::int32_t V = -1000; V <= 1000; ++V) {
        const std::int32_t Expected = V < 0 ? 0 : (V > 255 ? 255 : V);
        ASSERT_EQ(Clamp255(V), Expected) << "value " << V;
    }
    EXPECT_EQ(Clamp255(IntMin), 0);
    EXPECT_EQ(Clamp255(IntMax), 255);
}

} // namespace
} // namespace velk
