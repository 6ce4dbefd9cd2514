#include "platform/Bitmap32.h"

#include "platform/Canvas.h"
#include "platform/HugePageMapping.h"
#include "platform/ParallelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace velk {

// ---------------------------------------------------------------- notifications

TNotifyList::Handle TNotifyList::Subscribe(Handler OnNotify)
{
    Handlers.emplace_back(NextHandle, std::move(OnNotify));
    return NextHandle++;
}

void TNotifyList::Unsubscribe(Handle H)
{
    Handlers.erase(std::remove_if(Handlers.begin(), Handlers.end(),
                                  [H](const auto& Entry) { return Entry.first == H; }),
                   Handlers.end());
}

void TNotifyList::Notify() const
{
    // A copy, so that a handler may subscribe or unsubscribe while we iterate.
    const auto Current = Handlers;
    for (const auto& Entry : Current)
        Entry.second();
}

// ---------------------------------------------------------------- pixel memory

namespace {

// Large pictures come straight from the kernel: the pages are zero without a
// pass over them, and aligned to 2 MiB so that transparent huge pages can back
// them, which makes the first touch of a fresh 100 MB picture several times
// cheaper than with 4 KiB pages. Memory goes back to the system when freed:
// copies that share pixels come and go at the pace of the user's edits, and
// from malloc, once its threshold has risen to their size, they left holes
// in the heap that stayed resident. Small ones (icons, the graph, the bars)
// come from malloc, which reuses freed memory: zeroing that again costs less
// than faulting in fresh pages.
constexpr std::size_t LargeAllocation = std::size_t(1) << 20;

// Whole huge pages: a picture whose last 2 MiB were left to 4 KiB pages paid
// for their faults at every first touch (a 1000 x 1000 picture is 1.9 huge
// pages, and its fresh memory took three times as long to fill).
std::size_t MappedBytes(std::size_t Bytes) { return (Bytes + HugePageSize - 1) & ~(HugePageSize - 1); }

// One freed large mapping kept for the next picture of its size that will be
// overwritten whole. At a release the preview, shared with the view, needs
// new memory, and the view then lets go of the last preview's: taking that
// instead of a fresh mapping spares the kernel's zeroing of every page,
// which cost more than the pass itself. The spare is kept only while a
// picture of its size is in use (the document of an editing session), so an
// idle program holds no picture it does not show. Bitmaps on several
// threads may allocate at once, hence the lock.
struct TMappings {
    std::mutex Lock;
    std::map<std::size_t, int> Live; // mapped size -> mappings in use
    void* Spare = nullptr;
    std::size_t SpareSize = 0;
};

// Never destroyed: bitmaps held in static objects are freed at exit after
// any static of this unit could have been.
TMappings& Mappings()
{
    static TMappings* M = new TMappings;
    return *M;
}

// The spare of that size, counted as in use; null when there is none.
void* TakeSpare(std::size_t Mapped)
{
    TMappings& M = Mappings();
    const std::lock_guard<std::mutex> Guard(M.Lock);
    if (!M.Spare || M.SpareSize != Mapped)
        return nullptr;
    void* Bits = M.Spare;
    M.Spare = nullptr;
    M.SpareSize = 0;
    ++M.Live[Mapped];
    return Bits;
}

void CountMapping(std::size_t Mapped)
{
    TMappings& M = Mappings();
    const std::lock_guard<std::mutex> Guard(M.Lock);
    ++M.Live[Mapped];
}

// A mapping no longer in use becomes the spare (the one kept before goes
// back to the system) while another of its size is in use; else it goes
// back, and a spare of its size with it.
void EndMapping(void* Bits, std::size_t Mapped)
{
    TMappings& M = Mappings();
    void* Unmapped[2] = {nullptr, nullptr};
    std::size_t UnmappedSize[2] = {0, 0};
    {
        const std::lock_guard<std::mutex> Guard(M.Lock);
        const auto In = M.Live.find(Mapped);
        const bool SizeInUse = In != M.Live.end() && --In->second > 0;
        if (In != M.Live.end() && In->second <= 0)
            M.Live.erase(In);
        if (SizeInUse) {
            Unmapped[0] = M.Spare;
            UnmappedSize[0] = M.SpareSize;
            M.Spare = Bits;
            M.SpareSize = Mapped;
        } else {
            Unmapped[0] = Bits;
            UnmappedSize[0] = Mapped;
            if (M.Spare && M.SpareSize == Mapped) {
                Unmapped[1] = M.Spare;
                UnmappedSize[1] = M.SpareSize;
                M.Spare = nullptr;
                M.SpareSize = 0;
            }
        }
    }
    for (int I = 0; I < 2; ++I)
        if (Unmapped[I])
            munmap(Unmapped[I], UnmappedSize[I]);
}

TColor32* AllocatePixels(std::size_t Bytes, bool Zeroed)
{
    if (Bytes < LargeAllocation) {
        // Cache-line aligned: two bitmaps whose rows start 16 bytes apart
        // modulo 4 KiB (where neighbouring malloc blocks land) copy many
        // times slower, the loads waiting on the stores they seem to alias.
        constexpr std::size_t Line = 64;
        void* P = std::aligned_alloc(Line, (Bytes + Line - 1) & ~(Line - 1));
        if (!P)
            throw std::bad_alloc();
        if (Zeroed)
            std::memset(P, 0, Bytes);
        return static_cast<TColor32*>(P);
    }
    const std::size_t Kept = MappedBytes(Bytes);
    if (!Zeroed)
        if (void* Reused = TakeSpare(Kept))
            return static_cast<TColor32*>(Reused);
    void* Fresh = MapHugePageAligned(Kept);
    CountMapping(Kept);
    return static_cast<TColor32*>(Fresh);
}

void FreePixels(TColor32* P, std::size_t Bytes)
{
    if (!P)
        return;
    if (Bytes < LargeAllocation)
        std::free(P);
    else
        EndMapping(P, MappedBytes(Bytes));
}

// A store of Bytes bytes, freed again if the bookkeeping cannot be made.
detail::TPixelStore* NewStore(std::size_t Bytes, bool Zeroed)
{
    TColor32* Bits = AllocatePixels(Bytes, Zeroed);
    try {
        return new detail::TPixelStore{Bits, Bytes, 1};
    } catch (...) {
        FreePixels(Bits, Bytes);
        throw;
    }
}

// Makes a spare of Mapped bytes with its pages in place, unless one is kept.
void PrepareSpare(std::size_t Mapped)
{
    TMappings& M = Mappings();
    {
        const std::lock_guard<std::mutex> Guard(M.Lock);
        if (M.Spare && M.SpareSize == Mapped)
            return;
    }
    auto* Fresh = static_cast<std::uint8_t*>(MapHugePageAligned(Mapped));
    // One write a small page faults in the page around it (a whole huge page
    // where the kernel backs the range with one). The threads fault in their
    // own parts of the range at once.
    constexpr std::size_t Page = 4096;
    ForEachRowChunk(int(Mapped / HugePageSize), HugePageSize, [Fresh](int First, int End) {
        for (std::size_t At = std::size_t(First) * HugePageSize; At < std::size_t(End) * HugePageSize; At += Page)
            Fresh[At] = 0;
    });
    void* Unmapped = Fresh;
    std::size_t UnmappedSize = Mapped;
    {
        const std::lock_guard<std::mutex> Guard(M.Lock);
        // The spare is kept only while a picture of its size is in use, and
        // another thread may have made one meanwhile.
        const bool Wanted = M.Live.count(Mapped) > 0 && !(M.Spare && M.SpareSize == Mapped);
        if (Wanted) {
            std::swap(Unmapped, M.Spare);
            std::swap(UnmappedSize, M.SpareSize);
        }
    }
    if (Unmapped)
        munmap(Unmapped, UnmappedSize);
}

} // namespace

