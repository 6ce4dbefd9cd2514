// The BMP writer: what our reader gives back is exactly what was written,
// at sizes that exercise row padding, with and without alpha; the layout
// chosen (24 or 32 bits) and the header fields other readers rely on.
#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"
#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

// Reads four bytes least significant first, the byte order of BMP header fields. Each byte is
// widened to 32 bits unsigned before shifting, so a top byte of 0x80 or more never lands in the
// sign bit of an int. Nothing checks the range: At + 3 must lie inside B.
std::uint32_t U32At(const std::vector<std::uint8_t>& B, std::size_t At)
{
    return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
           std::uint32_t(B[At + 3]) << 24;
}
unsigned U16At(const std::vector<std::uint8_t>& B, std::size_t At) { return unsigned(B[At] | B[At + 1] << 8); }

// Every component varies across the picture; with Alpha, every alpha level
// 0..255 occurs (where there are enough pixels), 255 included.
std::unique_ptr<TBitmap32> Picture(int Width, int Height, bool Alpha)
{
    auto P = std::make_unique<TBitmap32>(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            // Pixel number in row order. It drives alpha as 255 - I % 256: pixel 0 is opaque,
            // pixel 1 has 254, pixel 255 has 0 and pixel 256 starts again at 255.
            const int I = Y * Width + X;
            P->SetPixel(X, Y, Color32(std::uint8_t(X * 7 + Y), std::uint8_t(Y * 11 + X * 3), std::uint8_t(I * 13),
                                      Alpha ? std::uint8_t(255 - I % 256) : 255));
        }
    // The formula leaves pixel 0 opaque, so a one-pixel picture would have no translucency at all
    // and the 32-bit expectation would not fit it. Alpha 0x40 replaces it here.
    if (Alpha && Width * Height == 1)
        P->SetPixel(0, 0, 0x40102030);
    return P;
}

// Name becomes part of the generated test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct TRoundTripCase {
    const char* Name;
    int Width, Height;
    bool Alpha;
};

// At 24 bits, widths 1, 2, 3 and 640 need 1, 2, 3 and 0 padding bytes, which covers every possible
// remainder. Rows at 32 bits are already multiples of four.
const TRoundTripCase RoundTripCases[] = {
    {"OnePixelOpaque", 1, 1, false},     {"OnePixelTranslucent", 1, 1, true},
    {"Width2Opaque", 2, 3, false},       {"Width3Opaque", 3, 2, false},
    {"Width5Opaque", 5, 4, false},       {"Width7Translucent", 7, 3, true},
    {"OneRowOpaque", 33, 1, false},      {"OneColumnTranslucent", 1, 9, true},
    {"Photo640x480Opaque", 640, 480, false}, {"Photo640x480Translucent", 640, 480, true},
};

class BmpWriterRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(BmpWriterRoundTrip, ReaderGivesBackEveryPixelAndAlpha)
{
    const TRoundTripCase& C = GetParam();
    const auto Written = Picture(C.Width, C.Height, C.Alpha);
    const std::vector<std::uint8_t> File = EncodeBmp(*Written);

    // Relies on Picture putting at least one pixel below alpha 255 whenever Alpha is set.
    const unsigned BitCount = C.Alpha ? 32 : 24;
    EXPECT_EQ(U16At(File, 28), BitCount);
    // Row bytes rounded up to a multiple of four: width 5 at 24 bits is 15 bytes, and (15 + 3) / 4
    // * 4 gives 16.
    const std::size_t Stride = (std::size_t(C.Width) * BitCount / 8 + 3) / 4 * 4;
    // Offset 10 holds where the pixels start. Without a profile nothing follows them, so that
    // offset plus the padded rows is the whole file.
    EXPECT_EQ(File.size(), U32At(File, 10) + Stride * std::size_t(C.Height));
    EXPECT_EQ(U32At(File, 2), File.size());

