// 32-bit colours and bitmaps: the pixel layer that every other unit draws on.
//
// Rules that hold throughout:
// - A TColor32 is written $AARRGGBB: alpha in bits 24..31, red 16..23, green
//   8..15, blue 0..7. In memory a pixel's bytes lie blue, green, red, alpha.
// - A bitmap is Width x Height pixels, rows top first, each row Width pixels
//   with no padding: row y starts at Bits()[y * Width].
// - Every drawing operation replaces pixels (no blending), clips to the
//   bitmap, and raises the change notification once (or, inside
//   BeginUpdate/EndUpdate, once for the whole batch). Direct pixel access
//   (ScanLine, Bits, SetPixel) raises nothing: call Changed() when done.
// - Rectangles are half-open: (X1, Y1) is inside, the right column X2 and the
//   bottom row Y2 are not. Lines set their start pixel and not their end pixel.
// - Bitmaps are not copyable by accident: Assign copies size and pixels.
// - Copies share their pixel memory until one of them is written (copy on
//   write). The count of sharers is atomic, so a copy may be handed to
//   another thread (a background save) and copied, written or freed there
//   while its sharers go on here; each bitmap object itself still belongs
//   to one thread at a time. Every copy
//   behaves as a full, independent one: whatever writes (the non-const
//   Bits/ScanLine/SetPixel, drawing, the canvas, Clear, Draw) first gives
//   the bitmap memory of its own. Read through the const accessors to keep
//   sharing: a non-const ScanLine on a shared bitmap copies the picture.
// - A writable pointer (non-const Bits or ScanLine) serves until the bitmap
//   is next copied from (Assign, as Source), resized or assigned to: fetch
//   it again after that, or the write may show in a copy. A pass over rows
//   on several threads fetches it on the calling thread, before the pass.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velk {

