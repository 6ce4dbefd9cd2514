// Showing a picture in the screen's colours: the viewer's pixels converted
// from the picture's embedded ICC profile to the screen's.
//
// Rules:
// - Only what is shown is converted: the document's pixels, the histogram,
//   the curves and saved files stay in the file's own colour space.
// - Little CMS does the conversion, relative colorimetric with black-point
//   compensation, 8 bits a channel, alpha copied as it is.
// - The screen's profile is the one given, or sRGB when none is.
// - Pictures shown exactly as they are: an untagged picture, one whose
//   profile is the screen's (byte for byte), and one whose conversion leaves
//   every probed colour as it is (an sRGB profile shown on an sRGB screen;
//   the probe is every level of each channel alone and a 33-step cube) get
//   no transform at all, so not a pixel of theirs changes.
// - A transform is made once for a pair of profiles and kept (the last pair
//   asked for), is immutable, and converts on the worker pool from any
//   number of threads at once.
#pragma once

#include "platform/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velk {

class TViewColourTransform {
public:
    ~TViewColourTransform();
    TViewColourTransform(const TViewColourTransform&) = delete;
    TViewColourTransform& operator=(const TViewColourTransform&) = delete;

    // Converts From into To (same size, rows on the pool). To may be From.
    void Convert(const TBitmap32& From, TBitmap32& To) const;

    // Converts Width x Height pixels in place, rows Stride pixels apart
    // (a paint buffer's exposed part), rows on the pool.
    void ConvertRows(TColor32* Pixels, std::size_t Stride, int Width, int Height) const;

    // Converts Count pixels at From into To (which may be From), on this thread.
    void ConvertPixels(const TColor32* From, TColor32* To, std::size_t Count) const;

private:
    friend std::shared_ptr<const TViewColourTransform> ViewColourTransform(const std::vector<std::uint8_t>&,
                                                                           const std::vector<std::uint8_t>&,
                                                                           std::string*);
    explicit TViewColourTransform(void* Transform) : Handle(Transform) {}
    void* Handle; // the Little CMS transform
};

// The transform that shows a picture with PictureProfile on a screen with
// ScreenProfile (empty: sRGB); null when the picture is shown as it is (see
// the rules). A profile Little CMS refuses gives null and, when Warning is
// given, a line there for the user: the picture is then shown unconverted.
std::shared_ptr<const TViewColourTransform> ViewColourTransform(const std::vector<std::uint8_t>& PictureProfile,
                                                                const std::vector<std::uint8_t>& ScreenProfile = {},
                                                                std::string* Warning = nullptr);

} // namespace velk
