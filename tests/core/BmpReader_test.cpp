/*
 * Decodes BMP files and compares the pixels with a reference, or the error text with the expected
 * words. The input is either a suite file read from disk or a TBmpFile that a test fills in,
 * PackRows lays out in rows and Encode turns into bytes. Decode then runs the in-memory reader,
 * and FailsWith expects it to refuse. The last tests send the same bytes through a read callback
 * and demand the same outcome as in memory. The tables of good and bad files are constant and
 * serve several tests, while everything else is built afresh in each test.
 */
#include "platform/BmpReader.h"
#include "platform/RegularFile.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velk;
using velk_testing::Hex;
using velk_testing::SameBitmap;

namespace {

using TBytes = std::vector<std::uint8_t>;

// A file that cannot be opened is recorded as a failure, but the function still returns, with no
// bytes. The caller then goes on to decode an empty file, so a second error after "cannot open" is
// only a consequence of the first.
TBytes FileBytes(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    EXPECT_TRUE(In.good()) << "cannot open " << Path;
    return TBytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// VELK_TESTDATA_DIR has to come from the build as a string literal. Set is the folder of the
// suite, "good" or "bad".
std::string SuiteFile(const std::string& Set, const std::string& Name)
{
    return std::string(VELK_TESTDATA_DIR) + "/bmp-suite/" + Set + "/" + Name;
}

// For an empty vector the pointer may be null and the size is 0, which the reader has to refuse
// like any other short file.
std::unique_ptr<TBitmap32> Decode(const TBytes& Bytes) { return ReadBmp(Bytes.data(), Bytes.size()); }

// A TBmpReadError is not caught here: a suite file that should decode but is refused ends the
// calling test.
std::unique_ptr<TBitmap32> DecodeSuiteFile(const std::string& Set, const std::string& Name)
{
    return Decode(FileBytes(SuiteFile(Set, Name)));
}

// Decoding must fail with a message that contains Fragment.
::testing::AssertionResult FailsWith(const TBytes& Bytes, const std::string& Fragment)
{
    // Only TBmpReadError counts as a refusal. Another exception, such as a failed allocation for
    // an absurd size, passes through and fails the test, since the reader is meant to notice such
    // a size first.
    try {
        const auto Bitmap = Decode(Bytes);
        return ::testing::AssertionFailure() << "decoded a " << Bitmap->Width() << " x " << Bitmap->Height()
                                             << " picture, expected an error with \"" << Fragment << "\"";
    } catch (const TBmpReadError& E) {
        // A part of the message is enough, so a case can leave out numbers that do not matter to
        // it.
        if (std::string(E.what()).find(Fragment) == std::string::npos)
            return ::testing::AssertionFailure() << "message \"" << E.what() << "\" lacks \"" << Fragment << "\"";
        return ::testing::AssertionSuccess();
    }
}

// Branches on every pixel, so that valgrind reports any pixel that no byte
// of the file (nor a defined fallback) has set.
int TranslucentPixels(const TBitmap32& Bitmap)
{
    // The callers compare this count with 0, so a pixel that was left without an opaque alpha is
    // found too.
    int Count = 0;
    for (std::size_t I = 0; I < Bitmap.PixelCount(); ++I)
        if (AlphaComponent(Bitmap.Bits()[I]) != 255)
            ++Count;
    return Count;
}

// ---------------------------------------------------------------- the tests' BMP writer

// The fields of a file the tests write. Unlike the reader it checks
// nothing, so that it can write the faulty files too.
struct TBmpFile {
    // This size selects the layout in Encode: 12 writes 16-bit sizes, less than 40 cuts the fields
    // off, 40 puts the masks after the header, and more pads with zeros and puts the masks inside.
    std::uint32_t HeaderSize = 40; // 12 writes a core header
    // Wider than the file's fields, so that Encode does the narrowing. A height of -2 becomes
    // 65534 in the 16-bit field of a core header and 0xFFFFFFFE in a 32-bit field.
    std::int64_t Width = 1;
    std::int64_t Height = 1; // negative: top-down
    std::uint16_t Planes = 1;
    std::uint16_t BitCount = 24;
    std::uint32_t Compression = 0;
    // Written as it stands and not derived from Palette, so that a test can declare 1000 colours
    // and store none, or store four and declare nothing.
    std::uint32_t ColoursUsed = 0;
    std::vector<std::uint32_t> Masks; // after a 40-byte header, else inside it from byte 40
    std::vector<TColor32> Palette;    // 3 bytes an entry after a core header, else 4
    // Copied unchanged behind the palette, so row padding must already be in it.
    TBytes Pixels;
    std::optional<std::uint32_t> PixelOffset; // default: right after the palette
};

// Writes the file header, the info header, masks, palette and pixels in that order. The file size
// and the pixel offset depend on what follows them, so they are written as 0 first and patched
// once the lengths are known.
TBytes Encode(const TBmpFile& F)
{
    TBytes Out;
    // Stores the low byte first and drops everything above 16 bits, which is what turns a negative
    // core height into a large unsigned one.
    auto Put16 = [&](std::uint32_t V) {
        Out.push_back(std::uint8_t(V));
        Out.push_back(std::uint8_t(V >> 8));
    };
    auto Put32 = [&](std::uint32_t V) {
        Put16(V & 0xFFFF);
        Put16(V >> 16);
    };
    // Overwrites bytes that are already there and never extends the file, so At + 4 must not
    // exceed the present size.
    auto Patch32 = [&](std::size_t At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Out[At + I] = std::uint8_t(V >> (8 * I));
    };
    Out.push_back('B');
    Out.push_back('M');
    Put32(0); // file size, patched below
    Put32(0);
    Put32(0); // pixel offset, patched below
    // Always 14: two letters and three 32-bit fields come before it. The patched offsets 2 and 10
    // are counted from the start of the file, the mask offsets from here.
    const std::size_t HeaderStart = Out.size();
    Put32(F.HeaderSize);
    // The core header is four bytes of size and four 16-bit fields, 12 bytes in all. It has no
    // place for compression, masks or a colour count, so those members are ignored here.
    if (F.HeaderSize == 12) {
        Put16(std::uint32_t(F.Width));
        Put16(std::uint32_t(F.Height));
        Put16(F.Planes);
        Put16(F.BitCount);
    } else {
        Put32(std::uint32_t(F.Width));
        Put32(std::uint32_t(F.Height));
        Put16(F.Planes);
        Put16(F.BitCount);
        Put32(F.Compression);
        // The length of the pixel bytes as given, even when the test has left it too short for the
        // picture.
        Put32(std::uint32_t(F.Pixels.size()));
        Put32(2835); // 72 dpi
        Put32(2835);
        Put32(F.ColoursUsed);
        Put32(0);
        // The full 40 bytes have just been written, and cutting them back leaves the short header.
        // At 16 bytes it ends after the bit count, at 20 after the compression.
        if (F.HeaderSize < 40) { // a short OS/2 2.x header
            Out.resize(HeaderStart + F.HeaderSize);
        } else if (F.HeaderSize > 40) {
            Out.resize(HeaderStart + F.HeaderSize, 0);
            // A mask that does not fit whole into the header is left out. A 52-byte header has
            // room for three, at 40, 44 and 48, and the fourth at 52 needs at least 56 bytes.
            for (std::size_t I = 0; I < F.Masks.size() && 40 + 4 * I + 4 <= F.HeaderSize; ++I)
                Patch32(HeaderStart + 40 + 4 * I, F.Masks[I]);
        } else {
            // Here the masks lie between header and palette and count as header bytes: three of
            // them move the end of the headers from 54 to 66.
            for (std::uint32_t M : F.Masks)
                Put32(M);
        }
    }
    // Entries are stored as blue, green, red, and outside a core header a fourth byte of 0
    // follows.
    for (TColor32 C : F.Palette) {
        Out.push_back(BlueComponent(C));
        Out.push_back(GreenComponent(C));
        Out.push_back(RedComponent(C));
        if (F.HeaderSize != 12)
            Out.push_back(0);
    }
    // Must come before the pixels are appended, while the size of Out is still the place where
    // they start. For a 24-bit file without palette that is 14 + 40 = 54.
    Patch32(10, F.PixelOffset.value_or(std::uint32_t(Out.size())));
    Out.insert(Out.end(), F.Pixels.begin(), F.Pixels.end());
    // Must come last, as the field holds the size of the finished file.
    Patch32(2, std::uint32_t(Out.size()));
    return Out;
}

// Rows of Bits-bit values, each row padded to 4 bytes, bottom row first
// unless TopDown. Values narrower than a byte fill it from its high bits.
TBytes PackRows(int Width, int Height, int Bits, const std::function<std::uint32_t(int X, int Y)>& Value,
                bool TopDown = false)
{
    // Rounds the bits of a row up to whole groups of 32. Five pixels of 24 bits are 120 bits, (120
    // + 31) / 32 = 4 groups, so 16 bytes with one of padding.
    const std::size_t Stride = (std::size_t(Width) * Bits + 31) / 32 * 4;
    TBytes Out(Stride * Height, 0);
    for (int Row = 0; Row < Height; ++Row) {
        // Row counts in file order and Y in picture order. Bottom-up, the first row of the file is
        // Y = Height - 1.
        const int Y = TopDown ? Row : Height - 1 - Row;
        std::uint8_t* P = Out.data() + Stride * Row;
        for (int X = 0; X < Width; ++X) {
            const std::uint32_t V = Value(X, Y);
            if (Bits < 8) {
                // With 2 bits a pixel, X = 1 starts at bit 2 and is shifted left by 8 - 2 - 2 = 4.
                // The values are combined by or, so Out must start as zeros and V must be below
                // 2^Bits, or it would spill into its neighbour.
                const int Bit = X * Bits;
                P[Bit / 8] |= std::uint8_t(V << (8 - Bits - Bit % 8));
            } else {
                // The low byte goes first, so a colour held as 0xRRGGBB lands in the file as blue,
                // green, red.
                for (int I = 0; I < Bits / 8; ++I)
                    P[X * (Bits / 8) + I] = std::uint8_t(V >> (8 * I));
            }
        }
    }
    return Out;
}

// The product writes no files; this is the writer of the round trips.
TBmpFile Bmp24(const TBitmap32& B, bool TopDown = false)
{
    // There is no room for alpha in 24 bits, so only an opaque picture comes back equal from this
    // file.
    TBmpFile F;
    F.Width = B.Width();
    F.Height = TopDown ? -B.Height() : B.Height();
    F.Pixels = PackRows(
        B.Width(), B.Height(), 24, [&](int X, int Y) { return B.Pixel(X, Y) & 0xFFFFFF; }, TopDown);
    return F;
}

// V5 header with bit fields and an alpha mask: keeps alpha.
TBmpFile Bmp32Alpha(const TBitmap32& B)
{
    TBmpFile F;
    // 124 bytes leave room inside the header for the fourth mask, the one for alpha.
    F.HeaderSize = 124;
    F.Width = B.Width();
    F.Height = B.Height();
    F.BitCount = 32;
    F.Compression = 3;
    // The masks match the component order of TColor32, so each pixel can be stored unchanged as
    // one 32-bit value.
    F.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    F.Pixels = PackRows(B.Width(), B.Height(), 32, [&](int X, int Y) { return B.Pixel(X, Y); });
    return F;
}

// Opaque forces alpha to 255, as a round trip through a format without alpha requires. The same
// seed gives the same picture on each run, so a failure can be repeated.
std::unique_ptr<TBitmap32> RandomBitmap(int Width, int Height, bool Opaque, unsigned Seed)
{
    auto B = std::make_unique<TBitmap32>(Width, Height);
    std::mt19937 Random(Seed);
    for (std::size_t I = 0; I < B->PixelCount(); ++I)
        B->Bits()[I] = TColor32(Random()) | (Opaque ? 0xFF000000u : 0);
    return B;
}

// round(V * 255 / Max), written plainly in extended precision.
std::uint8_t ReferenceLevel(std::uint32_t Pixel, std::uint32_t Mask, std::uint8_t Absent = 0)
{
    // A mask of 0 has to leave here, as the loop below would never find a set bit. Colours without
    // a mask become 0, and the test of wide components passes 255 for a missing alpha.
    if (Mask == 0)
        return Absent;
    int Shift = 0;
    // Finds the lowest set bit. For 0x7E0 the shift is 5 and Max becomes 63.
    while (!((Mask >> Shift) & 1))
        ++Shift;
    const long double Max = (long double)(Mask >> Shift);
    // The mode for ties does not matter. Max has its lowest bit set and is odd, so V * 255 / Max
    // never falls exactly halfway. Level 16 of 31 gives 131.6 and so 132.
    return std::uint8_t(std::nearbyint((long double)((Pixel & Mask) >> Shift) * 255 / Max));
}

// ---------------------------------------------------------------- the good set

struct TSuiteCase {
    // Includes the extension, as SuiteFileTestName cuts four characters off the end.
    const char* Name;
    int Width;
    int Height;
};

// A test's name from its file's name: "pal8-0.bmp" gives "pal8_0".
template <typename TCase>
std::string SuiteFileTestName(const ::testing::TestParamInfo<TCase>& Info)
{
    // GoogleTest accepts only letters, digits and underscores in the name of a parameter, and the
    // names must differ within a suite. Two files that differ only in punctuation would collide
    // here.
    std::string Name = Info.param.Name;
    Name = Name.substr(0, Name.size() - 4);
    // The cast is needed because isalnum is undefined for a negative char.
    for (char& C : Name)
        if (!std::isalnum((unsigned char)C))
            C = '_';
    return Name;
}

// Also read by the test that cuts the last pixel and by the comparison with reading from a file,
// so an entry added here is covered by those too. The sizes must be the true ones, as the cut is
// computed from them.
const TSuiteCase GoodFiles[] = {
    {"pal1.bmp", 127, 64},        {"pal1bg.bmp", 127, 64},      {"pal1wb.bmp", 127, 64},
    {"pal4.bmp", 127, 64},        {"pal4gs.bmp", 127, 64},      {"pal4rle.bmp", 127, 64},
    {"pal8-0.bmp", 127, 64},      {"pal8.bmp", 127, 64},        {"pal8gs.bmp", 127, 64},
    {"pal8nonsquare.bmp", 127, 32}, {"pal8os2.bmp", 127, 64},   {"pal8rle.bmp", 127, 64},
    {"pal8topdown.bmp", 127, 64}, {"pal8v4.bmp", 127, 64},      {"pal8v5.bmp", 127, 64},
    {"pal8w124.bmp", 124, 61},    {"pal8w125.bmp", 125, 62},    {"pal8w126.bmp", 126, 63},
    {"rgb16-565.bmp", 127, 64},   {"rgb16-565pal.bmp", 127, 64}, {"rgb16.bmp", 127, 64},
    {"rgb16bfdef.bmp", 127, 64},  {"rgb24.bmp", 127, 64},       {"rgb24pal.bmp", 127, 64},
    {"rgb32.bmp", 127, 64},       {"rgb32bf.bmp", 127, 64},     {"rgb32bfdef.bmp", 127, 64},
};

// The parameterised tests run under the name Files/BmpGoodSuite, so the plain tests below can use
// the same suite name without a clash of fixtures.
class BmpGoodSuite : public ::testing::TestWithParam<TSuiteCase> {};

TEST_P(BmpGoodSuite, DecodesOpaqueAtItsSize)
{
    const auto Bitmap = DecodeSuiteFile("good", GetParam().Name);
    EXPECT_EQ(Bitmap->Width(), GetParam().Width);
    EXPECT_EQ(Bitmap->Height(), GetParam().Height);
    EXPECT_EQ(TranslucentPixels(*Bitmap), 0) << "none of these files has alpha";
}

INSTANTIATE_TEST_SUITE_P(Files, BmpGoodSuite, ::testing::ValuesIn(GoodFiles),
                         SuiteFileTestName<TSuiteCase>);

// Files that store the same picture in different ways.
TEST(BmpGoodSuite, SamePictureInEveryLayout)
{
    const struct {
        // Each of the others is compared with this one file, which makes all of a family equal to
        // one another.
        const char* Reference;
        std::vector<const char*> Others;
    } Families[] = {
        {"pal1.bmp", {"pal1wb.bmp"}}, // palette order reversed
        {"pal4.bmp", {"pal4rle.bmp"}},
        {"pal8.bmp",
         {"pal8-0.bmp", "pal8topdown.bmp", "pal8rle.bmp", "pal8v4.bmp", "pal8v5.bmp", "pal8os2.bmp"}},
        {"rgb24.bmp", {"rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp"}},
        {"rgb16.bmp", {"rgb16bfdef.bmp"}},
        {"rgb16-565.bmp", {"rgb16-565pal.bmp"}},
    };
    for (const auto& Family : Families) {
        const auto Reference = DecodeSuiteFile("good", Family.Reference);
        for (const char* Other : Family.Others)
            EXPECT_TRUE(SameBitmap(*Reference, *DecodeSuiteFile("good", Other))) << Other;
    }
}

TEST(BmpGoodSuite, NarrowerPicturesAreTheTopLeftOfTheStandardOne)
{
    const auto Standard = DecodeSuiteFile("good", "pal8.bmp");
    // At one byte a pixel, widths of 124, 125 and 126 need 0, 3 and 2 bytes of padding and the
    // standard 127 needs 1, so the four files cover each possible padding.
    for (const char* Name : {"pal8w124.bmp", "pal8w125.bmp", "pal8w126.bmp"}) {
        const auto Narrow = DecodeSuiteFile("good", Name);
        TBitmap32 Crop(Narrow->Width(), Narrow->Height());
        // The standard picture is larger than Crop, and drawing it at (0, 0) keeps just the part
        // that fits.
        Crop.Draw(0, 0, *Standard);
        EXPECT_TRUE(SameBitmap(Crop, *Narrow)) << Name;
    }
}

TEST(BmpGoodSuite, KnownColours)
{
    EXPECT_EQ(DecodeSuiteFile("good", "rgb24.bmp")->Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(DecodeSuiteFile("good", "pal8.bmp")->Pixel(0, 0), 0xFFFF0000u);
    const struct {
        const char* Name;
        TColor32 TopLeft;
        TColor32 Other;
    } TwoColour[] = {
        {"pal1.bmp", clWhite32, clBlack32},
        {"pal1bg.bmp", 0xFF40FF40, 0xFF4040FF},
    };
    for (const auto& Case : TwoColour) {
        const auto B = DecodeSuiteFile("good", Case.Name);
        EXPECT_EQ(B->Pixel(0, 0), Case.TopLeft) << Case.Name;
        // Without this count a picture decoded entirely in the first colour would pass.
        int Others = 0;
        for (std::size_t I = 0; I < B->PixelCount(); ++I) {
            const TColor32 C = B->Bits()[I];
            ASSERT_TRUE(C == Case.TopLeft || C == Case.Other) << Case.Name << ": " << Hex(C);
            Others += C == Case.Other;
        }
        EXPECT_GT(Others, 0) << Case.Name;
    }
    // The colours of a grey palette must have three equal components, which also shows a byte
    // taken from the wrong place in an entry.
    for (const char* Grey : {"pal4gs.bmp", "pal8gs.bmp"}) {
        const auto B = DecodeSuiteFile("good", Grey);
        for (std::size_t I = 0; I < B->PixelCount(); ++I) {
            const TColor32 C = B->Bits()[I];
            ASSERT_TRUE(RedComponent(C) == GreenComponent(C) && GreenComponent(C) == BlueComponent(C))
                << Grey << ": " << Hex(C);
        }
    }
}

// The 16-bit files are the 24-bit picture rounded to 5 (6) bits a component;
// scaled back exactly, white is 255, not 248.
TEST(BmpGoodSuite, SixteenBitFilesScaleExactlyToTheTrueColourPicture)
{
    const auto True = DecodeSuiteFile("good", "rgb24.bmp");
    const struct {
        const char* Name;
        int RedBits, GreenBits, BlueBits;
    } Files[] = {{"rgb16.bmp", 5, 5, 5}, {"rgb16-565.bmp", 5, 6, 5}};
    for (const auto& File : Files) {
        const auto Sixteen = DecodeSuiteFile("good", File.Name);
        // Rounds a level to Bits bits and back, both times to the nearest, in integers. With 5
        // bits, level 100 becomes (6200 + 255) / 510 = 12, and 12 becomes (6120 + 31) / 62 = 99.
        // Level 255 becomes 31 and then 255 again.
        auto Expected = [](std::uint8_t Level, int Bits) {
            const int Max = (1 << Bits) - 1;
            const int Quantised = (Level * Max * 2 + 255) / 510;
            return std::uint8_t((Quantised * 510 + Max) / (2 * Max));
        };
        TBitmap32 Reference(True->Width(), True->Height());
        for (std::size_t I = 0; I < True->PixelCount(); ++I) {
            const TColor32 C = True->Bits()[I];
            Reference.Bits()[I] = Color32(Expected(RedComponent(C), File.RedBits),
                                          Expected(GreenComponent(C), File.GreenBits),
                                          Expected(BlueComponent(C), File.BlueBits));
        }
        EXPECT_TRUE(SameBitmap(Reference, *Sixteen)) << File.Name;
        // Makes sure that the picture contains white at all, so that the top of the scale has
        // really been compared.
        bool White = false;
        for (std::size_t I = 0; I < Sixteen->PixelCount(); ++I)
            White = White || Sixteen->Bits()[I] == clWhite32;
        EXPECT_TRUE(White) << File.Name;
    }
}

// ---------------------------------------------------------------- OS/2 2.x headers

// The suite's 40-byte-header file Name with an OS/2 2.x header of
// HeaderSize bytes instead: the info header's first bytes as they were
// (those past HeaderSize dropped), the OS/2 fields beyond byte 40 filled
// with bytes nobody reads, a palette of 4-byte entries (all 2^bits of them
// when the header is too short to count them) and the same pixel data.
TBytes Os2Version2Of(const std::string& Name, std::uint32_t HeaderSize)
{
    // The source has to be one of the good files with a 40-byte header. The new file is put
    // together from its parts, and then the header size, the pixel offset and the file size are
    // corrected.
    const TBytes Windows = FileBytes(SuiteFile("good", Name));
    const auto U32 = [&](std::size_t At) {
        return std::uint32_t(Windows[At]) | std::uint32_t(Windows[At + 1]) << 8 |
               std::uint32_t(Windows[At + 2]) << 16 | std::uint32_t(Windows[At + 3]) << 24;
    };
    // The offsets 14, 28 and 54 used below hold only for a 40-byte header, so a file with another
    // one is reported here.
    EXPECT_EQ(U32(14), 40u) << Name;
    const std::uint32_t PixelOffset = U32(10);
    // The low byte is enough, as a bit count of these files is at most 32.
    const unsigned BitCount = Windows[28];
    TBytes Out(Windows.begin(), Windows.begin() + 14);
    // Bytes past the 40 that the source has are filled with values other than 0, so that a reader
    // that took them for masks or other fields would give a different picture.
    for (std::uint32_t I = 0; I < HeaderSize; ++I)
        Out.push_back(I < 40 ? Windows[14 + I] : std::uint8_t(0xA5 + I));
    // The copied header still says 40, so its size field is overwritten with the new length.
    for (int I = 0; I < 4; ++I)
        Out[14 + I] = std::uint8_t(HeaderSize >> (8 * I));
    TBytes Palette(Windows.begin() + 54, Windows.begin() + PixelOffset);
    // The colour count occupies bytes 32 to 35 of the header. In a shorter header it is gone and
    // the reader must assume the full palette, so for 8 bits the palette is extended to 256
    // entries, 1024 bytes.
    if (HeaderSize < 36)
        Palette.resize(std::size_t(4) << BitCount, 0);
    Out.insert(Out.end(), Palette.begin(), Palette.end());
    // Taken after the palette and before the pixels, when the size is the new pixel offset.
    const std::uint32_t NewOffset = std::uint32_t(Out.size());
    for (int I = 0; I < 4; ++I)
        Out[10 + I] = std::uint8_t(NewOffset >> (8 * I));
    Out.insert(Out.end(), Windows.begin() + PixelOffset, Windows.end());
    for (int I = 0; I < 4; ++I)
        Out[2 + I] = std::uint8_t(Out.size() >> (8 * I));
    return Out;
}

// The suite's full (64-byte) and shortest (16-byte) OS/2 2.x headers and
// sizes between, each giving the very pixels of the Windows file; RLE8
// needs the compression field, which a header of 20 bytes or more holds.
TEST(BmpOs2Version2, ReadsThePixelsOfTheSameWindowsFile)
{
    const auto Standard = DecodeSuiteFile("good", "pal8.bmp");
    const auto Rle = DecodeSuiteFile("good", "pal8rle.bmp");
    ASSERT_TRUE(SameBitmap(*Standard, *Rle));
    // Besides sizes that end on a field, 37 and 42 end in the middle of one, so the reader has to
    // cope with a field that is only partly present.
    for (const std::uint32_t HeaderSize : {16u, 20u, 24u, 36u, 37u, 42u, 60u, 64u}) {
        const auto Decoded = Decode(Os2Version2Of("pal8.bmp", HeaderSize));
        EXPECT_TRUE(SameBitmap(*Standard, *Decoded)) << HeaderSize;
        if (HeaderSize >= 20) {
            EXPECT_TRUE(SameBitmap(*Rle, *Decode(Os2Version2Of("pal8rle.bmp", HeaderSize)))) << HeaderSize;
        }
    }
    EXPECT_TRUE(SameBitmap(*DecodeSuiteFile("good", "rgb24.bmp"), *Decode(Os2Version2Of("rgb24.bmp", 64))));
    for (const char* Name : {"pal1.bmp", "pal4.bmp", "pal4rle.bmp"})
        EXPECT_TRUE(SameBitmap(*DecodeSuiteFile("good", Name), *Decode(Os2Version2Of(Name, 64)))) << Name;
}

// A 64-byte header is longer than the 56 bytes whose last field is a
// Windows alpha mask; its bytes 52..55 are an OS/2 field, not a mask.
TEST(BmpOs2Version2, ThirtyTwoBitPixelsStayOpaque)
{
    TBmpFile F;
    F.HeaderSize = 64;
    F.Width = 2;
    F.BitCount = 32;
    // The fourth value lands at byte 40 + 3 * 4 = 52. Taken for an alpha mask, it would turn the
    // zero fourth bytes of the pixels into full transparency.
    F.Masks = {0, 0, 0, 0xFF000000};
    F.Pixels = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00}; // alpha bytes of 0
    const auto Decoded = Decode(Encode(F));
    EXPECT_EQ(Decoded->Pixel(0, 0), 0xFF302010u);
    EXPECT_EQ(Decoded->Pixel(1, 0), 0xFF605040u);
}

// ---------------------------------------------------------------- the bad set

struct TBadCase {
    const char* Name;
    const char* Error; // nullptr: decodes
};

const TBadCase BadFiles[] = {
    {"badbitcount.bmp", "unsupported bit count 30000"},
    {"badbitssize.bmp", nullptr}, // the image size field is not relied on
    {"baddens1.bmp", nullptr},
    {"baddens2.bmp", nullptr},
    {"badfilesize.bmp", nullptr}, // nor the file size field
    {"badheadersize.bmp", "unsupported header size 66"},
    {"badpalettesize.bmp", "the palette of 305402420 colours is larger than the file"},
    {"badplanes.bmp", "the number of planes is 30000"},
    {"badrle.bmp", "paints past the end of row"},
    {"badrle4.bmp", "paints past the end of row"},
    {"badrle4bis.bmp", "delta moves outside the picture"},
    {"badrle4ter.bmp", "delta moves outside the picture"},
    {"badrlebis.bmp", "delta moves outside the picture"},
    {"badrleter.bmp", "delta moves outside the picture"},
    {"badwidth.bmp", "invalid width -127"},
    {"pal8badindex.bmp", nullptr},
    {"reallybig.bmp", "too large: 3000000 x 2000000 pixels"},
    {"rgb16-880.bmp", nullptr},
    {"rletopdown.bmp", "cannot be stored top-down"},
    {"shortfile.bmp", "the file is truncated: 211 of 1024 bytes of pixel data"},
};

class BmpBadSuite : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BmpBadSuite, FailsWithAMessageOrDecodesEveryPixel)
{
    // The same table holds files that must be refused and files that are odd but readable, and the
    // null Error tells them apart.
    const TBytes Bytes = FileBytes(SuiteFile("bad", GetParam().Name));
    if (GetParam().Error) {
        EXPECT_TRUE(FailsWith(Bytes, GetParam().Error));
    } else {
        const auto Bitmap = Decode(Bytes);
        EXPECT_EQ(TranslucentPixels(*Bitmap), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpBadSuite, ::testing::ValuesIn(BadFiles),
                         SuiteFileTestName<TBadCase>);

// Indices beyond the palette's 101 entries are opaque black; the others
// are the palette's colours.
TEST(BmpBadSuite, IndicesBeyondThePaletteAreBlack)
{
    const TBytes Bytes = FileBytes(SuiteFile("bad", "pal8badindex.bmp"));
    const auto Bitmap = Decode(Bytes);
    // The pixels start at 14 + 40 + 4 * 101 = 458, and a row of 127 bytes is padded to 128.
    const std::size_t Offset = 458, PaletteStart = 54, Stride = 128;
    int Beyond = 0;
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 127; ++X) {
            // The file stores its bottom row first, so row Y of the picture is the stored row 63 -
            // Y.
            const unsigned Index = Bytes[Offset + Stride * (63 - Y) + X];
            // The address is formed for an index beyond the palette too, where it points into the
            // pixel data but still inside the file. It is read only for an index below 101.
            const std::uint8_t* Entry = &Bytes[PaletteStart + 4 * Index];
            const TColor32 Expected = Index < 101 ? Color32(Entry[2], Entry[1], Entry[0]) : clBlack32;
            ASSERT_EQ(Bitmap->Pixel(X, Y), Expected) << "(" << X << ", " << Y << ") index " << Index;
            Beyond += Index >= 101;
        }
    // Without an index beyond the palette in the file the test would prove nothing about them.
    EXPECT_GT(Beyond, 0);
}

// A small 16-bit and a small 32-bit file, beside the suite's smaller files.
TBytes Small(int Bits)
{
    // 13 pixels of 16 bits are 26 bytes and need two bytes of padding, while 32-bit rows need
    // none. The truncation test below relies on both.
    TBmpFile F;
    F.Width = 13;
    F.Height = 7;
    F.BitCount = std::uint16_t(Bits);
    F.Compression = 3;
    F.Masks = Bits == 16 ? std::vector<std::uint32_t>{0xF800, 0x7E0, 0x1F}
                         : std::vector<std::uint32_t>{0xFF000000, 0xFF0000, 0xFF00};
    F.Pixels = PackRows(13, 7, Bits, [](int X, int Y) { return std::uint32_t(X * 0x9E3779B9u + Y * 0x85EBCA6Bu); });
    return Encode(F);
}

// Every prefix of a file is either refused or, where only the last row's
// padding or the final run-length codes are missing, the whole picture.
// Each prefix lies in a buffer of its own length, so that a read past it
// shows under the sanitizers and valgrind.
TEST(BmpBadSuite, EveryTruncationFailsOrGivesTheWholePicture)
{
    const struct {
        const char* Name;
        TBytes Whole;
        // A row of 127 pixels of one byte has one byte of padding, so a file can lose that byte
        // and no more. At one bit a pixel the row is 16 bytes and has none.
        std::size_t MostAccepted; // prefixes that only lack padding or end codes
    } Files[] = {
        {"pal1.bmp (no padding)", FileBytes(SuiteFile("good", "pal1.bmp")), 0},
        {"pal4rle.bmp", FileBytes(SuiteFile("good", "pal4rle.bmp")), 4},
        {"pal8os2.bmp (one byte of padding)", FileBytes(SuiteFile("good", "pal8os2.bmp")), 1},
        {"pal8v5.bmp", FileBytes(SuiteFile("good", "pal8v5.bmp")), 1},
        {"16-bit bit fields", Small(16), 2},
        {"32-bit bit fields", Small(32), 0},
    };
    for (const auto& File : Files) {
        const auto Expected = Decode(File.Whole);
        std::size_t Accepted = 0;
        // The full length is left out, as that is the whole file and not a cut.
        for (std::size_t Length = 0; Length < File.Whole.size(); ++Length) {
            const auto Prefix = std::make_unique<std::uint8_t[]>(Length);
            std::memcpy(Prefix.get(), File.Whole.data(), Length);
            try {
                const auto Bitmap = ReadBmp(Prefix.get(), Length);
                ASSERT_TRUE(SameBitmap(*Expected, *Bitmap)) << File.Name << " cut at " << Length;
                ++Accepted;
            } catch (const TBmpReadError& E) {
                // A refusal must say something, whatever the place of the cut. An exception of
                // another type is not caught and fails the test.
                ASSERT_GT(std::strlen(E.what()), 0u);
            }
        }
        // The number is a ceiling, so a reader that refuses a file for lack of padding would pass
        // as well.
        EXPECT_LE(Accepted, File.MostAccepted) << File.Name;
    }
}

TEST(BmpBadSuite, CuttingTheLastPixelFails)
{
    for (const TSuiteCase& File : GoodFiles) {
        // Run-length data has no fixed row size, so the place of the last pixel cannot be
        // computed.
        if (std::string(File.Name).find("rle") != std::string::npos)
            continue;
        TBytes Bytes = FileBytes(SuiteFile("good", File.Name));
        // Two bytes are enough, as the pixel data of these files starts below 65536.
        const std::size_t Offset = Bytes[10] | Bytes[11] << 8;
        // The bit count lies at byte 14 + 10 after a core header's start and at 14 + 14 in the
        // longer headers.
        const int Bits = Bytes[14] == 12 ? Bytes[24] : Bytes[28];
        const std::size_t RowBytes = (std::size_t(File.Width) * Bits + 7) / 8;
        const std::size_t Stride = (RowBytes + 3) / 4 * 4;
        // Keeps every row but the last whole, and the last one without its final byte. For 127
        // pixels of 24 bits the row is 381 bytes and the stride 384, so 63 * 384 + 380 bytes of
        // pixel data stay.
        Bytes.resize(Offset + Stride * (File.Height - 1) + RowBytes - 1);
        EXPECT_TRUE(FailsWith(Bytes, "the file is truncated")) << File.Name;
    }
}

// ---------------------------------------------------------------- headers

TBmpFile Small24()
{
    // Two rows of six bytes and two of padding make 16 bytes, and with the 54 bytes of headers the
    // file has 70. The numbers in the expected messages depend on this size.
    TBmpFile F;
    F.Width = 2;
    F.Height = 2;
    F.Pixels = TBytes(16, 0x80);
    return F;
}

// One run paints four pixels with entry 1, which fills the single row, and the end of the bitmap
// follows. The run-length tests keep the header and the palette and replace the data.
TBmpFile SmallRle8(std::int64_t Height = 1)
{
    TBmpFile F;
    F.Width = 4;
    F.Height = Height;
    F.BitCount = 8;
    F.Compression = 1;
    F.Palette = {clBlack32, clWhite32};
    F.Pixels = {4, 1, 0, 1};
    return F;
}

struct THeaderCase {
    const char* Name;
    // Applied to a valid Small24 file, so what it changes is the cause of the refusal.
    std::function<void(TBmpFile&)> Change;
    const char* Error;
};

TEST(BmpHeaders, RefusedBeforeAnythingIsAllocated)
{
    // 65536 x 32769 is 65536 pixels over the limit of 2^31. At 65536 x 32768 the limit is just
    // met, and the check of the data is reached: 196608 bytes a row times 32768 rows are the
    // 6442450944 bytes in the message.
    const THeaderCase Cases[] = {
        {"zero width", [](TBmpFile& F) { F.Width = 0; }, "invalid width 0"},
        {"negative width", [](TBmpFile& F) { F.Width = -2; }, "invalid width -2"},
        {"zero height", [](TBmpFile& F) { F.Height = 0; }, "invalid height 0"},
        {"least height", [](TBmpFile& F) { F.Height = INT_MIN; }, "invalid height"},
        {"two planes", [](TBmpFile& F) { F.Planes = 2; }, "the number of planes is 2"},
        {"bit count 17", [](TBmpFile& F) { F.BitCount = 17; }, "unsupported bit count 17"},
        {"bit count 0", [](TBmpFile& F) { F.BitCount = 0; }, "unsupported bit count 0"},
        {"header size 65", [](TBmpFile& F) { F.HeaderSize = 65; }, "unsupported header size 65"},
        {"header size 15", [](TBmpFile& F) { F.HeaderSize = 15; }, "unsupported header size 15"},
        {"JPEG inside", [](TBmpFile& F) { F.Compression = 4; }, "JPEG compression"},
        {"compression 9", [](TBmpFile& F) { F.Compression = 9; }, "unsupported compression 9"},
        {"RLE8 of 24 bits", [](TBmpFile& F) { F.Compression = 1; }, "RLE8 compression needs 8 bits per pixel"},
        {"RLE4 of 24 bits", [](TBmpFile& F) { F.Compression = 2; }, "RLE4 compression needs 4 bits per pixel"},
        {"bit fields of 24 bits", [](TBmpFile& F) { F.Compression = 3; F.Masks = {1, 2, 4}; },
         "bit-field compression needs 16 or 32 bits per pixel"},
        {"over 2^31 pixels", [](TBmpFile& F) { F.Width = 65536; F.Height = 32769; },
         "too large: 65536 x 32769 pixels, more than 2147483648"},
        // Exactly 2^31 pixels are allowed, and then the 6 GiB of pixel data are missing.
        {"2^31 pixels", [](TBmpFile& F) { F.Width = 65536; F.Height = -32768; },
         "the file is truncated: 16 of 6442450944 bytes of pixel data"},
        {"palette larger than the file", [](TBmpFile& F) { F.ColoursUsed = 1000; },
         "the palette of 1000 colours is larger than the file"},
        {"offset inside the header", [](TBmpFile& F) { F.PixelOffset = 50; },
         "the pixel data offset 50 lies inside the headers, which end at byte 54"},
        {"offset beyond the file", [](TBmpFile& F) { F.PixelOffset = 71; },
         "the pixel data offset 71 lies beyond the end of the file (70 bytes)"},
        {"offset at the end", [](TBmpFile& F) { F.PixelOffset = 70; },
         "the file is truncated: 0 of 16 bytes of pixel data"},
        {"masks cut off", [](TBmpFile& F) { F.BitCount = 32; F.Compression = 3; F.Pixels.clear(); },
         "the file is truncated: 54 of 66 bytes of headers"},
        {"split mask",
         [](TBmpFile& F) { F.BitCount = 32; F.Compression = 3; F.Masks = {0xF0F000, 0xF00, 0xF}; },
         "the red mask 0x00F0F000 is not a contiguous run of bits"},
        {"overlapping masks",
         [](TBmpFile& F) { F.BitCount = 32; F.Compression = 3; F.Masks = {0xFF0000, 0x1FF00, 0xFF}; },
         "the red and green masks overlap"},
        {"mask beyond 16 bits",
         [](TBmpFile& F) { F.BitCount = 16; F.Compression = 3; F.Masks = {0x1F0000, 0x3E0, 0x1F}; },
         "the red mask 0x001F0000 does not fit in 16 bits per pixel"},
    };
    for (const auto& Case : Cases) {
        // Built anew for each case, so that the changes do not add up.
        TBmpFile F = Small24();
        Case.Change(F);
        EXPECT_TRUE(FailsWith(Encode(F), Case.Error)) << Case.Name;
    }

    TBytes NotBmp = Encode(Small24());
    NotBmp[1] = 'A';
    EXPECT_TRUE(FailsWith(NotBmp, "not a BMP file"));
    const TBytes Good = Encode(Small24());
    // 18 bytes are the file header and the four bytes that tell the size of the header after it.
    // Below that the reader cannot even say how many header bytes it needs.
    EXPECT_TRUE(FailsWith(TBytes(Good.begin(), Good.begin() + 17), "the file is truncated: 17 of at least 18"));
    EXPECT_TRUE(FailsWith(TBytes(Good.begin(), Good.begin() + 53), "the file is truncated: 53 of 54 bytes of headers"));
    // An empty vector may hand over a null pointer, which must not be read.
    EXPECT_TRUE(FailsWith(TBytes(), "the file is truncated: 0 of"));

    TBmpFile TopDownRle = SmallRle8(-1);
    EXPECT_TRUE(FailsWith(Encode(TopDownRle), "a run-length compressed picture cannot be stored top-down"));
}

// What the file holds is named: a BMP file of JPEG or PNG data has a bit
// count of 0, which was once reported instead; in an OS/2 2.x header the
// same compression numbers mean OS/2's own methods.
TEST(BmpHeaders, RefusalsNameWhatTheFileHolds)
{
    const THeaderCase Cases[] = {
        {"JPEG data", [](TBmpFile& F) { F.BitCount = 0; F.Compression = 4; },
         "JPEG compression inside a BMP file is not supported"},
        {"PNG data", [](TBmpFile& F) { F.BitCount = 0; F.Compression = 5; },
         "PNG compression inside a BMP file is not supported"},
        {"OS/2 Huffman 1D", [](TBmpFile& F) { F.HeaderSize = 64; F.BitCount = 1; F.Compression = 3; },
         "OS/2 Huffman 1D compression is not supported"},
        {"OS/2 RLE24", [](TBmpFile& F) { F.HeaderSize = 64; F.Compression = 4; },
         "OS/2 RLE24 compression is not supported"},
        {"OS/2 masks", [](TBmpFile& F) { F.HeaderSize = 42; F.BitCount = 16; F.Compression = 6; },
         "unsupported compression 6 in an OS/2 2.x header"},
    };
    for (const auto& Case : Cases) {
        TBmpFile F = Small24();
        Case.Change(F);
        EXPECT_TRUE(FailsWith(Encode(F), Case.Error)) << Case.Name;
    }
}

// The size from the first bytes alone, for a loader that checks it against
// its memory before it reads the rest; the same errors as a whole read.
TEST(BmpHeaders, TheSizeIsReadFromTheHeadersAlone)
{
    for (const std::uint32_t HeaderSize : {12u, 40u, 124u}) {
        TBmpFile F = Small24();
        F.HeaderSize = HeaderSize;
        F.Width = 3;
        F.Height = -2;
        // Three pixels of 24 bits take 9 bytes, padded to 12, in two rows. With the core header
        // the height reads as 65534, far more than these bytes hold, so the size must be given
        // without a look at the amount of pixel data.
        F.Pixels.assign(2 * 12, 0);
        const TBytes Bytes = Encode(F);
        // A file may be shorter than the most that headers can take, and then all of it is passed.
        const std::size_t Head = std::min(Bytes.size(), BmpHeadersBytes);
        const TBmpPictureSize Size = ReadBmpSize(Bytes.data(), Head);
        EXPECT_EQ(Size.Width, 3) << HeaderSize;
        EXPECT_EQ(Size.Height, HeaderSize == 12 ? 65534 : 2) << HeaderSize << " (core heights are unsigned)";
    }
    TBmpFile Rle = SmallRle8();
    // 46340 * 46340 is 2147395600, just under 2^31, so the size is accepted although the data is
    // only four bytes long.
    Rle.Width = 46340;
    Rle.Height = 46340;
    const TBytes Bytes = Encode(Rle);
    EXPECT_EQ(ReadBmpSize(Bytes.data(), Bytes.size()).Width, 46340);
    TBmpFile Bad = Small24();
    Bad.BitCount = 17;
    const TBytes BadBytes = Encode(Bad);
    EXPECT_THROW(ReadBmpSize(BadBytes.data(), BadBytes.size()), TBmpReadError);
    // 20 bytes hold the file header and the start of the next header, so the width and height are
    // not complete.
    EXPECT_THROW(ReadBmpSize(BadBytes.data(), 20), TBmpReadError) << "headers cut";
}

TEST(BmpHeaders, CallersMayLowerThePixelLimit)
{
    const TBytes Bytes = Encode(Small24());
    // The picture has exactly four pixels, so the limit itself is still allowed.
    EXPECT_NO_THROW(ReadBmp(Bytes.data(), Bytes.size(), 4));
    try {
        ReadBmp(Bytes.data(), Bytes.size(), 3);
        ADD_FAILURE() << "a 2 x 2 picture passed a limit of 3 pixels";
    } catch (const TBmpReadError& E) {
        EXPECT_STREQ(E.what(), "the picture is too large: 2 x 2 pixels, more than 3");
    }
}

// ---------------------------------------------------------------- rows over 2 GiB

// A 32-bit row of 2^29 + 1 pixels holds more than 2^31 bytes: the reader
// once computed the byte offset of a pixel in int and crashed past the
// 2^29th. The file's bytes are anonymous memory that is never written but
// for the header and the last pixel, so the 2 GiB of zeros cost no memory;
// the decoded picture does (2 GiB, once).
TEST(BmpWideRows, ThirtyTwoBitRowOfMoreThanTwoGibibytes)
{
#if defined(VELK_THREAD_SANITIZER)
    // ThreadSanitizer shadows each byte read and written, so the untouched
    // zeros cost it about 17 GB, more than a test may take beside others; the
    // offset arithmetic this pins is checked by the other builds.
    GTEST_SKIP() << "too large for ThreadSanitizer's shadow memory";
#endif
    // The last pixel starts at byte 4 * 2^29 = 2^31 of the row, one more than the largest 32-bit
    // int.
    constexpr std::size_t Width = (std::size_t(1) << 29) + 1;
    // Rows of 32-bit pixels are never padded, so the size is the 54 header bytes and the pixels.
    const std::size_t Size = 54 + 4 * Width;
    // Anonymous pages read as zero until they are written. MAP_NORESERVE asks the system not to
    // set memory aside for the whole range.
    void* Memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(Memory, MAP_FAILED);
    auto* Bytes = static_cast<std::uint8_t*>(Memory);
    TBmpFile Header;
    Header.Width = std::int64_t(Width);
    Header.BitCount = 32;
    // The header has no pixels of its own, so the encoded file is exactly the 54 bytes that are
    // copied, and its pixel offset is 54.
    const TBytes Encoded = Encode(Header);
    std::memcpy(Bytes, Encoded.data(), 54);
    const std::uint8_t Last[4] = {0x44, 0x33, 0x22, 0x11}; // blue, green, red, unused
    std::memcpy(Bytes + Size - 4, Last, 4);
    {
        // Bitmap has a block of its own, so the decoded picture is released before the source is
        // unmapped.
        const auto Bitmap = ReadBmp(Bytes, Size);
        ASSERT_EQ(std::size_t(Bitmap->Width()), Width);
        ASSERT_EQ(Bitmap->Height(), 1);
        EXPECT_EQ(Hex(Bitmap->Pixel(0, 0)), Hex(0xFF000000));
        EXPECT_EQ(Hex(Bitmap->Pixel(int(Width / 2), 0)), Hex(0xFF000000));
        // The fourth byte stored with the last pixel, 0x11, must not appear as alpha.
        EXPECT_EQ(Hex(Bitmap->Pixel(int(Width - 1), 0)), Hex(0xFF223344));
    }
    munmap(Memory, Size);
}

// ---------------------------------------------------------------- layouts

// A 5 x 3 picture of four colours whose levels are 0 or 255, so that every
// layout below stores it exactly; width 5 pads the rows of every bit count.
std::unique_ptr<TBitmap32> FourColourPicture()
{
    // The order of these colours is repeated in the palette of the test below, which picks an
    // entry by the same formula. Both must change together.
    const TColor32 Colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto B = std::make_unique<TBitmap32>(5, 3);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            B->SetPixel(X, Y, Colours[(X + 2 * Y) % 4]);
    return B;
}

TEST(BmpLayouts, EveryLayoutGivesTheSamePicture)
{
    const auto Picture = FourColourPicture();
    const std::vector<TColor32> Palette = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto Index = [&](int X, int Y) { return std::uint32_t((X + 2 * Y) % 4); };
    auto Colour = [&](int X, int Y) { return Picture->Pixel(X, Y); };
    // Describes the picture by palette indices. The colour count is 0 for a core header, which has
    // no field for it.
    auto Indexed = [&](int Bits, std::uint32_t HeaderSize) {
        TBmpFile F;
        F.HeaderSize = HeaderSize;
        F.Width = 5;
        F.Height = 3;
        F.BitCount = std::uint16_t(Bits);
        F.Palette = Palette;
        F.ColoursUsed = HeaderSize == 12 ? 0 : 4;
        F.Pixels = PackRows(5, 3, Bits, Index);
        return F;
    };
    // Stores the picture as colours. Value turns a pixel into the bits that Masks, or the default
    // layout when Masks is empty, describe.
    auto Direct = [&](int Bits, std::uint32_t HeaderSize, std::uint32_t Compression,
                      std::vector<std::uint32_t> Masks, const std::function<std::uint32_t(TColor32)>& Value) {
        TBmpFile F;
        F.HeaderSize = HeaderSize;
        F.Width = 5;
        F.Height = 3;
        F.BitCount = std::uint16_t(Bits);
        F.Compression = Compression;
        F.Masks = std::move(Masks);
        F.Pixels = PackRows(5, 3, Bits, [&](int X, int Y) { return Value(Colour(X, Y)); });
        return F;
    };
    // Keeps the top five bits of a component. That loses nothing here, as 255 becomes 31, the top
    // of the scale, and 0 stays 0.
    auto To555 = [](TColor32 C) {
        return std::uint32_t((RedComponent(C) >> 3) << 10 | (GreenComponent(C) >> 3) << 5 | BlueComponent(C) >> 3);
    };
    // Green has six bits here, so it is shifted by 2 and starts at bit 5, which moves red up to
    // bit 11.
    auto To565 = [](TColor32 C) {
        return std::uint32_t((RedComponent(C) >> 3) << 11 | (GreenComponent(C) >> 2) << 5 | BlueComponent(C) >> 3);
    };
    // Leaves the fourth byte 0, and the picture must be opaque all the same.
    auto ToBgrx = [](TColor32 C) { return C & 0xFFFFFF; };
    auto ToRgbx = [](TColor32 C) {
        return std::uint32_t(RedComponent(C)) << 24 | std::uint32_t(GreenComponent(C)) << 16 |
               std::uint32_t(BlueComponent(C)) << 8;
    };
    TBmpFile TopDown = Bmp24(*Picture, true);
    TBmpFile Core24 = Bmp24(*Picture);
    Core24.HeaderSize = 12;
    TBmpFile NoLastPadding = Bmp24(*Picture);
    // A row is 15 bytes and one of padding, so the byte removed belongs to no pixel.
    NoLastPadding.Pixels.pop_back();
    TBmpFile ShortPalette = Indexed(8, 40);
    ShortPalette.ColoursUsed = 0; // 256 implied, only 4 before the pixel data
    const struct {
        const char* Name;
        TBmpFile File;
    } Layouts[] = {
        {"2-bit palette", Indexed(2, 40)},
        {"4-bit palette", Indexed(4, 40)},
        {"8-bit palette", Indexed(8, 40)},
        {"8-bit palette, short without a count", ShortPalette},
        {"core 8-bit palette", Indexed(8, 12)},
        {"core 4-bit palette", Indexed(4, 12)},
        {"24-bit", Bmp24(*Picture)},
        {"24-bit top-down", TopDown},
        {"core 24-bit", Core24},
        {"24-bit without the last row's padding", NoLastPadding},
        {"16-bit default 555", Direct(16, 40, 0, {}, To555)},
        {"16-bit 565 bit fields", Direct(16, 40, 3, {0xF800, 0x7E0, 0x1F}, To565)},
        {"16-bit 565 in a 52-byte header", Direct(16, 52, 3, {0xF800, 0x7E0, 0x1F}, To565)},
        {"32-bit default", Direct(32, 40, 0, {}, ToBgrx)},
        {"32-bit RGBX bit fields", Direct(32, 40, 3, {0xFF000000, 0xFF0000, 0xFF00}, ToRgbx)},
        {"32-bit RGBX in a V4 header", Direct(32, 108, 3, {0xFF000000, 0xFF0000, 0xFF00}, ToRgbx)},
        {"32-bit default in a V5 header", Direct(32, 124, 0, {0xFF000000, 0xFF0000, 0xFF00}, ToBgrx)},
    };
    // The last layout stores masks in another order than its pixels, but without bit-field
    // compression. It comes out right only if the reader ignores colour masks in that case.
    for (const auto& Layout : Layouts) {
        std::unique_ptr<TBitmap32> Decoded;
        // Catches the refusal of one layout so that the failure is reported with its name.
        ASSERT_NO_THROW(Decoded = Decode(Encode(Layout.File))) << Layout.Name;
        EXPECT_TRUE(SameBitmap(*Picture, *Decoded)) << Layout.Name;
    }
}

TEST(BmpLayouts, OneBitPalette)
{
    TBmpFile F;
    F.Width = 11; // a byte and three bits
    F.Height = 2;
    F.BitCount = 1;
    F.Palette = {0xFF102030, 0xFFA0B0C0};
    // The pattern repeats after five pixels and not after eight, so the second byte of a row
    // differs from the first, and the two rows differ as well.
    auto Bit = [](int X, int Y) { return std::uint32_t((X * 7 + Y * 3) % 5 < 2); };
    F.Pixels = PackRows(11, 2, 1, Bit);
    const auto Decoded = Decode(Encode(F));
    TBitmap32 Expected(11, 2);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 11; ++X)
            Expected.SetPixel(X, Y, F.Palette[Bit(X, Y)]);
    EXPECT_TRUE(SameBitmap(Expected, *Decoded));
}

TEST(BmpLayouts, IndicesBeyondAShortPaletteAreBlack)
{
    TBmpFile F;
    F.Width = 4;
    F.Height = 1;
    F.BitCount = 8;
    F.Palette = {0xFF112233, 0xFF445566};
    F.ColoursUsed = 2;
    // 0 and 1 are the two entries there are, 2 is the first index beyond them and 255 the largest
    // there can be.
    F.Pixels = {0, 1, 2, 255};
    const auto Decoded = Decode(Encode(F));
    TBitmap32 Expected(4, 1);
    Expected.SetPixel(0, 0, 0xFF112233);
    Expected.SetPixel(1, 0, 0xFF445566);
    Expected.SetPixel(2, 0, clBlack32);
    Expected.SetPixel(3, 0, clBlack32);
    EXPECT_TRUE(SameBitmap(Expected, *Decoded));
}

// All 65536 values of a 16-bit pixel, for several masks, against a plain
// reference: round(v * 255 / max) per component, alpha always 255.
TEST(BmpLayouts, SixteenBitComponentsScaleExactlyOverTheWholeDomain)
{
    const struct {
        const char* Name;
        std::uint32_t Compression;
        std::vector<std::uint32_t> Masks; // as stored; the first three are used
        std::uint32_t HeaderSize;
    } Cases[] = {
        {"default 555", 0, {0x7C00, 0x3E0, 0x1F}, 40},
        {"565", 3, {0xF800, 0x7E0, 0x1F}, 40},
        {"444", 3, {0xF00, 0xF0, 0xF}, 40},
        {"1-bit red, 15-bit green, no blue", 3, {0x8000, 0x7FFF, 0}, 40},
        {"1555 with an alpha mask (16-bit pixels stay opaque)", 3, {0x7C00, 0x3E0, 0x1F, 0x8000}, 124},
    };
    // The whole domain in one picture, and in two halves: small pictures
    // take another path than large ones.
    const struct {
        const char* Name;
        std::uint32_t First;
        int Rows;
    } Pictures[] = {{"all values", 0, 256}, {"lower half", 0, 128}, {"upper half", 32768, 128}};
    for (const auto& Case : Cases)
        for (const auto& Picture : Pictures) {
            TBmpFile F;
            F.HeaderSize = Case.HeaderSize;
            F.Width = 256;
            // Negative for a top-down file, so the values rise in the order in which the bytes are
            // stored. The last argument of PackRows has to agree with it.
            F.Height = -Picture.Rows;
            F.BitCount = 16;
            F.Compression = Case.Compression;
            // For the default layout the masks serve only the reference and stay out of the file,
            // so the reader has to know them itself.
            if (Case.Compression == 3)
                F.Masks = Case.Masks;
            // A row holds 256 successive values. In the upper half the last pixel is 32768 + 127 *
            // 256 + 255 = 65535.
            auto Value = [&](int X, int Y) { return std::uint32_t(Picture.First + Y * 256 + X); };
            F.Pixels = PackRows(256, Picture.Rows, 16, Value, true);
            const auto Decoded = Decode(Encode(F));
            TBitmap32 Expected(256, Picture.Rows);
            for (int Y = 0; Y < Picture.Rows; ++Y)
                for (int X = 0; X < 256; ++X) {
                    const std::uint32_t V = Value(X, Y);
                    // The fourth mask is left out on purpose: the picture must stay opaque even
                    // where the file names an alpha bit.
                    Expected.SetPixel(X, Y,
                                      Color32(ReferenceLevel(V, Case.Masks[0]), ReferenceLevel(V, Case.Masks[1]),
                                              ReferenceLevel(V, Case.Masks[2])));
                }
            EXPECT_TRUE(SameBitmap(Expected, *Decoded)) << Case.Name << ", " << Picture.Name;
        }
}

TEST(BmpLayouts, FiveBitsScaleAsTheSuiteExpects)
{
    // 31 -> 255, not 248; 16 -> 132 (131.6 rounded), not 128.
    TBmpFile F;
    // Three pixels of two bytes are six bytes, so two more pad the row to eight.
    F.Width = 3;
    F.BitCount = 16;
    F.Pixels = {0xFF, 0x7F, 0x10, 0x42, 0x00, 0x00, 0, 0};
    const auto Decoded = Decode(Encode(F));
    EXPECT_EQ(Decoded->Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Decoded->Pixel(1, 0), Color32(132, 132, 132));
    EXPECT_EQ(Decoded->Pixel(2, 0), clBlack32);
}

// 32-bit pixels keep alpha only where a mask declares it.
TEST(BmpLayouts, ThirtyTwoBitAlpha)
{
    // One alpha lies between the ends and the other is 0. A declared alpha of 0 must come back as
    // 0 and not be taken for a missing one.
    const std::uint32_t Stored[2] = {0x80112233, 0x00445566};
    const struct {
        const char* Name;
        std::uint32_t HeaderSize;
        std::uint32_t Compression;
        std::vector<std::uint32_t> Masks;
        // Where this is false, both pixels must come back with alpha 255, whatever their fourth
        // byte is.
        bool KeepsAlpha;
    } Cases[] = {
        {"40-byte header, no bit fields: the fourth byte is unused", 40, 0, {}, false},
        {"bit fields without alpha", 40, 3, {0xFF0000, 0xFF00, 0xFF}, false},
        {"alpha bit fields after a 40-byte header", 40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true},
        {"56-byte header with an alpha mask", 56, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true},
        {"V5 bit fields with an alpha mask", 124, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true},
        {"V5 without bit fields, alpha field set", 124, 0, {0, 0, 0, 0xFF000000}, true},
        {"V4 without bit fields, no alpha field", 108, 0, {0, 0, 0, 0}, false},
    };
    for (const auto& Case : Cases) {
        TBmpFile F;
        F.HeaderSize = Case.HeaderSize;
        F.Width = 2;
        F.BitCount = 32;
        F.Compression = Case.Compression;
        F.Masks = Case.Masks;
        F.Pixels = PackRows(2, 1, 32, [&](int X, int) { return Stored[X]; });
        const auto Decoded = Decode(Encode(F));
        for (int X = 0; X < 2; ++X) {
            const TColor32 Expected = Case.KeepsAlpha ? Stored[X] : Stored[X] | 0xFF000000;
            EXPECT_EQ(Decoded->Pixel(X, 0), Expected) << Case.Name << ", pixel " << X;
        }
    }
}

// Components wider than 8 bits scale by the same rule; those over 16 bits
// take the path without tables.
TEST(BmpLayouts, WideComponents)
{
    const struct {
        const char* Name;
        // Red, green, blue, alpha. The second case has neither blue nor alpha, so blue must be 0
        // and alpha 255.
        std::vector<std::uint32_t> Masks;
    } Cases[] = {
        {"A2R10G10B10", {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
        {"20-bit red, 12-bit green", {0xFFFFF, 0xFFF00000, 0, 0}},
    };
    for (const auto& Case : Cases) {
        TBmpFile F;
        F.HeaderSize = 124;
        F.Width = 1024;
        F.Height = 1;
        F.BitCount = 32;
        F.Compression = 3;
        F.Masks = Case.Masks;
        // Random values stand in for the full range of 2^32, and the fixed seed repeats them on
        // each run.
        std::mt19937 Random(7);
        std::vector<std::uint32_t> Values(1024);
        for (std::uint32_t& V : Values)
            V = std::uint32_t(Random());
        // Both ends of the range are set by hand, as random values would hardly hit them.
        Values[0] = 0;
        Values[1] = 0xFFFFFFFF;
        F.Pixels = PackRows(1024, 1, 32, [&](int X, int) { return Values[X]; });
        const auto Decoded = Decode(Encode(F));
        for (int X = 0; X < 1024; ++X) {
            const std::uint32_t V = Values[X];
            // The last argument makes a missing alpha opaque, while missing colours keep the
            // default of 0. An alpha of two bits can become 0, 85, 170 or 255.
            const TColor32 Expected =
                Color32(ReferenceLevel(V, Case.Masks[0]), ReferenceLevel(V, Case.Masks[1]),
                        ReferenceLevel(V, Case.Masks[2]), ReferenceLevel(V, Case.Masks[3], 255));
            ASSERT_EQ(Decoded->Pixel(X, 0), Expected) << Case.Name << ", value " << Hex(V);
        }
    }
}

// ---------------------------------------------------------------- run-length data

TEST(BmpRunLength, RunsAbsoluteRunsDeltasAndEarlyEnds)
{
    const TColor32 Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, White = clWhite32;
    TBmpFile F;
    F.Width = 6;
    F.Height = 4;
    F.BitCount = 8;
    F.Compression = 1;
    F.Palette = {Red, Green, Blue, White};
    F.Pixels = {
        3, 1,             // bottom row: three green,
        0, 3, 2, 3, 2, 0, // an absolute run of three, padded,
        0, 0,             // end of line
        0, 2, 2, 0,       // second row: two to the right,
        2, 3,             // two white,
        0, 2, 1, 1,       // one right and one up: the third row from x = 5,
        1, 7,             // an index beyond the palette
        0, 0,             // end of line: top row
        1, 2,             // one blue,
        0, 1,             // end of bitmap
    };
    const auto Decoded = Decode(Encode(F));
    TBitmap32 Expected(6, 4);
    Expected.Clear(Red); // palette entry 0 where the data skips
    // Listed from the top as the picture is seen, while the data above paints from the bottom row
    // up. The last line here is therefore the first one painted.
    const TColor32 Rows[4][6] = {
        {Blue, Red, Red, Red, Red, Red},
        {Red, Red, Red, Red, Red, clBlack32},
        {Red, Red, White, White, Red, Red},
        {Green, Green, Green, Blue, White, Blue},
    };
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X)
            Expected.SetPixel(X, Y, Rows[Y][X]);
    EXPECT_TRUE(SameBitmap(Expected, *Decoded));
}

TEST(BmpRunLength, FourBitNibbles)
{
    const TColor32 C[4] = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
    TBmpFile F;
    F.Width = 5;
    F.Height = 2;
    F.BitCount = 4;
    F.Compression = 2;
    F.Palette = {C[0], C[1], C[2], C[3]};
    F.Pixels = {
        5, 0x12,             // bottom row: 1 2 1 2 1
        0, 0,                // end of line
        0, 3, 0x31, 0x20,    // absolute 3 1 2, two bytes (already even)
        0, 1,                // end of bitmap: the rest is entry 0
    };
    const auto Decoded = Decode(Encode(F));
    TBitmap32 Expected(5, 2);
    // The top row has the absolute 3 1 2 and then two pixels of entry 0, where the data ended
    // early. In the run, the high and the low half of the byte take turns, starting with the high
    // one.
    const TColor32 Rows[2][5] = {{C[3], C[1], C[2], C[0], C[0]}, {C[1], C[2], C[1], C[2], C[1]}};
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 5; ++X)
            Expected.SetPixel(X, Y, Rows[Y][X]);
    EXPECT_TRUE(SameBitmap(Expected, *Decoded));
}

TEST(BmpRunLength, FaultyData)
{
    const struct {
        const char* Name;
        // The width stays 4 in these cases, so a run of 5 is one pixel too long. A height of 2
        // lets a case end after one complete row.
        std::int64_t Height;
        TBytes Data;
        const char* Error; // nullptr: decodes
    } Cases[] = {
        {"run past the end of the row", 1, {5, 1}, "paints past the end of row 0"},
        {"absolute run past the end of the row", 1, {0, 5, 1, 1, 1, 1, 1, 0}, "paints past the end of row 0"},
        {"delta past the right edge", 1, {0, 2, 5, 0}, "delta moves outside the picture"},
        {"delta past the top", 2, {0, 2, 0, 3}, "delta moves outside the picture"},
        {"paint after the last row", 1, {0, 0, 1, 1}, "paints beyond the last row"},
        {"end of line after the last row", 1, {0, 0, 0, 0}, "more rows than the picture"},
        {"data ends in a row", 2, {4, 1}, "the run-length data ends after 0 of 2 rows"},
        {"data ends inside a delta", 1, {0, 2, 1}, "truncated inside a run-length delta"},
        {"data ends inside an absolute run", 1, {0, 4, 1, 1}, "truncated inside a run-length absolute run"},
        {"odd byte at the end", 2, {4, 1, 0, 0, 4}, "the run-length data ends after 1 of 2 rows"},
        {"no data at all", 1, {}, "the run-length data ends after 0 of 1 rows"},
        {"whole picture without end of bitmap", 1, {4, 1}, nullptr},
        {"last end of line without end of bitmap", 1, {4, 1, 0, 0}, nullptr},
        {"absolute run missing only its padding", 1, {1, 1, 0, 3, 1, 1, 1}, nullptr},
    };
    for (const auto& Case : Cases) {
        // Palette and header stay valid, so an error can come only from the run-length data.
        TBmpFile F = SmallRle8(Case.Height);
        F.Pixels = Case.Data;
        const TBytes Bytes = Encode(F);
        if (Case.Error) {
            EXPECT_TRUE(FailsWith(Bytes, Case.Error)) << Case.Name;
        } else {
            std::unique_ptr<TBitmap32> Decoded;
            EXPECT_NO_THROW(Decoded = Decode(Bytes)) << Case.Name;
            // The expectation above does not end the test when decoding throws, so the pointer can
            // still be null here.
            if (Decoded) {
                EXPECT_EQ(TranslucentPixels(*Decoded), 0) << Case.Name;
            }
        }
    }
}

// ---------------------------------------------------------------- round trips

TEST(BmpRoundTrip, WrittenPicturesComeBackEqual)
{
    const struct {
        const char* Name;
        int Width, Height;
    } Sizes[] = {{"1 x 1", 1, 1}, {"3 x 1 (row padding)", 3, 1}, {"1 x 3", 1, 3}, {"640 x 480", 640, 480},
                 {"2000 x 1500 (split over rows)", 2000, 1500}};
    for (const auto& Size : Sizes) {
        // 24 bits cannot hold alpha, so these two trips need an opaque picture.
        const auto Opaque = RandomBitmap(Size.Width, Size.Height, true, unsigned(Size.Width * 7 + Size.Height));
        EXPECT_TRUE(SameBitmap(*Opaque, *Decode(Encode(Bmp24(*Opaque))))) << Size.Name << ", 24-bit";
        EXPECT_TRUE(SameBitmap(*Opaque, *Decode(Encode(Bmp24(*Opaque, true))))) << Size.Name << ", top-down";
        // Random alpha, 0 included, goes through the only layout of this test that can carry it.
        const auto Translucent = RandomBitmap(Size.Width, Size.Height, false, unsigned(Size.Height * 5 + 1));
        EXPECT_TRUE(SameBitmap(*Translucent, *Decode(Encode(Bmp32Alpha(*Translucent)))))
            << Size.Name << ", 32-bit with alpha";
    }
}

// ---------------------------------------------------------------- read as it is decoded

// The outcome of one decoding: the picture, or the message it failed with.
struct TOutcome {
    // Stays null when the call threw, and Error then has the message.
    std::unique_ptr<TBitmap32> Bitmap;
    std::string Error;
};

template <typename TDecodeCall>
TOutcome OutcomeOf(TDecodeCall&& Call)
{
    // Just TBmpReadError becomes an outcome. The logic_error that ReaderOf throws for a read
    // outside the file passes through, so it cannot be mistaken for an ordinary refusal.
    TOutcome O;
    try {
        O.Bitmap = Call();
    } catch (const TBmpReadError& E) {
        O.Error = E.what();
    }
    return O;
}

// Reads from Bytes as a file does, failing the test for any read outside
// them; safe on the pool's threads.
TBmpFileRead ReaderOf(const TBytes& Bytes)
{
    // Holds a reference, so Bytes must outlive the returned function. It changes nothing shared,
    // so several threads may call it at once as long as their targets do not overlap.
    return [&Bytes](std::uint64_t Offset, std::size_t Count, std::uint8_t* Into) {
        // The offset is tested first, so the subtraction cannot wrap, and no sum of offset and
        // count is formed that could overflow.
        if (Offset > Bytes.size() || Count > Bytes.size() - Offset)
            throw std::logic_error("read of " + std::to_string(Count) + " bytes at " + std::to_string(Offset) +
                                   " outside a file of " + std::to_string(Bytes.size()));
        if (Count > 0) // an empty file's data() may be null
            std::memcpy(Into, Bytes.data() + Offset, Count);
    };
}

::testing::AssertionResult SameOutcome(const TBytes& Bytes)
{
    // Messages are compared before pixels. Both ways must refuse the same file in the same words,
    // or both must give the same picture.
    const TOutcome InMemory = OutcomeOf([&] { return ReadBmp(Bytes.data(), Bytes.size()); });
    const TOutcome FromFile = OutcomeOf([&] { return ReadBmpFile(Bytes.size(), ReaderOf(Bytes)); });
    if (InMemory.Error != FromFile.Error)
        return ::testing::AssertionFailure() << "in memory \"" << InMemory.Error << "\", from the file \""
                                             << FromFile.Error << "\"";
    if (InMemory.Bitmap && !SameBitmap(*InMemory.Bitmap, *FromFile.Bitmap))
        return ::testing::AssertionFailure() << "other pixels from the file";
    return ::testing::AssertionSuccess();
}

TEST(BmpFromFile, EverySuiteFileAndEveryCutOfSmallOnesAsInMemory)
{
    for (const auto& Case : GoodFiles)
        EXPECT_TRUE(SameOutcome(FileBytes(SuiteFile("good", Case.Name)))) << Case.Name;
    for (const auto& Case : BadFiles)
        EXPECT_TRUE(SameOutcome(FileBytes(SuiteFile("bad", Case.Name)))) << Case.Name;
    for (const char* Name : {"pal1.bmp", "pal8os2.bmp", "rgb24.bmp"}) {
        const TBytes Whole = FileBytes(SuiteFile("good", Name));
        // Each length up to 200 is tried, where the headers lie, and after that one in 97 to keep
        // the test short.
        for (std::size_t Length = 0; Length < Whole.size(); Length += Length < 200 ? 1 : 97) {
            const TBytes Prefix(Whole.begin(), Whole.begin() + std::ptrdiff_t(Length));
            ASSERT_TRUE(SameOutcome(Prefix)) << Name << " cut at " << Length;
        }
    }
}

// Pictures whose chunks of rows take several pieces of the read buffer,
// the last one short, bottom-up and top-down, with row padding, and with
// the last row's padding missing from the file.
TEST(BmpFromFilePieces, RowsAcrossPiecesAndChunksAsInMemory)
{
    const struct {
        const char* Name;
        int Width, Height;
    } Sizes[] = {{"pieces of 8 rows, chunks of about 16", 10001, 1000},
                 {"a piece of one row", 90001, 40},
                 {"rows wider than a piece", 100003, 9}};
    for (const auto& Size : Sizes)
        for (const bool TopDown : {false, true}) {
            const auto Picture = RandomBitmap(Size.Width, Size.Height, true, unsigned(Size.Width + TopDown));
            // The rows are 30003, 270003 and 300009 bytes long before padding and need 1, 1 and 3
            // bytes of it, so a file can lose one byte at its end without losing a pixel.
            TBytes Bytes = Encode(Bmp24(*Picture, TopDown));
            // Compared with the picture itself and not only with the in-memory reader, so a
            // mistake that both shared would show.
            const auto Decoded = ReadBmpFile(Bytes.size(), ReaderOf(Bytes));
            EXPECT_TRUE(SameBitmap(*Picture, *Decoded)) << Size.Name << (TopDown ? ", top-down" : "");
            Bytes.resize(Bytes.size() - 1); // the last row's padding byte
            EXPECT_TRUE(SameOutcome(Bytes)) << Size.Name << (TopDown ? ", top-down" : "") << ", cut padding";
        }
}

// A failed read inside a chunk reaches the caller as it is, whichever
// chunk meets it.
TEST(BmpFromFilePieces, AFailedReadReachesTheCaller)
{
    const auto Picture = RandomBitmap(10001, 1000, true, 5);
    const TBytes Bytes = Encode(Bmp24(*Picture));
    // The first offset fails in the first stored row, the second about the middle of the file and
    // the third in the last row.
    for (const std::uint64_t Failing : {std::uint64_t(60), Bytes.size() / 2 + 1234, Bytes.size() - 10}) {
        const TBmpFileRead Whole = ReaderOf(Bytes);
        const TBmpFileRead Cut = [&](std::uint64_t Offset, std::size_t Count, std::uint8_t* Into) {
            // A read fails as soon as it would go past Failing, while reads that end before it
            // still deliver their bytes.
            if (Offset + Count > Failing)
                throw std::runtime_error("cut");
            Whole(Offset, Count, Into);
        };
        EXPECT_THROW(ReadBmpFile(Bytes.size(), Cut), std::runtime_error) << Failing;
    }
}

// A file cut after it was opened, in the middle of a piece of a chunk, as
// the loader reads it: refused naming the size it has now.
TEST(BmpFromFilePieces, AFileCutMidPieceIsRefused)
{
    const auto Picture = RandomBitmap(10001, 1000, true, 6);
    const TBytes Bytes = Encode(Bmp24(*Picture));
    const velk_testing::TTemporaryFolder Folder;
    const std::string Path = Folder.Write("cut.bmp", Bytes);
    // Behind the middle of the file, so the headers and many rows can still be read before a read
    // meets the end.
    const std::uint64_t Cut = Bytes.size() / 2 + 1234;
    try {
        // Opened before the cut, so the reader starts with the full size and meets the missing
        // bytes only while it decodes.
        const TRegularFile File(Path.c_str());
        ASSERT_EQ(truncate(Path.c_str(), off_t(Cut)), 0);
        ReadBmpFile(File.Size(), [&File](std::uint64_t Offset, std::size_t Count, std::uint8_t* Into) {
            File.ReadAt(Offset, Count, Into);
        });
        ADD_FAILURE() << "decoded a file that was cut";
    } catch (const TFileReadError& E) {
        // The text pairs the size after the cut with the size at opening, so the error has to look
        // at the file again when a read comes up short.
        EXPECT_EQ(std::string(E.what()), "the file was cut while it was read: " + std::to_string(Cut) + " of " +
                                             std::to_string(Bytes.size()) + " bytes");
    }
}

} // namespace
