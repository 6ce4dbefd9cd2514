/*
 * Pairs a histogram with a pixel-sharing copy of its picture, so validity is a memory-identity
 * test rather than a pixel comparison.
 */
#include "imaging/CountedPicture.h"

namespace velk {

void TCountedPicture::Count(const TBitmap32& Picture)
{
    Clear();
    if (Picture.Empty())
        return;
    // Counted into a local, so an exception from Calculate leaves both members cleared.
    auto Fresh = std::make_unique<TVelkHistogram32>();
    Fresh->Calculate(Picture);
    Counted.Assign(Picture);
    Counts = std::move(Fresh);
}

bool TCountedPicture::Describes(const TBitmap32& Picture) const
{
    // Sharing pixel memory implies the same size: a resize gives fresh memory.
    return Counts && Picture.SharesPixelsWith(Counted);
}

std::unique_ptr<TVelkHistogram32> TCountedPicture::TakeCountsOf(const TBitmap32& Picture)
{
    std::unique_ptr<TVelkHistogram32> Taken;
    if (Describes(Picture))
        Taken = std::move(Counts);
    // Must follow the move, or reset would destroy the counts being returned.
    Clear();
    return Taken;
}

void TCountedPicture::Clear()
{
    Counts.reset();
    Counted.SetSize(0, 0);
}

} // namespace velk
