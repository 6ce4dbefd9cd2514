// The picture memory budget: what a picture needs, the machine's memory and
// address-space limit, the budget a test sets, and the refusal's words.
#include "platform/PictureBudget.h"

#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

using namespace velk;

namespace {

// Both units are 64-bit, so a product such as 3 * GiB (3221225472) does not overflow an int.
constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
constexpr std::uint64_t GiB = std::uint64_t(1) << 30;

// The need is the larger of two sums: three copies at 4 bytes a pixel, or one copy plus the file's
// bytes. For 1000 x 1000 with a 3000000-byte file that is 12000000 against 7000000, so the copies
// decide; for 10 x 10 with a 1 GiB file the load decides.
TEST(PictureBudget, APictureNeedsItsCopiesOrItsLoadWhicheverIsMore)
{
    EXPECT_EQ(PictureCopies, 3u);
    EXPECT_EQ(PictureBytesNeeded(1000, 1000), 3u * 4000000u);
    EXPECT_EQ(PictureBytesNeeded(1000, 1000, 3000000), 3u * 4000000u) << "a 24-bit file";
    EXPECT_EQ(PictureBytesNeeded(10, 10, GiB), 400 + GiB) << "a small picture in a large file";
    const std::uint64_t Most = std::numeric_limits<std::uint64_t>::max();
    // 2^80 pixels do not fit in 64 bits. The result must stick at the maximum, because a wrapped
    // product could look small enough to fit.
    EXPECT_EQ(PictureBytesNeeded(std::uint64_t(1) << 40, std::uint64_t(1) << 40), Most) << "saturates";
    EXPECT_EQ(PictureBytesNeeded(1, 1, Most), Most) << "saturates";
}

TEST(PictureBudget, RefusalNamesTheSizeTheNeedAndWhatIsAvailable)
{
    const TPictureBudget Budget{3 * GiB, "the address-space limit"};
    // 46340 x 46340 x 4 bytes is just under 8 GiB, so three copies outweigh one copy and the
    // 64-byte file, and the text lists the copies. In the next case the file outweighs them, and
    // the text lists the file instead.
    EXPECT_EQ(PictureOverBudget(46340, 46340, 64, Budget),
              "not enough memory to load the picture: 46340 x 46340 pixels need 24.0 GiB "
              "(3 copies of 8.0 GiB), 3.0 GiB available (the address-space limit)");
    EXPECT_EQ(PictureOverBudget(16, 16, 5 * GiB, Budget),
              "not enough memory to load the picture: 16 x 16 pixels need 5.0 GiB "
              "(1 MiB and the file's 5.0 GiB), 3.0 GiB available (the address-space limit)");
    // 16384 x 16384 x 4 is exactly 1 GiB, three times that equals the budget, and equality is
    // accepted. One more row adds 196608 bytes and is refused.
    EXPECT_EQ(PictureOverBudget(16384, 16384, 0, Budget), "") << "exactly 3 GiB fits";
    EXPECT_NE(PictureOverBudget(16384, 16385, 0, Budget), "");
    // Sizes below a GiB are rounded up to whole MiB, so a single byte reads as 1 MiB and not as 0.
    EXPECT_EQ(MemoryText(1), "1 MiB");
    EXPECT_EQ(MemoryText(512 * MiB), "512 MiB");
    EXPECT_EQ(MemoryText(GiB + GiB / 2), "1.5 GiB");
}

TEST(PictureBudget, ADeepPictureNeedsItsPixelsAndTheEightBitCopiesOrItsLoad)
{
    // 16-bit pixels take 8 bytes each and come on top of the three 8-bit copies: 8000000 +
    // 12000000. The 48-bit file below needs only 8000000 + 6000000 for its load, so the copies
    // still decide.
    EXPECT_EQ(DeepPictureBytesNeeded(1000, 1000), 8000000u + 3u * 4000000u);
    EXPECT_EQ(DeepPictureBytesNeeded(1000, 1000, 6000000), 20000000u) << "a 48-bit file";
    EXPECT_EQ(DeepPictureBytesNeeded(10, 10, GiB), 800 + GiB) << "a small picture in a large file";
    const std::uint64_t Most = std::numeric_limits<std::uint64_t>::max();
    // The pixel count 2^62 still fits in 64 bits; it is the multiplication by the bytes of a pixel
    // that overflows here.
    EXPECT_EQ(DeepPictureBytesNeeded(std::uint64_t(1) << 31, std::uint64_t(1) << 31), Most) << "saturates";
    EXPECT_EQ(PictureBytesNeeded(1000, 1000), 3u * 4000000u) << "8-bit pictures as before";
}

TEST(PictureBudget, ADeepRefusalNamesThe16BitPixelsAndTheCopies)
{
    const TPictureBudget Budget{400 * MiB, "the budget set"};
    // Each figure is rounded up on its own, so the parts need not add up: 184 + 3 * 92 is 460,
    // while the whole 480000000 bytes read as 458 MiB.
    EXPECT_EQ(DeepPictureOverBudget(6000, 4000, 0, Budget),
              "not enough memory to load the picture: 6000 x 4000 pixels need 458 MiB (16-bit pixels "
              "of 184 MiB and 3 8-bit copies of 92 MiB), 400 MiB available (the budget set)");
    EXPECT_EQ(DeepPictureOverBudget(16, 16, 5 * GiB, Budget),
              "not enough memory to load the picture: 16 x 16 pixels need 5.0 GiB (1 MiB and the "
              "file's 5.0 GiB), 400 MiB available (the budget set)");
    EXPECT_EQ(PictureOverBudget(6000, 4000, 0, Budget), "") << "the same picture fits at 8 bits";
    EXPECT_EQ(DeepPictureOverBudget(1000, 1000, 0, TPictureBudget{20000000, "x"}), "") << "exactly fits";
    EXPECT_NE(DeepPictureOverBudget(1000, 1000, 0, TPictureBudget{19999999, "x"}), "");
}

TEST(PictureBudget, OneDecodedCopyGetsItsShare)
{
    // The budget is divided by the three copies a picture needs: 6 GiB / 3.
    EXPECT_EQ(SinglePictureLimitBytes(TPictureBudget{6 * GiB, ""}), 2 * GiB);
}

TEST(PictureBudget, TheMachinesIsItsPhysicalMemory)
{
    rlimit Limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &Limit), 0);
    // Under such a limit the budget may come from the limit instead of the physical memory, and
    // the expectations below would not apply.
    if (Limit.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "this process has an address-space limit";
    const TPictureBudget Budget = MachinePictureBudget();
    EXPECT_STREQ(Budget.Source, "physical memory");
    EXPECT_EQ(Budget.AvailableBytes, std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE)));
}

