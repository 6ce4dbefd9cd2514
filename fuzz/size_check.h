// The size check the picture-reader fuzzers give a decoder: it keeps the
// size asked about, so that the picture can be held to it; a size that is
// not positive aborts (the reader must refuse it first), and one over
// FuzzMaxPixels is refused with TTooLarge, so that a file declaring a huge
// picture stays inside libFuzzer's memory limit.
#pragma once

#include <cstdlib>
#include <functional>

namespace velk::fuzz {

constexpr long long FuzzMaxPixels = 1 << 20;

struct TTooLarge {};

struct TAskedSize {
    int Width = 0;
    int Height = 0;
};

inline std::function<void(int Width, int Height)> SizeCheck(TAskedSize& Asked)
{
    return [&Asked](int Width, int Height) {
        Asked = {Width, Height};
        if (Width <= 0 || Height <= 0)
            std::abort();
        if ((long long)Width * Height > FuzzMaxPixels)
            throw TTooLarge{};
    };
}

} // namespace velk::fuzz
