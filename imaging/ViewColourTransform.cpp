/*
 * Makes Little CMS transforms and runs them over pixels. ViewColourTransform looks up or builds
 * the transform for a pair of profiles in a cache of one entry, and tries a new one on probe
 * colours to see whether it changes anything. Convert and ConvertRows split a picture into bands
 * of rows, and each band ends in ConvertPixels, which calls the library. The cache's lock covers
 * lookup and building only; conversions run without it. A transform replaced in the cache lives on
 * while a caller still holds it.
 */
#include "imaging/ViewColourTransform.h"

#include "platform/ParallelRows.h"

#include <lcms2.h>

#include <mutex>

namespace velk {

namespace {

// Little CMS's BGRA matches a TColor32 in memory (blue, green, red, alpha).
constexpr cmsUInt32Number PixelType = TYPE_BGRA_8;

// unique_ptr does not call its deleter for null, so a profile that failed to open needs no special
// care.
struct TProfileCloser {
    void operator()(void* P) const { cmsCloseProfile(P); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

// Null when the library refuses the bytes. The empty case arises for the screen only, since an
// empty picture profile never gets this far.
TProfile OpenProfile(const std::vector<std::uint8_t>& Bytes)
{
    if (Bytes.empty())
        return TProfile(cmsCreate_sRGBProfile());
    return TProfile(cmsOpenProfileFromMem(Bytes.data(), cmsUInt32Number(Bytes.size())));
}

// Every level of each channel alone, and the corners and steps of a cube.
std::vector<TColor32> ProbeColours()
{
    // Holds 4 x 256 + 33 x 33 x 33 = 36961 colours, some of them repeated.
    std::vector<TColor32> Probe;
    for (int L = 0; L < 256; ++L) {
        const auto V = std::uint8_t(L);
        Probe.push_back(Color32(V, 0, 0));
        Probe.push_back(Color32(0, V, 0));
        Probe.push_back(Color32(0, 0, V));
        Probe.push_back(Color32(V, V, V));
    }
    // Whole-number division: step 16 gives 127, and steps 0 and 32 give exactly 0 and 255, so the
    // cube reaches its corners.
    const auto Step = [](int I) { return std::uint8_t(I * 255 / 32); };
    for (int R = 0; R <= 32; ++R)
        for (int G = 0; G <= 32; ++G)
            for (int B = 0; B <= 32; ++B)
                Probe.push_back(Color32(Step(R), Step(G), Step(B)));
    return Probe;
}

// Lock guards all the other fields. Warning is kept with the pair, so asking again for a refused
// one repeats the message without opening the profiles again.
struct TCache {
    std::mutex Lock;
    std::vector<std::uint8_t> Picture, Screen;
    bool Filled = false;
    std::shared_ptr<const TViewColourTransform> Transform;
    std::string Warning;
};

} // namespace

TViewColourTransform::~TViewColourTransform()
{
    // Handle is not null here: ViewColourTransform, the only maker, wraps a handle only after
    // checking it.
    cmsDeleteTransform(Handle);
}

void TViewColourTransform::ConvertPixels(const TColor32* From, TColor32* To, std::size_t Count) const
{
    // Little CMS takes a 32-bit count: long rows go in pieces.
    constexpr std::size_t Piece = std::size_t(1) << 30;
    while (Count > 0) {
        const std::size_t N = Count < Piece ? Count : Piece;
        cmsDoTransform(Handle, From, To, cmsUInt32Number(N));
        From += N;
        To += N;
        Count -= N;
    }
}

void TViewColourTransform::Convert(const TBitmap32& From, TBitmap32& To) const
{
    // Sizing precedes the test for an empty From, so an empty picture leaves To empty as well.
    if (&To != &From && (To.Width() != From.Width() || To.Height() != From.Height()))
        To.SetSizeForOverwrite(From.Width(), From.Height());
    if (From.Empty())
        return;
    const TColor32* In = From.Bits();
    TColor32* Out = &To == &From ? To.Bits() : To.BitsForOverwrite();
    // Asking for writable pixels may move a bitmap off memory it shares, so the address read
    // before is replaced by the one just returned.
    if (&To == &From)
        In = Out;
    const std::size_t W = std::size_t(From.Width());
    // The 8 is bytes per pixel, 4 read and 4 written.
    RunRows(PlanRows(From.Height(), W * 8, TPassWeight::ComputeBound), [&](int, int FirstRow, int EndRow) {
        ConvertPixels(In + std::size_t(FirstRow) * W, Out + std::size_t(FirstRow) * W,
                      std::size_t(EndRow - FirstRow) * W);
    });
}

void TViewColourTransform::ConvertRows(TColor32* Pixels, std::size_t Stride, int Width, int Height) const
{
    if (Width <= 0 || Height <= 0)
        return;
    const std::size_t W = std::size_t(Width);
    RunRows(PlanRows(Height, W * 8, TPassWeight::ComputeBound), [&](int, int FirstRow, int EndRow) {
        // Rows that touch go as one run per band. Otherwise each row goes alone and the gap stays
        // untouched: with Stride 1920 and Width 800, the 1120 pixels after each row are not
        // converted.
        if (Stride == W) {
            TColor32* First = Pixels + std::size_t(FirstRow) * W;
            ConvertPixels(First, First, std::size_t(EndRow - FirstRow) * W);
            return;
        }
        for (int Y = FirstRow; Y < EndRow; ++Y) {
            TColor32* Row = Pixels + std::size_t(Y) * Stride;
            ConvertPixels(Row, Row, W);
        }
    });
}

std::shared_ptr<const TViewColourTransform> ViewColourTransform(const std::vector<std::uint8_t>& PictureProfile,
                                                                const std::vector<std::uint8_t>& ScreenProfile,
                                                                std::string* Warning)
{
    // Returns before the lock is taken and leaves *Warning as the caller had it.
    if (PictureProfile.empty() || PictureProfile == ScreenProfile)
        return nullptr;
    static TCache Cache;
    std::lock_guard<std::mutex> Hold(Cache.Lock);
    if (!Cache.Filled || Cache.Picture != PictureProfile || Cache.Screen != ScreenProfile) {
        // Filled is set again only at the end, so an exception on the way leaves the entry
        // unfilled and the next call builds it afresh.
        Cache.Filled = false;
        Cache.Transform.reset();
        Cache.Warning.clear();
        // Both profiles are closed when this block ends, while the transform lives on: Little CMS
        // needs them only to create it.
        const TProfile From = OpenProfile(PictureProfile), To = OpenProfile(ScreenProfile);
        cmsHTRANSFORM Handle = nullptr;
        if (!From || !To) {
            // When neither profile opens, the message is about the picture's.
            Cache.Warning = From ? "the screen's colour profile cannot be used: colours are shown unconverted"
                                 : "the picture's colour profile cannot be used: it is shown unconverted";
        } else {
            // No one-pixel cache: it would be written by every thread that converts.
            Handle = cmsCreateTransform(From.get(), PixelType, To.get(), PixelType, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
            if (!Handle)
                Cache.Warning = "the picture's colour profile cannot be converted to the screen's: it is shown "
                                "unconverted";
        }
        if (Handle) {
            // make_shared could not reach the private constructor. From here Made owns the handle
            // and deletes it if the transform is not kept.
            std::shared_ptr<const TViewColourTransform> Made(new TViewColourTransform(Handle));
            const std::vector<TColor32> Probe = ProbeColours();
            std::vector<TColor32> Converted(Probe.size());
            Made->ConvertPixels(Probe.data(), Converted.data(), Probe.size());
            // If no probe colour changed, Transform stays null with an empty Warning, and that
            // answer is cached too, so the probe is not run again for this pair.
            if (Converted != Probe)
                Cache.Transform = std::move(Made);
        }
        Cache.Picture = PictureProfile;
        Cache.Screen = ScreenProfile;
        Cache.Filled = true;
    }
    // Written even when empty, which clears a message left from an earlier pair.
    if (Warning)
        *Warning = Cache.Warning;
    return Cache.Transform;
}

} // namespace velk
