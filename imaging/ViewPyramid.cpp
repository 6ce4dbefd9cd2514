#include "imaging/ViewPyramid.h"

#include "platform/ParallelRows.h"

#include <cstdint>

namespace velk {

namespace {

// Two components of a pixel in 16-bit lanes: blue and red, or (after a shift
// by 8) green and alpha. Four of them summed stay below 2^16 in each lane.
constexpr std::uint32_t LaneMask = 0x00FF00FFu;

// The mean of four summed lanes, ties to even, lane by lane: the quotient
// s / 4 rounds up when the remainder is 3, or 2 with an odd quotient, which
// is when remainder + (quotient & 1) + 1 reaches 4.
inline std::uint32_t QuarterLanes(std::uint32_t Sum)
{
    const std::uint32_t Quotient = (Sum >> 2) & LaneMask;
    const std::uint32_t Remainder = Sum & 0x00030003u;
    return Quotient + (((Remainder + (Quotient & 0x00010001u) + 0x00010001u) >> 2) & 0x00010001u);
}

inline TColor32 MeanOfFour(TColor32 A, TColor32 B, TColor32 C, TColor32 D)
{
    const std::uint32_t Low = (A & LaneMask) + (B & LaneMask) + (C & LaneMask) + (D & LaneMask);
    const std::uint32_t High = ((A >> 8) & LaneMask) + ((B >> 8) & LaneMask) + ((C >> 8) & LaneMask) +
                               ((D >> 8) & LaneMask);
    return QuarterLanes(Low) | (QuarterLanes(High) << 8);
}

// The mean of two, ties to even: half the sum, plus one when the sum is odd
// and its half is odd too.
inline TColor32 MeanOfTwo(TColor32 A, TColor32 B)
{
    TColor32 Result = 0;
    for (int Shift = 0; Shift < 32; Shift += 8) {
        const unsigned Sum = ((A >> Shift) & 0xFFu) + ((B >> Shift) & 0xFFu);
        const unsigned Half = Sum >> 1;
        Result |= TColor32(Half + (Sum & Half & 1u)) << Shift;
    }
    return Result;
}

void HalveRows(const TBitmap32& Source, TBitmap32& Target, int FirstRow, int EndRow)
{
    const int SourceWidth = Source.Width();
    const int PairedColumns = SourceWidth / 2;
    const bool OddColumn = SourceWidth % 2 != 0;
    for (int Y = FirstRow; Y < EndRow; ++Y) {
        const TColor32* Upper = Source.ScanLine(2 * Y);
        TColor32* Out = Target.ScanLine(Y);
        if (2 * Y + 1 < Source.Height()) {
            const TColor32* Lower = Source.ScanLine(2 * Y + 1);
            for (int X = 0; X < PairedColumns; ++X)
                Out[X] = MeanOfFour(Upper[2 * X], Upper[2 * X + 1], Lower[2 * X], Lower[2 * X + 1]);
            if (OddColumn)
                Out[PairedColumns] = MeanOfTwo(Upper[SourceWidth - 1], Lower[SourceWidth - 1]);
        } else {
            for (int X = 0; X < PairedColumns; ++X)
                Out[X] = MeanOfTwo(Upper[2 * X], Upper[2 * X + 1]);
            if (OddColumn)
                Out[PairedColumns] = Upper[SourceWidth - 1];
        }
    }
}

} // namespace

void HalvePicture(const TBitmap32& Source, TBitmap32& Target)
{
    if (Source.Empty()) {
        Target.SetSize(0, 0);
        return;
    }
    const int Width = (Source.Width() + 1) / 2;
    const int Height = (Source.Height() + 1) / 2;
    if (Target.Width() != Width || Target.Height() != Height)
        Target.SetSizeForOverwrite(Width, Height);
    // Each target row reads two source rows: the pass is planned on what it reads.
    ForEachRowChunk(Height, std::size_t(Source.Width()) * 2 * sizeof(TColor32),
                    [&](int FirstRow, int EndRow) { HalveRows(Source, Target, FirstRow, EndRow); });
}

void TViewPyramid::Build(const TBitmap32& Picture, int Depth)
{
    if (Depth < 1) {
        Clear();
        return;
    }
    Levels.resize(std::size_t(Depth));
    const TBitmap32* Above = &Picture;
    for (auto& Level : Levels) {
        if (!Level)
            Level = std::make_unique<TBitmap32>();
        HalvePicture(*Above, *Level);
        Above = Level.get();
    }
}

void TViewPyramid::Clear() { Levels.clear(); }

} // namespace velk
