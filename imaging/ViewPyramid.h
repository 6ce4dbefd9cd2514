// Halved levels of a picture, for showing it below 1:1.
//
// Rules:
// - Level 0 is the picture itself and is not held here. Level k + 1 is level
//   k halved: (w + 1) / 2 x (h + 1) / 2 pixels, so an odd last column or row
//   is halved on its own; a side of 1 stays 1.
// - Each pixel of a halved level is the area average of the 2 x 2, 2 x 1,
//   1 x 2 or 1 x 1 pixels of the level above that it covers: per component,
//   alpha included, the exact mean rounded to nearest with ties to even.
// - Build runs each level's rows in parallel on the worker pool; the result
//   does not depend on how the rows were split.
#pragma once

#include "platform/Bitmap32.h"

#include <memory>
#include <vector>

namespace velk {

// Target := Source halved as above. An empty Source gives an empty Target.
// Target must not be Source.
void HalvePicture(const TBitmap32& Source, TBitmap32& Target);

// Target := Source shrunk to Width x Height (each at least 1 and at most
// Source's side) by exact area averaging: with Source's pixel i spanning
// [i * Width, (i + 1) * Width) and Target's pixel t spanning [t * SW, (t + 1) * SW)
// on a common axis (SW the source width; likewise down), each component of a
// target pixel is the overlap-weighted mean of the source pixels, rounded to
// nearest with ties to even, computed in integers. Rows run in parallel.
// An empty Source, or a size below 1, gives an empty Target.
void ShrinkPicture(const TBitmap32& Source, TBitmap32& Target, int Width, int Height);

class TViewPyramid {
public:
    // Beyond this every level of any picture is 1 x 1.
    static constexpr int MaxDepth = 24;

    // Levels 1 .. Depth of Picture (Depth at most MaxDepth); Picture is only
    // read, and not kept. Levels of an unchanged size keep their memory.
    // Depth < 1 clears. The levels are made in one pass over bands of
    // 2^Depth picture rows, each band's rows of every level while they are
    // still in the cache.
    void Build(const TBitmap32& Picture, int Depth);
    // Releases every level.
    void Clear();

    int Depth() const { return int(Levels.size()); }
    // Level K, 1 <= K <= Depth().
    const TBitmap32& Level(int K) const { return *Levels[std::size_t(K - 1)]; }

private:
    std::vector<std::unique_ptr<TBitmap32>> Levels;
};

} // namespace velk
