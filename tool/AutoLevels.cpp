/*
 * Finds the levels between which a channel's pixels lie, leaving out at most a thousandth at
 * either end, and moves the curve's end points there. AutoCurves joins the two steps for each
 * colour channel and reports the changed ones as bits. A curve is recalculated only if a point
 * moved or went.
 */
#include "tool/AutoLevels.h"

#include "tool/GraphEditing.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace velk {

namespace {

using TWide = unsigned __int128; // 1000 times a 64-bit count

// A count held as a double is a whole number; negative ones do not occur.
std::uint64_t WholeCount(double Count)
{
    return Count > 0 ? std::uint64_t(Count) : 0;
}

} // namespace

TLevelSpan ClippedSpan(const std::vector<double>& Counts)
{
    assert(Counts.size() == std::size_t(CurveLevels));
    TWide N = 0;
    for (double Count : Counts)
        N += WholeCount(Count);
    TLevelSpan Span;
    if (N == 0)
        return Span;
    TWide Sum = 0;
    for (int L = 0; L < CurveLevels && Span.Lo < 0; ++L) {
        Sum += WholeCount(Counts[std::size_t(L)]);
        // Strictly greater: of 5000 pixels, the first 5 are passed over and the level holding the
        // sixth becomes Lo.
        if (1000 * Sum > N)
            Span.Lo = L;
    }
    Sum = 0;
    for (int H = CurveLevels - 1; H >= 0 && Span.Hi < 0; --H) {
        Sum += WholeCount(Counts[std::size_t(H)]);
        if (1000 * Sum > N)
            Span.Hi = H;
    }
    return Span;
}

bool StretchChannel(TCurveSet& Curves, int Channel, TLevelSpan Span)
{
    TCurvePoint* Points = Curves.Points[Channel];
    const int First = FirstPoint(Points), Last = LastPoint(Points);
    if (Curves.Kind[Channel] != ckSmooth || Span.Lo < 0 || Span.Lo >= Span.Hi || First < 0 || First == Last)
        return false;
    TCurvePoint Before[CurvePointSlots];
    std::memcpy(Before, Points, sizeof(Before));
    // Points on or outside the span go because the end points take over its limits; kept, they
    // would share an x with an end or lie beyond it.
    for (int I = 0; I < CurvePointSlots; ++I)
        if (I != First && I != Last && Points[I].X != EmptySlot && (Points[I].X <= Span.Lo || Points[I].X >= Span.Hi))
            Points[I] = {EmptySlot, EmptySlot};
    Points[First] = {Span.Lo, 0};
    Points[Last] = {Span.Hi, 255};
    if (std::memcmp(Before, Points, sizeof(Before)) == 0)
        return false;
    CalculateCurve(Curves, Channel);
    return true;
}

int AutoCurves(TCurveSet& Curves, const TVelkHistogram32& Histogram)
{
    int Changed = 0;
    for (int Channel : {ccRed, ccGreen, ccBlue})
        if (Channel < Histogram.ChannelCount &&
            StretchChannel(Curves, Channel, ClippedSpan(Histogram.Counts[std::size_t(Channel)])))
            Changed |= 1 << Channel;
    return Changed;
}

} // namespace velk