// In a child process, so that the limit binds nothing else.
TEST(PictureBudget, AnAddressSpaceLimitLowersTheMachines)
{
#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer reserves terabytes of address space";
#else
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    // A failed expectation in the child would not reach the parent's test run, so the child
    // reports by exit code. It leaves through _Exit, which runs no exit handlers and does not
    // return into the remaining tests.
    if (Child == 0) {
        rlimit Limit{};
        getrlimit(RLIMIT_AS, &Limit);
        // Only the soft limit changes; the hard limit stays as getrlimit gave it.
        Limit.rlim_cur = rlim_t(3) << 30;
        if (setrlimit(RLIMIT_AS, &Limit) != 0)
            std::_Exit(10);
        const TPictureBudget Budget = MachinePictureBudget();
        if (std::string(Budget.Source) != "the address-space limit")
            std::_Exit(11);
        // The room left: the limit less what the process maps already.
        if (Budget.AvailableBytes >= (std::uint64_t(3) << 30) || Budget.AvailableBytes < (std::uint64_t(2) << 30))
            std::_Exit(12);
        std::_Exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: setrlimit failed, 11: wrong source, 12: wrong room";
#endif
}

TEST(PictureBudget, ABudgetSetReplacesTheMachinesWhileItLives)
{
    const std::uint64_t Machine = MachinePictureBudget().AvailableBytes;
    {
        // Budgets nest: the inner one hides the outer, and its destructor brings the outer back.
        TScopedPictureBudget Outer(100 * MiB);
        EXPECT_EQ(CurrentPictureBudget().AvailableBytes, 100 * MiB);
        EXPECT_STREQ(CurrentPictureBudget().Source, "the budget set");
        {
            TScopedPictureBudget Inner(5 * MiB);
            EXPECT_EQ(CurrentPictureBudget().AvailableBytes, 5 * MiB);
        }
        EXPECT_EQ(CurrentPictureBudget().AvailableBytes, 100 * MiB);
    }
    EXPECT_EQ(CurrentPictureBudget().AvailableBytes, Machine);
}

} // namespace
