/*
 * Computes how much memory a picture would take, compares it with what the process may use and
 * words the refusal when it does not fit. The budget is one process-wide atomic value that
 * TScopedPictureBudget swaps in and out; while none is set, the machine is asked afresh on every
 * call. Plain and deep pictures share the same path: NeedsOf turns the dimensions into byte
 * counts, from which come both the totals and, through OverBudget, the message.
 */
#include "platform/PictureBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velk {

namespace {

// The largest value marks "no budget", so it can never be stored as a budget itself.
constexpr std::uint64_t NoBudgetSet = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> BudgetSet{NoBudgetSet};

// As a need, this exceeds every smaller budget; as an available amount, it lets every need pass.
constexpr std::uint64_t Saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Multiply(std::uint64_t A, std::uint64_t B)
{
    std::uint64_t Product;
    // The builtin reports overflow but still stores the wrapped product: 2^33 times 2^31 would
    // leave 0, a need that fits anywhere.
    return __builtin_mul_overflow(A, B, &Product) ? Saturated : Product;
}

std::uint64_t Add(std::uint64_t A, std::uint64_t B)
{
    std::uint64_t Sum;
    return __builtin_add_overflow(A, B, &Sum) ? Saturated : Sum;
}

// The process's address space in use now (the first field of statm, in
// pages); 0 when it cannot be read. No allocation: plain reads into a buffer.
std::uint64_t AddressSpaceInUse()
{
    const int File = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return 0;
    // Zero-filled and read one byte short, so the text stays terminated for strtoull.
    char Text[64] = {};
    const ssize_t Read = ::read(File, Text, sizeof(Text) - 1);
    ::close(File);
    const long PageSize = sysconf(_SC_PAGESIZE);
    if (Read <= 0 || PageSize <= 0)
        return 0;
    // strtoull stops at the space after the first field: "2500 ..." with 4096-byte pages gives
    // 10240000 bytes.
    return Multiply(std::strtoull(Text, nullptr, 10), std::uint64_t(PageSize));
}

} // namespace

TPictureBudget MachinePictureBudget()
{
    TPictureBudget Budget;
    const long Pages = sysconf(_SC_PHYS_PAGES);
    const long PageSize = sysconf(_SC_PAGESIZE);
    // When sysconf cannot tell, physical memory sets no bound and only an address-space limit can
    // lower the figure.
    Budget.AvailableBytes = Pages > 0 && PageSize > 0 ? Multiply(std::uint64_t(Pages), std::uint64_t(PageSize))
                                                      : Saturated;
    Budget.Source = "physical memory";

    if (const std::optional<std::uint64_t> Room = AddressSpaceRoom(); Room && *Room < Budget.AvailableBytes) {
        Budget.AvailableBytes = *Room;
        Budget.Source = "the address-space limit";
    }
    return Budget;
}

