#include "imaging/GR32_VelkLutLib.h"

#include "engine/GR32_VelkCommonLib.h"
#include "platform/ParallelRows.h"

#include <cassert>
#include <cmath>

namespace velk {

namespace {

// Tables 0..2 widened to 32 bits with each output level already shifted to
// its component's place, so that a pixel costs three loads and three ORs.
struct TPlacedTables {
    std::uint32_t Red[256];
    std::uint32_t Green[256];
    std::uint32_t Blue[256];
};

void PlaceTables(const TVelkLut& Lut, TPlacedTables& Placed)
{
    assert(Lut.Tables.size() >= 3);
    assert(Lut.Tables[0].size() >= 256 && Lut.Tables[1].size() >= 256 &&
           Lut.Tables[2].size() >= 256);
    const std::uint8_t* Red = Lut.Tables[0].data();
    const std::uint8_t* Green = Lut.Tables[1].data();
    const std::uint8_t* Blue = Lut.Tables[2].data();
    for (int I = 0; I < 256; ++I) {
        Placed.Red[I] = std::uint32_t(Red[I]) << 16;
        Placed.Green[I] = std::uint32_t(Green[I]) << 8;
        Placed.Blue[I] = Blue[I];
    }
}

// Reads each source pixel once before its destination pixel is written, so a
// row may be mapped in place.
void MapRow(const TPlacedTables& Placed, const TColor32* Source, TColor32* Destination, int Width)
{
    const std::uint32_t* Red = Placed.Red;
    const std::uint32_t* Green = Placed.Green;
    const std::uint32_t* Blue = Placed.Blue;
    for (int X = 0; X < Width; ++X) {
        const TColor32 C = Source[X];
        Destination[X] = (C & 0xFF000000u) | Red[(C >> 16) & 0xFF] | Green[(C >> 8) & 0xFF] |
                         Blue[C & 0xFF];
    }
}

// Rows of pictures Width pixels wide, through pointers fetched before the
// pass: a bitmap's writable accessors are not for worker threads.
void MapRows(const TPlacedTables& Placed, const TColor32* Source, TColor32* Destination, int Width,
             int FirstRow, int EndRow)
{
    for (int Y = FirstRow; Y < EndRow; ++Y) {
        const std::size_t Offset = std::size_t(Y) * std::size_t(Width);
        MapRow(Placed, Source + Offset, Destination + Offset, Width);
    }
}

} // namespace

void ClearLut(TVelkLut& Lut)
{
    std::vector<std::vector<std::uint8_t>>().swap(Lut.Tables);
    Lut.ChannelCount = 0;
}

void ApplyLut(const TVelkLut& Lut, const TBitmap32& Source, TBitmap32& Destination)
{
    TPlacedTables Placed;
    PlaceTables(Lut, Placed);
    Destination.SetSize(Source.Width(), Source.Height());
    if (Source.Empty())
        return;
    // Every pixel is written: a destination that shares its pixels (with
    // the source or another copy) gets fresh memory rather than a copy. The
    // source's pixels stay alive meanwhile, held by their other sharers.
    const TColor32* From = Source.Bits();
    TColor32* To = Destination.BitsForOverwrite();
    const int Width = Source.Width();
    const std::size_t BytesPerRow = std::size_t(Width) * sizeof(TColor32) * 2;
    ForEachRowChunk(Source.Height(), BytesPerRow, [&](int FirstRow, int EndRow) {
        MapRows(Placed, From, To, Width, FirstRow, EndRow);
    });
}

void ApplyLutRows(const TVelkLut& Lut, const TBitmap32& Source, TBitmap32& Destination,
                  int FirstRow, int EndRow)
{
    assert(Destination.Width() == Source.Width() && Destination.Height() == Source.Height());
    assert(FirstRow >= 0 && FirstRow <= EndRow && EndRow <= Source.Height());
    TPlacedTables Placed;
    PlaceTables(Lut, Placed);
    // Rows outside the range keep their pixels: a shared destination is copied.
    const TColor32* From = Source.Bits();
    TColor32* To = Destination.Bits();
    MapRows(Placed, From, To, Source.Width(), FirstRow, EndRow);
}

void BuildLut(TVelkLut& Lut, const TCurveSet& Curves, int N)
{
    assert(N >= 1 && N <= 4);
    ClearLut(Lut);
    // Built aside and moved in, so that a failed allocation leaves an empty
    // table rather than a count that promises tables which are not there.
    std::vector<std::vector<std::uint8_t>> Tables(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I) {
        std::vector<std::uint8_t>& Table = Tables[std::size_t(I)];
        Table.resize(256);
        for (int J = 0; J < 256; ++J) {
            const double V = J / 255.0;
            const double R = CurveLookup(Curves, N, I, V);
            // The scaled value is near an integer (the curve entry itself), so
            // rounding absorbs the double rounding of the lookup.
            const long double Scaled = static_cast<long double>(R) * 255.0L;
            Table[std::size_t(J)] = std::uint8_t(Clamp(std::int32_t(std::nearbyint(Scaled)), 0, 255));
        }
    }
    Lut.Tables = std::move(Tables);
    Lut.ChannelCount = std::uint32_t(N);
}

void FreeLut(TVelkLut& Lut)
{
    ClearLut(Lut);
}

} // namespace velk