void ReleaseSparePixelMemory()
{
    TMappings& M = Mappings();
    void* Bits = nullptr;
    std::size_t Mapped = 0;
    {
        const std::lock_guard<std::mutex> Guard(M.Lock);
        std::swap(Bits, M.Spare);
        std::swap(Mapped, M.SpareSize);
    }
    if (Bits)
        munmap(Bits, Mapped);
}

// ---------------------------------------------------------------- the bitmap

TBitmap32::TBitmap32() = default;

TBitmap32::TBitmap32(int Width, int Height) { SetSize(Width, Height); }

TBitmap32::~TBitmap32() { ReleaseStore(); }

void TBitmap32::ReleaseStore()
{
    detail::TPixelStore* Store = FStore;
    FStore = nullptr;
    FBits = nullptr;
    // Release and acquire: every sharer's use of the pixels happens before
    // the last one frees them.
    if (Store && Store->Sharers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        FreePixels(Store->Bits, Store->Bytes);
        delete Store;
    }
}

void TBitmap32::PrepareOverwrite() const noexcept
{
    const std::size_t Bytes = PixelCount() * sizeof(TColor32);
    if (!Shared() || Bytes < LargeAllocation)
        return;
    try {
        PrepareSpare(MappedBytes(Bytes));
    } catch (...) {
        // The overwrite maps its memory itself, as without this call.
    }
}

bool TBitmap32::SharesPixelsWith(const TBitmap32& Other) const
{
    return FStore && FStore == Other.FStore;
}

