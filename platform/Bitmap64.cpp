/*
 * Stores 16-bit-per-channel pixels in one solely owned block and reduces them to an 8-bit bitmap.
 * Construction, sizing and Assign all go through Reallocate, which keeps the size and the block in
 * step. The reduction sizes its destination first, then fetches both pixel pointers, then converts
 * chunks of rows.
 */
#include "platform/Bitmap64.h"

#include "platform/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace velk {

TBitmap64::TBitmap64(int Width, int Height) { SetSize(Width, Height); }

TBitmap64::TBitmap64(TBitmap64&& Other) noexcept
    : FWidth(std::exchange(Other.FWidth, 0)), FHeight(std::exchange(Other.FHeight, 0)),
      FBits(std::move(Other.FBits))
{
}

TBitmap64& TBitmap64::operator=(TBitmap64&& Other) noexcept
{
    if (&Other != this) {
        FWidth = std::exchange(Other.FWidth, 0);
        FHeight = std::exchange(Other.FHeight, 0);
        FBits = std::move(Other.FBits);
    }
    return *this;
}

bool TBitmap64::Reallocate(int NewWidth, int NewHeight, bool Zeroed)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return false;
    // Widened before multiplying: 50000 x 50000 is 2500000000, too large for a 32-bit int.
    const std::size_t Count = std::size_t(NewWidth) * std::size_t(NewHeight);
    std::unique_ptr<TColor64[]> Fresh;
    if (Count > 0) {
        // Default-initialised storage is left as the allocator gives it; the
        // zeroed form asks for zeroed pages at once rather than a later pass.
        Fresh.reset(Zeroed ? new TColor64[Count]() : new TColor64[Count]);
    }
    // Members change only after the allocation has succeeded, so a throw leaves the old picture
    // whole; until here both blocks exist at once.
    FBits = std::move(Fresh);
    FWidth = NewWidth;
    FHeight = NewHeight;
    return true;
}

void TBitmap64::SetSize(int NewWidth, int NewHeight) { Reallocate(NewWidth, NewHeight, true); }

void TBitmap64::SetSizeForOverwrite(int NewWidth, int NewHeight)
{
    Reallocate(NewWidth, NewHeight, false);
}

void TBitmap64::Assign(const TBitmap64& Source)
{
    if (&Source == this)
        return;
    SetSizeForOverwrite(Source.FWidth, Source.FHeight);
    // An empty Source has null pixels, which memcpy must not be given.
    if (!Source.Empty())
        std::memcpy(FBits.get(), Source.FBits.get(), Source.ByteCount());
}

void TBitmap64::Clear(TColor64 Color) { std::fill_n(FBits.get(), PixelCount(), Color); }

void ReduceToBitmap32(const TBitmap64& Source, TBitmap32& Destination)
{
    Destination.SetSizeForOverwrite(Source.Width(), Source.Height());
    if (Source.Empty())
        return;
    const TColor64* From = Source.Bits();
    // Fetched once on the calling thread, since this call may replace shared pixel memory.
    TColor32* To = Destination.BitsForOverwrite();
    const std::size_t Width = std::size_t(Source.Width());
    const std::size_t BytesPerRow = Width * (sizeof(TColor64) + sizeof(TColor32));
    ForEachRowChunk(Source.Height(), BytesPerRow, [&](int FirstRow, int EndRow) {
        // Rows have no padding, so one flat index spans the chunk: at Width 100, rows 2 up to 5
        // are pixels 200 to 499.
        const std::size_t End = std::size_t(EndRow) * Width;
        for (std::size_t I = std::size_t(FirstRow) * Width; I < End; ++I) {
            const TColor64 C = From[I];
            To[I] = Color32(Level8Of16(C.R), Level8Of16(C.G), Level8Of16(C.B), Level8Of16(C.A));
        }
    });
}

} // namespace velk