std::optional<std::uint64_t> AddressSpaceRoom()
{
    rlimit Limit{};
    if (getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const std::uint64_t InUse = AddressSpaceInUse();
    // Compared before subtracting, because the unsigned difference would wrap to a huge room once
    // usage passes the limit.
    return Limit.rlim_cur > InUse ? std::uint64_t(Limit.rlim_cur) - InUse : 0;
}

TPictureBudget CurrentPictureBudget()
{
    const std::uint64_t Set = BudgetSet.load(std::memory_order_acquire);
    if (Set != NoBudgetSet)
        return TPictureBudget{Set, "the budget set"};
    return MachinePictureBudget();
}

namespace {

// What a picture needs kept (its 8-bit copies and, for a deep document, its
// 16-bit pixels) and while it loads (the pixels it loads into and the file's
// bytes).
struct TPictureNeeds {
    std::uint64_t OneCopy, DeepCopy, Kept, Loading;
};

TPictureNeeds NeedsOf(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes, bool Deep)
{
    const std::uint64_t Pixels = Multiply(Width, Height);
    const std::uint64_t OneCopy = Multiply(Pixels, 4);
    const std::uint64_t DeepCopy = Deep ? Multiply(Pixels, DeepPixelBytes) : 0;
    // For 6000 x 4000 deep pixels, OneCopy is 96000000 bytes and DeepCopy 192000000, so Kept is
    // 480000000; Loading is 192000000 plus the file.
    return {OneCopy, DeepCopy, Add(DeepCopy, Multiply(OneCopy, PictureCopies)),
            Add(Deep ? DeepCopy : OneCopy, FileBytes)};
}

std::string OverBudget(const TPictureNeeds& Needs, std::uint64_t Width, std::uint64_t Height,
                       std::uint64_t FileBytes, const TPictureBudget& Budget)
{
    const std::uint64_t Needed = std::max(Needs.Kept, Needs.Loading);
    if (Needed <= Budget.AvailableBytes)
        return std::string();
    char Why[128];
    // The message explains whichever figure set Needed, a tie going to the kept copies. A nonzero
    // DeepCopy is what tells a deep picture from a plain one here.
    if (Needs.Kept >= Needs.Loading && Needs.DeepCopy > 0)
        std::snprintf(Why, sizeof Why, "16-bit pixels of %s and %llu 8-bit copies of %s",
                      MemoryText(Needs.DeepCopy).c_str(), (unsigned long long)PictureCopies,
                      MemoryText(Needs.OneCopy).c_str());
    else if (Needs.Kept >= Needs.Loading)
        std::snprintf(Why, sizeof Why, "%llu copies of %s", (unsigned long long)PictureCopies,
                      MemoryText(Needs.OneCopy).c_str());
    else
        std::snprintf(Why, sizeof Why, "%s and the file's %s",
                      MemoryText(Needs.DeepCopy > 0 ? Needs.DeepCopy : Needs.OneCopy).c_str(),
                      MemoryText(FileBytes).c_str());
    char Text[352];
    std::snprintf(Text, sizeof Text,
                  "not enough memory to load the picture: %llu x %llu pixels need %s (%s), %s available (%s)",
                  (unsigned long long)Width, (unsigned long long)Height, MemoryText(Needed).c_str(), Why,
                  MemoryText(Budget.AvailableBytes).c_str(), Budget.Source);
    return Text;
}

} // namespace

std::uint64_t PictureBytesNeeded(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes)
{
    const TPictureNeeds Needs = NeedsOf(Width, Height, FileBytes, false);
    return std::max(Needs.Kept, Needs.Loading);
}

std::uint64_t DeepPictureBytesNeeded(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes)
{
    const TPictureNeeds Needs = NeedsOf(Width, Height, FileBytes, true);
    return std::max(Needs.Kept, Needs.Loading);
}

std::string MemoryText(std::uint64_t Bytes)
{
    constexpr std::uint64_t MiB = std::uint64_t(1) << 20, GiB = std::uint64_t(1) << 30;
    char Text[64];
    // Below 1 GiB the size rounds up, so a single byte reads "1 MiB" and one byte short of a GiB
    // reads "1024 MiB".
    if (Bytes >= GiB)
        std::snprintf(Text, sizeof Text, "%.1f GiB", double(Bytes) / double(GiB));
    else
        std::snprintf(Text, sizeof Text, "%llu MiB", (unsigned long long)((Bytes + MiB - 1) / MiB));
    return Text;
}

std::string PictureOverBudget(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes,
                              const TPictureBudget& Budget)
{
    return OverBudget(NeedsOf(Width, Height, FileBytes, false), Width, Height, FileBytes, Budget);
}

std::string DeepPictureOverBudget(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes,
                                  const TPictureBudget& Budget)
{
    return OverBudget(NeedsOf(Width, Height, FileBytes, true), Width, Height, FileBytes, Budget);
}

std::uint64_t SinglePictureLimitBytes(const TPictureBudget& Budget)
{
    // Division rounds down, so PictureCopies copies of this size never exceed the budget.
    return Budget.AvailableBytes / PictureCopies;
}

// The exchange installs the new budget and fetches the old one in one step. A request for the
// largest value is lowered by one, or it would read as no budget.
TScopedPictureBudget::TScopedPictureBudget(std::uint64_t AvailableBytes)
    : Previous(BudgetSet.exchange(AvailableBytes == NoBudgetSet ? NoBudgetSet - 1 : AvailableBytes))
{
}

// Nested scopes must end in reverse order, since each puts back the value it found.
TScopedPictureBudget::~TScopedPictureBudget() { BudgetSet.store(Previous); }

} // namespace velk
