#include "imaging/GR32_VelkHistogramLib.h"

#include "platform/Canvas.h"
#include "platform/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace velk {

namespace {

constexpr int HistogramChannels = 4;
constexpr int Levels = 256;
constexpr int PictureSize = 256;

// The base of the logarithmic scale is this decimal constant, not e.
constexpr long double LogBase = 2.71828L;

// Exact tallies of one chunk of rows, whatever the picture's size.
using TLevelTallies = std::array<std::array<std::uint64_t, Levels>, HistogramChannels>;

// Neighbouring pixels of a photograph mostly share their levels. Counted into
// one table, each increment would wait for the store of the one before it;
// spread over four tables in turn, consecutive increments hit different
// addresses and overlap. 32-bit counters keep all four tables (16 KiB) in L1.
// The tables lie 4 KiB + 64 bytes apart: at exactly 4 KiB the processor takes
// a load from one table for a pending store to another and stalls on it.
constexpr int Lanes = 4;
constexpr std::size_t LaneStride = std::size_t(HistogramChannels) * Levels + 16;

struct TLaneCounters {
    alignas(64) std::uint32_t Count[Lanes][LaneStride];
};

// The channel tables of a lane lie one after another: Value, Red, Green,
// Blue. Indices are size_t so that the table offsets fold into the address.
inline void CountPixel(std::uint32_t* Lane, TColor32 P)
{
    const std::size_t R = (P >> 16) & 0xFF;
    const std::size_t G = (P >> 8) & 0xFF;
    const std::size_t B = P & 0xFF;
    const std::size_t V = std::max(R, std::max(G, B));
    ++Lane[V];
    ++Lane[Levels + R];
    ++Lane[2 * Levels + G];
    ++Lane[3 * Levels + B];
}

void FlushLanes(TLaneCounters& C, TLevelTallies& Tally)
{
    for (int Lane = 0; Lane < Lanes; ++Lane)
        for (int Channel = 0; Channel < HistogramChannels; ++Channel)
            for (int Level = 0; Level < Levels; ++Level)
                Tally[Channel][Level] += C.Count[Lane][Channel * Levels + Level];
    std::memset(C.Count, 0, sizeof C.Count);
}

// Counts rows FirstRow .. EndRow - 1 of Source into Tally. A 32-bit counter
// holds at most 2^32 - 1 pixels, so the lanes are emptied into the 64-bit
// tallies before a row could make any of them overflow.
void CountRows(const TBitmap32& Source, int FirstRow, int EndRow, TLevelTallies& Tally)
{
    TLaneCounters C;
    std::memset(C.Count, 0, sizeof C.Count);
    const int Width = Source.Width();
    constexpr std::uint64_t CounterLimit = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t Pending = 0;
    for (int Y = FirstRow; Y < EndRow; ++Y) {
        if (Pending + std::uint64_t(Width) > CounterLimit) {
            FlushLanes(C, Tally);
            Pending = 0;
        }
        Pending += std::uint64_t(Width);
        const TColor32* Row = Source.ScanLine(Y);
        int X = 0;
        for (; X + Lanes <= Width; X += Lanes) {
            CountPixel(C.Count[0], Row[X]);
            CountPixel(C.Count[1], Row[X + 1]);
            CountPixel(C.Count[2], Row[X + 2]);
            CountPixel(C.Count[3], Row[X + 3]);
        }
        for (; X < Width; ++X)
            CountPixel(C.Count[0], Row[X]);
    }
    FlushLanes(C, Tally);
}

// Nearest integer, ties to even, held in 64 bits; saturates far outside.
std::int64_t NearestInt64(long double Value)
{
    if (std::isnan(Value))
        return 0;
    const long double R = std::nearbyint(Value);
    if (R <= -9.0e18L)
        return std::numeric_limits<std::int64_t>::min();
    if (R >= 9.0e18L)
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(R);
}

} // namespace

TVelkHistogram32::TVelkHistogram32() : Bitmap(std::make_unique<TBitmap32>())
{
    Bitmap->SetWidth(PictureSize);
    Bitmap->SetHeight(PictureSize);
}

TVelkHistogram32::~TVelkHistogram32()
{
    Bitmap.reset();
    FreeCounts();
}

void TVelkHistogram32::Calculate(const TBitmap32& Source)
{
    AllocateCounts(HistogramChannels - 1);
    for (auto& Channel : Counts)
        std::fill(Channel.begin(), Channel.end(), 0.0);
    AccumulatePixels(Source);
}

