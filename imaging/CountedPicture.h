// A picture's histogram counted ahead of the moment it is needed: the main
// window counts its document when "Curves..." goes down, so that the click
// that follows finds the counts made and the dialog opens without a pass
// over the picture.
//
// Rules:
// - Count keeps a copy of the picture. The copy shares the picture's pixel
//   memory, so it costs no memory of its own while neither is written.
// - The counts describe a picture only while it shares that memory. A write
//   to the picture or to any bitmap sharing it gives the writer memory of its
//   own, and from then on the counts describe neither: stale counts are never
//   handed out.
// - TakeCountsOf hands the counts out once, and Clear drops them; both let
//   the copy go, so that later writes to the picture copy nothing.
#pragma once

#include "imaging/GR32_VelkHistogramLib.h"
#include "platform/Bitmap32.h"

#include <memory>

namespace velk {

class TCountedPicture {
public:
    // Counts Picture (channels 0..3, as TVelkHistogram32::Calculate) and keeps
    // a copy of it; the counts made before go. An empty picture counts as
    // nothing.
    void Count(const TBitmap32& Picture);

    // Whether the counts describe Picture's pixels as they are now.
    bool Describes(const TBitmap32& Picture) const;

    // The counts if they describe Picture, else null; either way they are gone
    // afterwards.
    std::unique_ptr<TVelkHistogram32> TakeCountsOf(const TBitmap32& Picture);

    void Clear();

private:
    TBitmap32 Counted;
    std::unique_ptr<TVelkHistogram32> Counts;
};

} // namespace velk
