#include "imaging/ViewPyramid.h"

#include "platform/ParallelRows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// QuarterLanes for eight 16-bit sums at once.
inline __m128i QuarterSums(__m128i Sum)
{
    const __m128i One = _mm_set1_epi16(1);
    const __m128i Quotient = _mm_srli_epi16(Sum, 2);
    const __m128i Remainder = _mm_and_si128(Sum, _mm_set1_epi16(3));
    const __m128i Up = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Remainder, _mm_and_si128(Quotient, One)), One), 2);
    return _mm_add_epi16(Quotient, Up);
}

// Four target pixels from eight pixels of each of two source rows.
inline void MeanOfFourTimesFour(const TColor32* Upper, const TColor32* Lower, TColor32* Out)
{
    const __m128i Zero = _mm_setzero_si128();
    const __m128i U0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Upper));
    const __m128i U1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Upper + 4));
    const __m128i L0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lower));
    const __m128i L1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lower + 4));
    // Columns 0,1 | 2,3 | 4,5 | 6,7 summed down the two rows, 16 bits a component.
    const __m128i S01 = _mm_add_epi16(_mm_unpacklo_epi8(U0, Zero), _mm_unpacklo_epi8(L0, Zero));
    const __m128i S23 = _mm_add_epi16(_mm_unpackhi_epi8(U0, Zero), _mm_unpackhi_epi8(L0, Zero));
    const __m128i S45 = _mm_add_epi16(_mm_unpacklo_epi8(U1, Zero), _mm_unpacklo_epi8(L1, Zero));
    const __m128i S67 = _mm_add_epi16(_mm_unpackhi_epi8(U1, Zero), _mm_unpackhi_epi8(L1, Zero));
    // Each pair of columns added: the low halves pair with the high halves.
    const __m128i A = _mm_add_epi16(_mm_unpacklo_epi64(S01, S23), _mm_unpackhi_epi64(S01, S23));
    const __m128i B = _mm_add_epi16(_mm_unpacklo_epi64(S45, S67), _mm_unpackhi_epi64(S45, S67));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_packus_epi16(QuarterSums(A), QuarterSums(B)));
}
#endif