using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A = 0xFF)
{
    return (TColor32(A) << 24) | (TColor32(R) << 16) | (TColor32(G) << 8) | TColor32(B);
}
constexpr std::uint8_t AlphaComponent(TColor32 C) { return std::uint8_t(C >> 24); }
constexpr std::uint8_t RedComponent(TColor32 C) { return std::uint8_t(C >> 16); }
constexpr std::uint8_t GreenComponent(TColor32 C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t BlueComponent(TColor32 C) { return std::uint8_t(C); }

constexpr TColor32 clBlack32 = 0xFF000000;
constexpr TColor32 clWhite32 = 0xFFFFFFFF;

// A list of callbacks that a bitmap raises. Subscribe returns a handle;
// Unsubscribe with it when the observer goes away before the bitmap.
class TNotifyList {
public:
    using Handler = std::function<void()>;
    using Handle = int;

    Handle Subscribe(Handler OnNotify);
    void Unsubscribe(Handle H);
    void Notify() const;

private:
    std::vector<std::pair<Handle, Handler>> Handlers;
    Handle NextHandle = 1;
};

class TCanvas;

namespace detail {
// Pixel memory shared by a bitmap and its copies: it comes from malloc or,
// for large pictures, from mmap, and Bytes tells which when it is freed.
struct TPixelStore {
    TColor32* Bits = nullptr;
    std::size_t Bytes = 0;
    // Atomic: sharers on different threads take and let go of the store.
    std::atomic<int> Sharers{1};
};
} // namespace detail

// The pixel memory of the last large bitmap freed (1 MiB and more) is kept,
// while another bitmap of its size lives, for the next one of its size whose
// every pixel will be written (BitsForOverwrite, SetSizeForOverwrite,
// ApplyLut into a shared preview): memory already in place is filled faster
// than fresh memory is touched the first time. ReleaseSparePixelMemory
// gives it back to the system at once, for a caller that has ended a
// session of edits.
void ReleaseSparePixelMemory();

class TBitmap32 {
public:
    TBitmap32();
    TBitmap32(int Width, int Height);
    ~TBitmap32();
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    std::size_t PixelCount() const { return std::size_t(FWidth) * std::size_t(FHeight); }

    // An unchanged size keeps the pixels and raises nothing. A changed size
    // gives fresh pixel memory, all pixels 0, and raises OnResize then
    // OnChange. Negative sizes count as 0. SetWidth/SetHeight change one side.
    void SetSize(int NewWidth, int NewHeight);
    void SetWidth(int NewWidth) { SetSize(NewWidth, FHeight); }
    // SetSize for a caller that then writes every pixel itself: fresh pixel
    // memory is left as the allocator gives it, which spares a pass.
    void SetSizeForOverwrite(int NewWidth, int NewHeight);
    void SetHeight(int NewHeight) { SetSize(FWidth, NewHeight); }

    // Direct access; no bounds checks, no notification. The writable forms
    // first give a shared bitmap pixels of its own, a copy of the shared ones.
    TColor32* Bits() { return PrepareWrite(); }
    const TColor32* Bits() const { return FBits; }
    TColor32* ScanLine(int Y) { return PrepareWrite() + std::size_t(Y) * std::size_t(FWidth); }
    const TColor32* ScanLine(int Y) const { return FBits + std::size_t(Y) * std::size_t(FWidth); }
    TColor32 Pixel(int X, int Y) const { return ScanLine(Y)[X]; }
    void SetPixel(int X, int Y, TColor32 C) { ScanLine(Y)[X] = C; }

    // Bits for a caller that then writes every pixel itself: a shared bitmap
    // gets fresh memory of its size, left as the allocator gives it, instead
    // of a copy. Pixels read through const Bits() of this bitmap before the
    // call stay readable until the caller's pass ends (the sharers keep them).
    TColor32* BitsForOverwrite();

    // Readies memory for the next overwrite of this bitmap (BitsForOverwrite,
    // ApplyLut into it) ahead of time: when the bitmap shares its pixels, so
    // that the overwrite will need memory of its own, and no spare of its size
    // is kept, fresh memory is mapped and its pages faulted in on the pool's
    // threads, and kept as that spare. The press that comes before a release
    // calls it, so that the release's pass finds its memory in place instead
    // of waiting for the kernel to zero every page. The bitmap itself does not
    // change, and small bitmaps (from malloc) need nothing. Only advice: a
    // mapping that cannot be made leaves things as they were.
    void PrepareOverwrite() const noexcept;

    // Whether this bitmap and Other hold the same pixel memory (copies not
    // yet written). An empty bitmap shares with none.
    bool SharesPixelsWith(const TBitmap32& Other) const;

    // Size and all pixels of Source: OnResize if the size changed, then one
    // OnChange. The pixel memory is shared, not copied, until either writes.
    void Assign(const TBitmap32& Source);

    // Takes over Source's size and pixel memory without copying (and its
    // sharing with Source's copies); Source is left empty (and raises nothing). This bitmap raises OnResize when its
    // size changes, then OnChange; its subscribers stay.
    void TakePixels(TBitmap32& Source);

    // Opaque block copy of the whole Source with its top-left corner at (X, Y),
    // clipped to this bitmap. Nothing happens, and nothing is raised, when
    // either bitmap is empty.
    void Draw(int X, int Y, const TBitmap32& Source);

    // Every pixel := Color.
    void Clear(TColor32 Color);

    // Bresenham line from (X1, Y1) towards (X2, Y2): the start pixel is set,
    // the end pixel is not, so a line whose ends coincide sets nothing. Only
    // the pixels inside the bitmap are set, exactly those the same line would
    // set on a bitmap large enough to hold it.
    void Line(int X1, int Y1, int X2, int Y2, TColor32 Color);

    // Fill and outline of the rectangle X1 <= x < X2, Y1 <= y < Y2, clipped.
    // The outline is columns X1 and X2 - 1 and rows Y1 and Y2 - 1.
    void FillRect(int X1, int Y1, int X2, int Y2, TColor32 Color);
    void FrameRect(int X1, int Y1, int X2, int Y2, TColor32 Color);

    // The drawing canvas over this bitmap (brush, pen, pie and arc).
    TCanvas& Canvas();

    // Raise the change notification, after direct pixel writes.
    void Changed();

    // Between BeginUpdate and its matching EndUpdate (they nest) changes
    // raise nothing; the outermost EndUpdate raises one change notification
    // if anything changed. A picture drawn in many strokes thus repaints
    // once. Resize notifications are never deferred.
    void BeginUpdate();
    void EndUpdate();

    TNotifyList OnChange;
    TNotifyList OnResize;

private:
    // Gives the bitmap fresh pixels of a new size, all 0 when Zeroed (else
    // undefined, for a caller that writes every one); false, and nothing
    // done, when the size is unchanged. Raises nothing.
    bool Reallocate(int NewWidth, int NewHeight, bool Zeroed);
    void FillRectUnnotified(int X1, int Y1, int X2, int Y2, TColor32 Color);
    // Writable pixels: unshared ones as they are, else a private copy
    // (Copied) or fresh memory of the same size (not Copied).
    TColor32* PrepareWrite() { return Shared() ? Unshare(true) : FBits; }
    // Acquire: a sharer that let go elsewhere is done with the pixels.
    bool Shared() const { return FStore && FStore->Sharers.load(std::memory_order_acquire) > 1; }
    TColor32* Unshare(bool Copied);
    // Lets go of the pixel memory, freeing it with its last sharer.
    void ReleaseStore();

    int FWidth = 0;
    int FHeight = 0;
    detail::TPixelStore* FStore = nullptr; // null when there are no pixels
    TColor32* FBits = nullptr;
    std::unique_ptr<TCanvas> FCanvas;
    int UpdateDepth = 0;
    bool ChangePending = false;
};

} // namespace velk
