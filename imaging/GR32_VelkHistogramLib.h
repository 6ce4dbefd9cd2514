// The histogram of a picture and the 256 x 256 picture of one of its channels.
//
// Rules:
// - Channels are numbered as the curve channels: 0 Value (the largest of red,
//   green and blue), 1 Red, 2 Green, 3 Blue. There are no counts for alpha, and
//   alpha never affects a count.
// - Counts[c][v] is the number of pixels whose channel c has level v: a whole
//   number held as a double. ChannelCount always equals Counts.size(), and every
//   inner array has 256 entries.
// - The object owns Bitmap (256 x 256) and the counts. Bitmap's pixels are
//   undefined until the first Render, which clears and redraws all of them.
// - Nothing recounts or redraws on its own: Calculate after the source changes,
//   Render after Calculate or after Scale changes.
#pragma once

#include "platform/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velk {

enum THistogramScale : std::uint8_t { hsLinear, hsLogarithmic };

class TVelkHistogram32 {
public:
    // Bitmap sized 256 x 256 (pixels not set), no counts, linear scale.
    TVelkHistogram32();
    // Frees Bitmap, then the counts.
    virtual ~TVelkHistogram32();

    TVelkHistogram32(const TVelkHistogram32&) = delete;
    TVelkHistogram32& operator=(const TVelkHistogram32&) = delete;

    // Counts of Source alone, for channels 0..3. The arrays are reused once
    // they exist. Bitmap is not redrawn.
    void Calculate(const TBitmap32& Source);

    // Room for channels 0..LastChannel, all counts 0. Keeps the arrays and
    // their counts untouched when the number of channels is unchanged. The new
    // arrays are built before the old ones go, so a failed allocation leaves
    // the counts as they were. A negative LastChannel + 1 counts as 0.
    void AllocateCounts(int LastChannel);
    // Releases all counts; ChannelCount becomes 0.
    void FreeCounts();

    // Adds every pixel of Source to the counts without clearing them first.
    // Needs four channels; with fewer it leaves the counts alone.
    void AccumulatePixels(const TBitmap32& Source);

    // Unchecked: Channel < ChannelCount, Level 0..255.
    double GetCount(int Channel, int Level) const { return Counts[Channel][Level]; }
    // The largest count of the channel; 0 without counts or for a channel
    // beyond ChannelCount.
    double GetMaximum(int Channel) const;

    // Clears Bitmap to BackgroundColor and draws one column per level of the
    // channel. A channel without counts leaves the picture all background. In
    // logarithmic scale a level counted once draws no column, and a channel
    // whose largest count is 1 leaves every column empty.
    void Render(int Channel);

    // GetMaximum, or in logarithmic scale its logarithm to the base 2.71828
    // (1.0 for a maximum of 0).
    double GetScaledMaximum(int Channel) const;

    // Column X from the largest count of levels First .. Last - 1 (at least
    // First), as high as that count against Divisor in a picture Height high:
    // rows Height - h .. Height - 1, clipped. Unchecked: Channel < ChannelCount
    // and the levels within 0..255. A Divisor of 0 or less draws nothing.
    void DrawColumn(int Channel, int X, int First, int Last, int Divisor, int Height);

    std::unique_ptr<TBitmap32> Bitmap;
    TColor32 ColumnColor = 0xFFBFBFBF;
    TColor32 BackgroundColor = 0xFFFFFFFF;
    THistogramScale Scale = hsLinear;
    std::vector<std::vector<double>> Counts;
    std::int32_t ChannelCount = 0;

private:
    // DrawColumn with a 64-bit divisor, as Render needs for huge pictures.
    void DrawColumnAgainst(int Channel, int X, int First, int Last, std::int64_t Divisor, int Height);
};

} // namespace velk