// Rows FirstRow .. EndRow - 1 of the halved Source into Target, the pixels
// of a picture (Source.Width() + 1) / 2 wide, fetched before the pass.
void HalveRows(const TBitmap32& Source, TColor32* Target, int FirstRow, int EndRow)
{
    const int SourceWidth = Source.Width();
    const int PairedColumns = SourceWidth / 2;
    const bool OddColumn = SourceWidth % 2 != 0;
    const std::size_t TargetWidth = std::size_t(SourceWidth + 1) / 2;
    for (int Y = FirstRow; Y < EndRow; ++Y) {
        const TColor32* Upper = Source.ScanLine(2 * Y);
        TColor32* Out = Target + std::size_t(Y) * TargetWidth;
        if (2 * Y + 1 < Source.Height()) {
            const TColor32* Lower = Source.ScanLine(2 * Y + 1);
            int X = 0;
#if defined(__SSE2__)
            for (; X + 4 <= PairedColumns; X += 4)
                MeanOfFourTimesFour(Upper + 2 * X, Lower + 2 * X, Out + X);
#endif
            for (; X < PairedColumns; ++X)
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
    TColor32* To = Target.BitsForOverwrite();
    // Each target row reads two source rows: the pass is planned on what it reads.
    ForEachRowChunk(Height, std::size_t(Source.Width()) * 2 * sizeof(TColor32),
                    [&](int FirstRow, int EndRow) { HalveRows(Source, To, FirstRow, EndRow); });
}

namespace {

// The source pixels each target pixel overlaps along one axis, and by how much.
struct TAxisWeights {
    std::vector<int> First;                 // first source index of each target index
    std::vector<int> Count;                 // how many source indices it overlaps
    std::vector<std::size_t> Offset;        // where its weights start in Weights
    std::vector<std::uint64_t> Weights;     // overlap lengths, summing to SourceSize
};

TAxisWeights AxisWeights(int SourceSize, int TargetSize)
{
    TAxisWeights Axis;
    Axis.First.resize(std::size_t(TargetSize));
    Axis.Count.resize(std::size_t(TargetSize));
    Axis.Offset.resize(std::size_t(TargetSize));
    const long long S = SourceSize, T = TargetSize;
    for (long long Target = 0; Target < T; ++Target) {
        const long long Begin = Target * S, End = (Target + 1) * S;
        const long long First = Begin / T;
        Axis.First[std::size_t(Target)] = int(First);
        Axis.Offset[std::size_t(Target)] = Axis.Weights.size();
        int Count = 0;
        for (long long I = First; I < S && I * T < End; ++I, ++Count)
            Axis.Weights.push_back(std::uint64_t(std::min((I + 1) * T, End) - std::max(I * T, Begin)));
        Axis.Count[std::size_t(Target)] = Count;
    }
    return Axis;
}

// Numerator / Denominator rounded to nearest, ties to even.
inline std::uint64_t RoundedQuotient(std::uint64_t Numerator, std::uint64_t Denominator)
{
    std::uint64_t Quotient = Numerator / Denominator;
    const std::uint64_t Twice = 2 * (Numerator % Denominator);
    if (Twice > Denominator || (Twice == Denominator && (Quotient & 1u)))
        ++Quotient;
    return Quotient;
}

} // namespace

void ShrinkPicture(const TBitmap32& Source, TBitmap32& Target, int Width, int Height)
{
    if (Source.Empty() || Width < 1 || Height < 1) {
        Target.SetSize(0, 0);
        return;
    }
    Width = std::min(Width, Source.Width());
    Height = std::min(Height, Source.Height());
    if (Target.Width() != Width || Target.Height() != Height)
        Target.SetSizeForOverwrite(Width, Height);
    const TAxisWeights Across = AxisWeights(Source.Width(), Width);
    const TAxisWeights Down = AxisWeights(Source.Height(), Height);
    const std::uint64_t Denominator = std::uint64_t(Source.Width()) * std::uint64_t(Source.Height());
    TColor32* To = Target.BitsForOverwrite();
    const std::size_t RowsPerTarget = std::size_t(Source.Height() / Height + 2);
    ForEachRowChunk(Height, RowsPerTarget * std::size_t(Source.Width()) * sizeof(TColor32),
                    [&](int FirstRow, int EndRow) {
                        std::vector<std::uint64_t> Sums(std::size_t(Width) * 4);
                        for (int Y = FirstRow; Y < EndRow; ++Y) {
                            std::fill(Sums.begin(), Sums.end(), 0);
                            for (int J = 0; J < Down.Count[std::size_t(Y)]; ++J) {
                                const std::uint64_t RowWeight = Down.Weights[Down.Offset[std::size_t(Y)] + std::size_t(J)];
                                const TColor32* Line = Source.ScanLine(Down.First[std::size_t(Y)] + J);
                                for (int X = 0; X < Width; ++X) {
                                    std::uint64_t B = 0, G = 0, R = 0, A = 0;
                                    const std::uint64_t* W = &Across.Weights[Across.Offset[std::size_t(X)]];
                                    const TColor32* P = Line + Across.First[std::size_t(X)];
                                    for (int I = 0; I < Across.Count[std::size_t(X)]; ++I) {
                                        const TColor32 C = P[I];
                                        B += W[I] * (C & 0xFFu);
                                        G += W[I] * ((C >> 8) & 0xFFu);
                                        R += W[I] * ((C >> 16) & 0xFFu);
                                        A += W[I] * (C >> 24);
                                    }
                                    std::uint64_t* Sum = &Sums[std::size_t(X) * 4];
                                    Sum[0] += RowWeight * B;
                                    Sum[1] += RowWeight * G;
                                    Sum[2] += RowWeight * R;
                                    Sum[3] += RowWeight * A;
                                }
                            }
                            TColor32* Out = To + std::size_t(Y) * std::size_t(Width);
                            for (int X = 0; X < Width; ++X) {
                                const std::uint64_t* Sum = &Sums[std::size_t(X) * 4];
                                Out[X] = TColor32(RoundedQuotient(Sum[0], Denominator)) |
                                         (TColor32(RoundedQuotient(Sum[1], Denominator)) << 8) |
                                         (TColor32(RoundedQuotient(Sum[2], Denominator)) << 16) |
                                         (TColor32(RoundedQuotient(Sum[3], Denominator)) << 24);
                            }
                        }
                    });
}

void TViewPyramid::Build(const TBitmap32& Picture, int Depth)
{
    if (Depth < 1) {
        Clear();
        return;
    }
    Depth = std::min(Depth, MaxDepth);
    Levels.resize(std::size_t(Depth));
    int Width = Picture.Width(), Height = Picture.Height();
    for (auto& Level : Levels) {
        if (!Level)
            Level = std::make_unique<TBitmap32>();
        if (Picture.Empty()) {
            Level->SetSize(0, 0);
            continue;
        }
        Width = (Width + 1) / 2;
        Height = (Height + 1) / 2;
        if (Level->Width() != Width || Level->Height() != Height)
            Level->SetSizeForOverwrite(Width, Height);
    }
    if (Picture.Empty())
        return;
    // One pass over bands of 2^Depth picture rows: a band gives whole rows
    // of every level, each level's rows made from those of the level above
    // that the same band has just made, while they are still in the cache.
    std::vector<TColor32*> LevelBits;
    for (const std::unique_ptr<TBitmap32>& Level : Levels)
        LevelBits.push_back(Level->BitsForOverwrite());
    const int BandRows = 1 << Depth;
    const int Bands = int((Picture.Height() + (long long)BandRows - 1) / BandRows);
    ForEachRowChunk(Bands, std::size_t(BandRows) * std::size_t(Picture.Width()) * sizeof(TColor32),
                    [&](int FirstBand, int EndBand) {
                        for (int Band = FirstBand; Band < EndBand; ++Band) {
                            const TBitmap32* Above = &Picture;
                            for (int K = 1; K <= Depth; ++K) {
                                const TBitmap32& Level = *Levels[std::size_t(K - 1)];
                                const int Shift = Depth - K;
                                const long long First = (long long)Band << Shift;
                                const long long End = std::min<long long>((long long)(Band + 1) << Shift, Level.Height());
                                if (First < End)
                                    HalveRows(*Above, LevelBits[std::size_t(K - 1)], int(First), int(End));
                                Above = &Level;
                            }
                        }
                    });
}

void TViewPyramid::Clear() { Levels.clear(); }

} // namespace velk
