/*
 * Gets an aligned block by mapping one huge page too much and cutting off both ends, so the caller
 * is left with a single range to unmap.
 */
#include "platform/HugePageMapping.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace velk {

void* MapHugePageAligned(std::size_t Bytes)
{
    const std::size_t Mapped = Bytes + HugePageSize;
    void* Raw = mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Raw == MAP_FAILED)
        throw std::bad_alloc();
    // Trim the mapping to a 2 MiB aligned block of Bytes.
    const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
    // Rounds up to the next 2 MiB boundary: a Start of 0x201000 gives 0x400000, so 0x1FF000 bytes
    // go in front and 0x1000 behind.
    const std::uintptr_t Aligned = (Start + HugePageSize - 1) & ~std::uintptr_t(HugePageSize - 1);
    if (Aligned > Start)
        munmap(Raw, Aligned - Start);
    const std::uintptr_t End = Start + Mapped;
    if (End > Aligned + Bytes)
        munmap(reinterpret_cast<void*>(Aligned + Bytes), End - (Aligned + Bytes));
#ifdef MADV_HUGEPAGE
    // The result is ignored because this is only advice: if refused, the memory still works with
    // ordinary pages.
    madvise(reinterpret_cast<void*>(Aligned), Bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(Aligned);
}

} // namespace velk
