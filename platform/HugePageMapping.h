// Fresh memory for large pictures and large files, mapped so that
// transparent huge pages can back it.
//
// Rules:
// - MapHugePageAligned(Bytes) maps Bytes of private, zeroed, read-write
//   memory that starts on a HugePageSize boundary: it maps HugePageSize
//   more, unmaps what lies before the boundary and after the Bytes, and
//   advises the kernel to back the rest with huge pages (MADV_HUGEPAGE,
//   where the system has it). Bytes is a whole number of 4 KiB pages.
// - The caller unmaps the memory itself, munmap(P, Bytes).
// - A failed mapping throws std::bad_alloc.
#pragma once

#include <cstddef>

namespace velk {

constexpr std::size_t HugePageSize = std::size_t(1) << 21;

void* MapHugePageAligned(std::size_t Bytes);

} // namespace velk