// The copy is made before the shared store is let go, so that a failed
// allocation leaves this bitmap sharing as before.
TColor32* TBitmap32::Unshare(bool Copied)
{
    detail::TPixelStore* Own = NewStore(FStore->Bytes, false);
    if (Copied) {
        const TColor32* From = FStore->Bits;
        TColor32* To = Own->Bits;
        const std::size_t RowBytes = std::size_t(FWidth) * sizeof(TColor32);
        ForEachRowChunk(FHeight, RowBytes * 2, [&](int First, int End) {
            std::memcpy(To + std::size_t(First) * FWidth, From + std::size_t(First) * FWidth,
                        std::size_t(End - First) * RowBytes);
        });
    }
    ReleaseStore();
    FStore = Own;
    FBits = Own->Bits;
    return FBits;
}

TColor32* TBitmap32::BitsForOverwrite() { return Shared() ? Unshare(false) : FBits; }

bool TBitmap32::Reallocate(int NewWidth, int NewHeight, bool Zeroed)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return false;
    const std::size_t Count = std::size_t(NewWidth) * std::size_t(NewHeight);
    if (Count > std::numeric_limits<std::size_t>::max() / sizeof(TColor32) / 2)
        throw std::bad_alloc();
    // Allocate before anything changes, so that a failed allocation leaves
    // the bitmap as it was.
    const std::size_t Bytes = Count * sizeof(TColor32);
    detail::TPixelStore* Fresh = Count ? NewStore(Bytes, Zeroed) : nullptr;
    ReleaseStore();
    FStore = Fresh;
    FBits = Fresh ? Fresh->Bits : nullptr;
    FWidth = NewWidth;
    FHeight = NewHeight;
    return true;
}

void TBitmap32::SetSize(int NewWidth, int NewHeight)
{
    if (!Reallocate(NewWidth, NewHeight, true))
        return;
    OnResize.Notify();
    Changed();
}

void TBitmap32::SetSizeForOverwrite(int NewWidth, int NewHeight)
{
    if (!Reallocate(NewWidth, NewHeight, false))
        return;
    OnResize.Notify();
    Changed();
}

void TBitmap32::Assign(const TBitmap32& Source)
{
    if (&Source == this)
        return;
    // Sharing needs no memory, so nothing below can fail. A source 0 wide
    // and some rows high has no store: the size alone is taken over.
    const bool Resized = Source.FWidth != FWidth || Source.FHeight != FHeight;
    if (Source.FStore != FStore) {
        if (Source.FStore)
            Source.FStore->Sharers.fetch_add(1, std::memory_order_relaxed);
        ReleaseStore();
        FStore = Source.FStore;
        FBits = Source.FBits;
    }
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    if (Resized)
        OnResize.Notify();
    Changed();
}

void TBitmap32::TakePixels(TBitmap32& Source)
{
    if (&Source == this)
        return;
    const bool Resized = Source.FWidth != FWidth || Source.FHeight != FHeight;
    ReleaseStore();
    FStore = Source.FStore;
    FBits = Source.FBits;
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    Source.FStore = nullptr;
    Source.FBits = nullptr;
    Source.FWidth = Source.FHeight = 0;
    if (Resized)
        OnResize.Notify();
    Changed();
}

void TBitmap32::Draw(int X, int Y, const TBitmap32& Source)
{
    if (Empty() || Source.Empty())
        return;
    // Clip in 64 bits: X + Source width may exceed int.
    const long long Left = std::max<long long>(X, 0);
    const long long Top = std::max<long long>(Y, 0);
    const long long Right = std::min<long long>((long long)X + Source.FWidth, FWidth);
    const long long Bottom = std::min<long long>((long long)Y + Source.FHeight, FHeight);
    if (Left < Right && Top < Bottom) {
        const std::size_t SpanBytes = std::size_t(Right - Left) * sizeof(TColor32);
        // A block over the whole bitmap leaves nothing of the old pixels to copy.
        const bool Whole = Left == 0 && Top == 0 && Right == FWidth && Bottom == FHeight;
        const TColor32* From = Source.Bits();
        TColor32* To = Whole ? BitsForOverwrite() : Bits();
        const std::size_t ToWidth = std::size_t(FWidth), FromWidth = std::size_t(Source.FWidth);
        ForEachRowChunk(int(Bottom - Top), SpanBytes, [&](int First, int End) {
            for (long long Row = Top + First; Row < Top + End; ++Row)
                std::memcpy(To + std::size_t(Row) * ToWidth + Left,
                            From + std::size_t(Row - Y) * FromWidth + (Left - X), SpanBytes);
        });
    }
    Changed();
}

