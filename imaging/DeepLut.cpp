#include "imaging/DeepLut.h"

#include "engine/FractionalCurve.h"
#include "platform/ParallelRows.h"

#include <cassert>

namespace velk {

namespace {

// The table build is cut as a picture of 256 rows of 256 levels, so that the
// pool spreads the curve evaluations, which are slow (a cubic solved for each).
constexpr int BuildRows = 256;
constexpr int BuildRowLevels = DeepLevels / BuildRows;

void MapPixels(const TDeepLut& Lut, const TColor64* Source, TColor64* Destination, std::size_t Count)
{
    const std::uint16_t* Red = Lut.Red.data();
    const std::uint16_t* Green = Lut.Green.data();
    const std::uint16_t* Blue = Lut.Blue.data();
    for (std::size_t I = 0; I < Count; ++I) {
        const TColor64 C = Source[I];
        Destination[I] = TColor64{Red[C.R], Green[C.G], Blue[C.B], C.A};
    }
}

} // namespace

void BuildDeepLut(TDeepLut& Lut, const TCurveSet& Curves)
{
    // Built aside and moved in, so that a failed allocation leaves Lut alone.
    std::vector<std::uint16_t> Value(DeepLevels), Red(DeepLevels), Green(DeepLevels), Blue(DeepLevels);
    const TFractionalCurve Curve[4] = {{Curves, ccValue}, {Curves, ccRed}, {Curves, ccGreen}, {Curves, ccBlue}};
    std::uint16_t* Levels[4] = {Value.data(), Red.data(), Green.data(), Blue.data()};
    // All four curves in one pass: each row of the build is the same levels
    // of every curve, and a pass pays the hand-over to the pool only once.
    const TRowPlan Plan = PlanRows(BuildRows, 4 * BuildRowLevels * sizeof(std::uint16_t),
                                   TPassWeight::ComputeBound);
    RunRows(Plan, [&](int, int FirstRow, int EndRow) {
        for (int C = 0; C < 4; ++C)
            for (int V = FirstRow * BuildRowLevels; V < EndRow * BuildRowLevels; ++V)
                Levels[C][V] = Curve[C].Level16(std::uint16_t(V));
    });
    for (int V = 0; V < DeepLevels; ++V) {
        Red[V] = Value[Red[V]];
        Green[V] = Value[Green[V]];
        Blue[V] = Value[Blue[V]];
    }
    Lut.Red = std::move(Red);
    Lut.Green = std::move(Green);
    Lut.Blue = std::move(Blue);
}

void ApplyDeepLut(const TDeepLut& Lut, const TBitmap64& Source, TBitmap64& Destination)
{
    assert(Lut.Built());
    if (&Source != &Destination)
        Destination.SetSizeForOverwrite(Source.Width(), Source.Height());
    if (Source.Empty())
        return;
    const TColor64* From = Source.Bits();
    TColor64* To = Destination.Bits();
    const std::size_t Width = std::size_t(Source.Width());
    ForEachRowChunk(Source.Height(), Width * sizeof(TColor64) * 2, [&](int FirstRow, int EndRow) {
        MapPixels(Lut, From + std::size_t(FirstRow) * Width, To + std::size_t(FirstRow) * Width,
                  std::size_t(EndRow - FirstRow) * Width);
    });
}

void ApplyDeepLutRows(const TDeepLut& Lut, const TBitmap64& Source, TBitmap64& Destination,
                      int FirstRow, int EndRow)
{
    assert(Lut.Built());
    assert(Destination.Width() == Source.Width() && Destination.Height() == Source.Height());
    assert(FirstRow >= 0 && FirstRow <= EndRow && EndRow <= Source.Height());
    const std::size_t Width = std::size_t(Source.Width());
    MapPixels(Lut, Source.Bits() + std::size_t(FirstRow) * Width,
              Destination.Bits() + std::size_t(FirstRow) * Width, std::size_t(EndRow - FirstRow) * Width);
}

} // namespace velk