void TVelkHistogram32::AllocateCounts(int LastChannel)
{
    const int N = LastChannel < 0 ? 0 : LastChannel + 1;
    if (N == ChannelCount)
        return;
    std::vector<std::vector<double>> Fresh(std::size_t(N), std::vector<double>(Levels, 0.0));
    FreeCounts();
    Counts = std::move(Fresh);
    ChannelCount = N;
}

void TVelkHistogram32::FreeCounts()
{
    if (Counts.empty())
        return;
    Counts.clear();
    Counts.shrink_to_fit();
    ChannelCount = 0;
}

void TVelkHistogram32::AccumulatePixels(const TBitmap32& Source)
{
    if (ChannelCount < HistogramChannels || Source.Empty())
        return;
    // Every chunk counts into tallies of its own and adds them to the total
    // once it is done; integer sums do not depend on the split or the order.
    // Nothing is allocated for the pass.
    const TRowPlan Plan = PlanRows(Source.Height(), std::size_t(Source.Width()) * sizeof(TColor32),
                                   TPassWeight::ComputeBound);
    TLevelTallies Total = {};
    std::mutex TotalMutex;
    RunRows(Plan, [&](int, int FirstRow, int EndRow) {
        TLevelTallies Tally = {};
        CountRows(Source, FirstRow, EndRow, Tally);
        const std::lock_guard<std::mutex> Lock(TotalMutex);
        for (int Channel = 0; Channel < HistogramChannels; ++Channel)
            for (int Level = 0; Level < Levels; ++Level)
                Total[Channel][Level] += Tally[Channel][Level];
    });
    for (int Channel = 0; Channel < HistogramChannels; ++Channel)
        for (int Level = 0; Level < Levels; ++Level)
            Counts[Channel][Level] += double(Total[Channel][Level]);
}

double TVelkHistogram32::GetMaximum(int Channel) const
{
    if (Counts.empty() || Channel < 0 || Channel >= ChannelCount)
        return 0.0;
    double Maximum = 0.0;
    for (int Level = 0; Level < Levels; ++Level)
        if (Counts[Channel][Level] > Maximum)
            Maximum = Counts[Channel][Level];
    return Maximum;
}

double TVelkHistogram32::GetScaledMaximum(int Channel) const
{
    const double Maximum = GetMaximum(Channel);
    if (Scale != hsLogarithmic)
        return Maximum;
    if (Maximum <= 0.0)
        return 1.0;
    return double(std::log((long double)Maximum) / std::log(LogBase));
}

void TVelkHistogram32::Render(int Channel)
{
    const TRect Clip = Bitmap->Canvas().ClipRect();
    Bitmap->FillRect(Clip.Left, Clip.Top, Clip.Right, Clip.Bottom, BackgroundColor);
    if (Channel < 0 || Channel >= ChannelCount)
        return;
    const int W = Bitmap->Width();
    const int H = Bitmap->Height();
    // The divisor is kept in 64 bits: a picture of more than 2^31 pixels of one
    // level must not wrap it.
    const std::int64_t Divisor = NearestInt64(GetScaledMaximum(Channel));
    for (int X = 0; X < W; ++X) {
        const int First = int(std::int64_t(X) * Levels / W);
        const int Last = int((std::int64_t(X) + 1) * Levels / W);
        DrawColumnAgainst(Channel, X, First, Last, Divisor, H);
    }
}

void TVelkHistogram32::DrawColumn(int Channel, int X, int First, int Last, int Divisor, int Height)
{
    DrawColumnAgainst(Channel, X, First, Last, Divisor, Height);
}

void TVelkHistogram32::DrawColumnAgainst(int Channel, int X, int First, int Last,
                                         std::int64_t Divisor, int Height)
{
    double V = 0.0;
    int Level = First;
    do {
        const double Count = GetCount(Channel, Level);
        if (Count > V)
            V = Count;
        ++Level;
    } while (Level < Last);
    // In logarithmic scale a largest count of 1 gives the divisor 0 while every
    // counted level has the logarithm 0; such columns stay empty, as a level
    // counted once does under any other maximum.
    if (V <= 0.0 || Divisor <= 0 || Height <= 0)
        return;
    long double Exact;
    if (Scale == hsLogarithmic)
        Exact = (std::log((long double)V) / std::log(LogBase)) * (long double)(Height - 1) /
                (long double)Divisor;
    else
        Exact = (long double)(Height - 1) * (long double)V / (long double)Divisor;
    const std::int64_t H = NearestInt64(Exact);
    if (H <= 0)
        return;
    // Rows above the top edge are clipped away, so a taller column is cut to
    // the picture's height before it reaches the int coordinates of the line.
    const int Drawn = int(std::min<std::int64_t>(H, Height));
    Bitmap->Line(X, Height - 1, X, Height - 1 - Drawn, ColumnColor);
}

} // namespace velk