void TBitmap32::Clear(TColor32 Color)
{
    std::fill_n(BitsForOverwrite(), PixelCount(), Color);
    Changed();
}

void TBitmap32::FillRectUnnotified(int X1, int Y1, int X2, int Y2, TColor32 Color)
{
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, FWidth);
    Y2 = std::min(Y2, FHeight);
    if (X1 >= X2 || Y1 >= Y2)
        return;
    for (int Row = Y1; Row < Y2; ++Row)
        std::fill(ScanLine(Row) + X1, ScanLine(Row) + X2, Color);
}

void TBitmap32::FillRect(int X1, int Y1, int X2, int Y2, TColor32 Color)
{
    FillRectUnnotified(X1, Y1, X2, Y2, Color);
    Changed();
}

void TBitmap32::FrameRect(int X1, int Y1, int X2, int Y2, TColor32 Color)
{
    if (X1 < X2 && Y1 < Y2) {
        FillRectUnnotified(X1, Y1, X2, Y1 + 1, Color);         // top
        FillRectUnnotified(X1, Y2 - 1, X2, Y2, Color);         // bottom
        FillRectUnnotified(X1, Y1 + 1, X1 + 1, Y2 - 1, Color); // left
        FillRectUnnotified(X2 - 1, Y1 + 1, X2, Y2 - 1, Color); // right
    }
    Changed();
}

// The line walks its major axis one pixel a step; the minor coordinate of
// step i is the start's plus i * |dMinor| / |dMajor| rounded half up, kept
// as an exact integer quotient and remainder. Clipping narrows the steps to
// those whose major coordinate lies inside the bitmap and skips the pixels
// whose minor coordinate does not, so a clipped line sets exactly the
// in-bounds pixels of the unclipped one, at a cost bounded by the bitmap.
void TBitmap32::Line(int X1, int Y1, int X2, int Y2, TColor32 Color)
{
    const long long Dx = (long long)X2 - X1;
    const long long Dy = (long long)Y2 - Y1;
    if ((Dx != 0 || Dy != 0) && !Empty()) {
        const bool XMajor = (Dx < 0 ? -Dx : Dx) >= (Dy < 0 ? -Dy : Dy);
        const long long Major1 = XMajor ? X1 : Y1;
        const long long Minor1 = XMajor ? Y1 : X1;
        const long long DMajor = XMajor ? Dx : Dy;
        const long long DMinor = XMajor ? Dy : Dx;
        const long long MajorStep = DMajor < 0 ? -1 : 1;
        const long long MinorStep = DMinor < 0 ? -1 : 1;
        const long long A = DMinor < 0 ? -DMinor : DMinor; // 0 <= A <= B
        const long long B = DMajor < 0 ? -DMajor : DMajor; // B >= 1
        const long long MajorSize = XMajor ? FWidth : FHeight;
        const long long MinorSize = XMajor ? FHeight : FWidth;

        // Steps 0 .. B-1 (the end pixel, step B, is excluded), narrowed to
        // those whose major coordinate is inside 0 .. MajorSize-1.
        long long First = 0, Last = B - 1;
        if (MajorStep > 0) {
            First = std::max(First, -Major1);
            Last = std::min(Last, MajorSize - 1 - Major1);
        } else {
            First = std::max(First, Major1 - (MajorSize - 1));
            Last = std::min(Last, Major1);
        }
        if (First <= Last) {
            // Minor offset of step i: floor((2 i A + B) / (2 B)).
            using Wide = __int128;
            const Wide Numerator = Wide(2) * First * A + B;
            long long Offset = (long long)(Numerator / (Wide(2) * B));
            long long Remainder = (long long)(Numerator % (Wide(2) * B));
            for (long long Step = First; Step <= Last; ++Step) {
                const long long Minor = Minor1 + MinorStep * Offset;
                if (Minor >= 0 && Minor < MinorSize) {
                    const long long Major = Major1 + MajorStep * Step;
                    if (XMajor)
                        SetPixel(int(Major), int(Minor), Color);
                    else
                        SetPixel(int(Minor), int(Major), Color);
                }
                Remainder += 2 * A;
                if (Remainder >= 2 * B) {
                    Remainder -= 2 * B;
                    ++Offset;
                }
            }
        }
    }
    Changed();
}

void TBitmap32::Changed()
{
    if (UpdateDepth > 0)
        ChangePending = true;
    else
        OnChange.Notify();
}

void TBitmap32::BeginUpdate() { ++UpdateDepth; }

void TBitmap32::EndUpdate()
{
    if (UpdateDepth == 0 || --UpdateDepth > 0 || !ChangePending)
        return;
    ChangePending = false;
    OnChange.Notify();
}

TCanvas& TBitmap32::Canvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}

} // namespace velk
