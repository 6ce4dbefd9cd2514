// The GIF structure check: a whole file passes, every cut of it and every
// broken block chain is refused with what is wrong.
#include "platform/GifStructure.h"
#include "tests/support/GifFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velk;

namespace {

using TBytes = std::vector<std::uint8_t>;

// A 23 x 17 picture of 391 pixels with a full table of 256 colours. The step of 13 shares no
// factor with 256, so 256 pixels in a row hold 256 different indices and the LZW data cannot
// shrink to a few long runs.
TBytes SmallGif()
{
    std::vector<std::uint32_t> Palette(256);
    for (int I = 0; I < 256; ++I)
        Palette[std::size_t(I)] = std::uint32_t(I * 0x010203);
    TBytes Indices(23 * 17);
    for (std::size_t I = 0; I < Indices.size(); ++I)
        Indices[I] = std::uint8_t(I * 13);
    return velk_testing::GifFile(23, 17, Palette, Indices);
}

::testing::AssertionResult RefusedWith(const TBytes& Bytes, const std::string& Fragment)
{
    // Only TGifStructureError counts as a refusal; an exception of another type leaves the
    // function and fails the test.
    try {
        CheckGifStructure(Bytes.data(), Bytes.size());
        return ::testing::AssertionFailure() << "accepted " << Bytes.size() << " bytes";
    } catch (const TGifStructureError& E) {
        if (std::string(E.what()).find(Fragment) == std::string::npos)
            return ::testing::AssertionFailure() << "message \"" << E.what() << "\" lacks \"" << Fragment << "\"";
        return ::testing::AssertionSuccess();
    }
}

TEST(GifStructure, AWholeFilePassesAndEveryCutIsRefused)
{
    const TBytes Gif = SmallGif();
    EXPECT_NO_THROW(CheckGifStructure(Gif.data(), Gif.size()));
    TBytes Trailing = Gif;
    Trailing.insert(Trailing.end(), {1, 2, 3});
    EXPECT_NO_THROW(CheckGifStructure(Trailing.data(), Trailing.size())) << "bytes after the trailer";
    // Cut 0 passes an empty buffer, whose pointer may be null, and the last cut lacks just the
    // trailer byte.
    for (std::size_t Cut = 0; Cut < Gif.size(); ++Cut)
        EXPECT_TRUE(RefusedWith(TBytes(Gif.begin(), Gif.begin() + std::ptrdiff_t(Cut)), "the file is truncated"))
            << "cut at " << Cut;
}

TEST(GifStructure, BrokenBlocksAreNamed)
{
    const TBytes Gif = SmallGif();
    // 13 bytes of header and screen descriptor, 256 colours of 3 bytes, then 8 and 9 bytes of
    // extensions: 798, the offset the messages name.
    const std::size_t Image = 13 + 768 + 8 + 9; // after the table and both extensions
    // Every offset below except the signature's counts from this separator, so the test stops here
    // if the writer's layout changes.
    ASSERT_EQ(Gif[Image], 0x2C);
    // Within the image block the width starts at +5, the LZW code size is at +10 and the first
    // data block's length at +11. A length of 0 ends the chain, hence 0 pixels.
    struct TCase {
        const char* Name;
        std::size_t At;
        std::uint8_t Value;
        const char* Fragment;
    } Cases[] = {
        {"signature", 4, '8', "not a GIF file"},
        {"unknown block", Image, 0x2D, "unknown block 0x2D at byte 798"},
        {"empty image", Image + 5, 0, "the image at byte 798 is empty"},
        {"code size", Image + 10, 12, "an LZW code size of 12"},
        {"image data chain ended early", Image + 11, 0, "the image at byte 798 ends after 0 of its 391 pixels"},
    };
    for (const auto& Case : Cases) {
        TBytes Broken = Gif;
        Broken[Case.At] = Case.Value;
        // The width has two bytes, so both must be 0 for an empty image.
        if (Case.Value == 0 && Case.At == Image + 5)
            Broken[Image + 6] = 0;
        EXPECT_TRUE(RefusedWith(Broken, Case.Fragment)) << Case.Name;
    }
    TBytes BadCode = Gif;
    // Codes are 9 bits wide, lowest bit first. The clear code 256 takes all of +12 and bit 0 of
    // +13, which stays set. The next code has the other 7 bits (127) and the low two bits of +14
    // (384): 511. The table then holds 256 colours, the clear code and the end code.
    BadCode[Image + 13] = 0xFF; // the code after the first clear code becomes 511
    BadCode[Image + 14] |= 0x03;
    EXPECT_TRUE(RefusedWith(BadCode, "the image at byte 798 has corrupt LZW data: code 511 where the table has 258 entries"));

    // A 1 x 1 screen without a colour table, followed at once by the trailer.
    const TBytes NoImage = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
    EXPECT_TRUE(RefusedWith(NoImage, "the file holds no image"));
}

// The codes give fewer pixels than the image has: a decoder would fill the
// rest.
TEST(GifStructure, CodesForTooFewPixelsAreRefused)
{
    std::vector<std::uint32_t> Palette(256, 0x808080);
    const TBytes Short = velk_testing::GifFile(23, 17, Palette, TBytes(23 * 17 - 5, 1));
    EXPECT_TRUE(RefusedWith(Short, "the image at byte 798 ends after 386 of its 391 pixels"));
    // The same single-colour picture with all its pixels passes, so the refusal above comes from
    // the 5 missing ones.
    const TBytes Whole = velk_testing::GifFile(23, 17, Palette, TBytes(23 * 17, 1));
    EXPECT_NO_THROW(CheckGifStructure(Whole.data(), Whole.size()));
}

} // namespace