    const auto Read = ReadBmp(File.data(), File.size());
    EXPECT_TRUE(SameBitmap(*Written, *Read));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpWriterRoundTrip, ::testing::ValuesIn(RoundTripCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BmpWriter, OpaquePictureIsA24BitInfoHeaderFileWithZeroPadding)
{
    const auto P = Picture(3, 2, false);
    const auto File = EncodeBmp(*P);
    EXPECT_EQ(File[0], 'B');
    EXPECT_EQ(File[1], 'M');
    EXPECT_EQ(U32At(File, 14), 40u);  // info header
    EXPECT_EQ(U32At(File, 30), 0u);   // no compression
    EXPECT_EQ(U32At(File, 10), 54u);  // pixels right after the headers
    EXPECT_EQ(U32At(File, 18), 3u);
    EXPECT_EQ(U32At(File, 22), 2u);   // positive height: bottom-up
    // Rows of 9 bytes padded to 12: the bottom row first.
    ASSERT_EQ(File.size(), 54u + 24u);
    // Checks bytes 63 to 65 and 75 to 77 of the file, the tail of each 12-byte row.
    for (int Row = 0; Row < 2; ++Row)
        for (int Pad = 9; Pad < 12; ++Pad)
            EXPECT_EQ(File[54 + 12 * Row + Pad], 0) << "row " << Row << " byte " << Pad;
    // Pixel (0, 1) has components 1, 11 and 39, while (0, 0) has three zeros, so both a swapped
    // channel and a wrong row order would show.
    const TColor32 BottomLeft = P->Pixel(0, 1);
    EXPECT_EQ(File[54], BlueComponent(BottomLeft));
    EXPECT_EQ(File[55], GreenComponent(BottomLeft));
    EXPECT_EQ(File[56], RedComponent(BottomLeft));
}

TEST(BmpWriter, TranslucentPictureDeclaresItsAlphaMaskInAV4Header)
{
    TBitmap32 P(2, 1);
    P.SetPixel(0, 0, 0xFF112233);
    P.SetPixel(1, 0, 0x00445566); // fully transparent: alpha 0 must survive
    const auto File = EncodeBmp(P);
    EXPECT_EQ(U32At(File, 14), 108u);
    EXPECT_EQ(U32At(File, 30), 3u); // bit fields
    EXPECT_EQ(U32At(File, 54), 0x00FF0000u);
    EXPECT_EQ(U32At(File, 58), 0x0000FF00u);
    EXPECT_EQ(U32At(File, 62), 0x000000FFu);
    EXPECT_EQ(U32At(File, 66), 0xFF000000u);
    // Pixels start at 14 + 108 = 122. With the masks above, a pixel read as a little-endian word
    // equals its TColor32 value, so it compares directly.
    EXPECT_EQ(U32At(File, 122), 0xFF112233u);
    EXPECT_EQ(U32At(File, 126), 0x00445566u);
    EXPECT_TRUE(SameBitmap(P, *ReadBmp(File.data(), File.size())));
}

TEST(BmpWriter, OneTranslucentPixelMakesThePicture32Bit)
{
    auto P = Picture(640, 480, false);
    EXPECT_FALSE(HasTranslucentPixels(*P));
    // The last pixel, one step below opaque: a scan that stops early or tolerates nearly opaque
    // alpha would miss it.
    P->SetPixel(639, 479, 0xFE000000);
    EXPECT_TRUE(HasTranslucentPixels(*P));
    EXPECT_EQ(U16At(EncodeBmp(*P), 28), 32u);
}

TEST(BmpWriter, EmptyPictureIsRefused)
{
    TBitmap32 Empty;
    EXPECT_THROW(EncodeBmp(Empty), TBmpWriteError);
}

} // namespace

TEST(BmpWriter, WritesTheResolutionItIsGiven)
{
    const auto P = Picture(3, 2, false);
    EXPECT_EQ(U32At(EncodeBmp(*P), 38), 2835u) << "the default";
    EXPECT_EQ(U32At(EncodeBmp(*P), 42), 2835u) << "the default";
    TBmpExtras Extras;
    Extras.XPixelsPerMetre = 11811; // 300 dpi
    // Differs from the horizontal value so that swapped fields would fail.
    Extras.YPixelsPerMetre = 5906;
    const auto File = EncodeBmp(*P, Extras);
    EXPECT_EQ(U32At(File, 14), 40u) << "no profile: the header stays the same";
    EXPECT_EQ(U32At(File, 38), 11811u);
    EXPECT_EQ(U32At(File, 42), 5906u);
}

// A profile makes the header a V5 one that embeds it after the pixels; the
// pixels, opaque and translucent, read back as they were.
TEST(BmpWriter, EmbedsAProfileInAV5Header)
{
    // An odd length, so rounding or padding the profile's size would be noticed. The byte pattern
    // repeats only after 256 bytes, which exposes a shifted copy.
    std::vector<std::uint8_t> Profile(701);
    for (std::size_t I = 0; I < Profile.size(); ++I)
        Profile[I] = std::uint8_t(I * 31 + 7);
    for (const bool Alpha : {false, true}) {
        const auto P = Picture(5, 3, Alpha);
        TBmpExtras Extras;
        Extras.IccProfile = Profile;
        const auto File = EncodeBmp(*P, Extras);
        EXPECT_EQ(U32At(File, 14), 124u);
        EXPECT_EQ(U16At(File, 28), Alpha ? 32u : 24u);
        EXPECT_EQ(U32At(File, 30), Alpha ? 3u : 0u);
        EXPECT_EQ(U32At(File, 14 + 56), 0x4D424544u) << "PROFILE_EMBEDDED";
        // 15 bytes pad to 16 when opaque; 20 need no padding when translucent.
        const std::size_t Stride = (5 * (Alpha ? 4 : 3) + 3) / 4 * 4;
        // The header stores the profile's offset from its own start, 14 bytes into the file. The
        // profile therefore begins at 138 + 48 = 186 when opaque and 138 + 60 = 198 when
        // translucent.
        const std::size_t ProfileAt = 14 + U32At(File, 14 + 112);
        EXPECT_EQ(U32At(File, 10), 14u + 124u);
        EXPECT_EQ(ProfileAt, 14u + 124u + 3 * Stride) << "right after the pixels";
        ASSERT_EQ(U32At(File, 14 + 116), Profile.size());
        // Fatal on mismatch, because the range built below from ProfileAt to the end is valid only
        // if the file reaches that far.
        ASSERT_EQ(File.size(), ProfileAt + Profile.size());
        EXPECT_EQ(U32At(File, 2), File.size());
        EXPECT_EQ(std::vector<std::uint8_t>(File.begin() + std::ptrdiff_t(ProfileAt), File.end()), Profile);
        EXPECT_TRUE(SameBitmap(*P, *ReadBmp(File.data(), File.size()))) << Alpha;
    }
}
