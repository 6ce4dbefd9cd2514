// The memory a picture may take: derived from the machine, so that a small
// file declaring a huge picture is refused before its pixels are allocated.
//
// Rules:
// - The memory available is the machine's physical memory (sysconf), or,
//   when the process has an address-space limit (RLIMIT_AS) that leaves
//   less, the room left under that limit now. A budget set for the process
//   (TScopedPictureBudget, for tests and batch runs) replaces both.
// - A picture costs PictureCopies full copies of its 32-bit pixels. Copies
//   of a bitmap share its pixels until written, so with the dialog open the
//   program holds the document (shared with the curves tool) and the
//   preview (shared with the viewer); a release writes the next preview
//   while the viewer still shows the last one. While it is being loaded
//   it costs one copy plus the file's bytes; the larger of the two counts.
// - A picture of 16-bit levels (a deep document) costs its 8-byte pixels
//   plus the PictureCopies copies of its 8-bit reduction that the viewer,
//   the curves tool and the preview work on; while it is being loaded, its
//   8-byte pixels plus the file's bytes.
// - Arithmetic saturates: no declared size overflows into a small need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velk {

// Full copies of a picture the program holds at once (see the rules).
constexpr std::uint64_t PictureCopies = 3;

struct TPictureBudget {
    std::uint64_t AvailableBytes = 0;
    const char* Source = ""; // "physical memory", "the address-space limit" or "the budget set"
};

// The budget in force now: the one set for the process, else the machine's.
TPictureBudget CurrentPictureBudget();

// The machine's budget alone, from sysconf and getrlimit.
TPictureBudget MachinePictureBudget();

// The bytes of address space left now under the process's address-space
// limit (RLIMIT_AS: the limit less the address space in use, 0 when none is
// left), or nothing without a limit. Allocates nothing, so the thread pool
// may ask it before it starts threads.
std::optional<std::uint64_t> AddressSpaceRoom();

// Bytes a Width x Height picture needs while loaded from a file of
// FileBytes bytes and then kept (PictureCopies copies), saturating.
std::uint64_t PictureBytesNeeded(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes = 0);

// Bytes of a 16-bit pixel: four 16-bit levels.
constexpr std::uint64_t DeepPixelBytes = 8;

// PictureBytesNeeded for a deep document (see the rules), saturating.
std::uint64_t DeepPictureBytesNeeded(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes = 0);

// Empty when the picture fits the budget; otherwise why not, naming its size
// in pixels, the memory it needs and what is available, e.g.
// "not enough memory to load the picture: 46340 x 46340 pixels need 24.0 GiB
// (3 copies of 8.0 GiB), 4.0 GiB available (the address-space limit)"; when
// the file's bytes weigh more, "(8.0 GiB and the file's 9.0 GiB)".
std::string PictureOverBudget(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes,
                              const TPictureBudget& Budget);

// PictureOverBudget for a deep document: for 6000 x 4000 pixels, "... need
// 458 MiB (16-bit pixels of 184 MiB and 3 8-bit copies of 92 MiB) ...".
std::string DeepPictureOverBudget(std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes,
                                  const TPictureBudget& Budget);

// The most bytes one copy of a picture may take under Budget: the limit an
// image decoder that allocates one picture at a time is given.
std::uint64_t SinglePictureLimitBytes(const TPictureBudget& Budget);

// "512 MiB", "8.0 GiB": memory sizes as messages state them.
std::string MemoryText(std::uint64_t Bytes);

// Sets the process's budget to AvailableBytes while it lives (nesting
// restores the previous one). Meant for tests and batch runs; set it
// before loads start, not during one.
class TScopedPictureBudget {
public:
    explicit TScopedPictureBudget(std::uint64_t AvailableBytes);
    ~TScopedPictureBudget();
    TScopedPictureBudget(const TScopedPictureBudget&) = delete;
    TScopedPictureBudget& operator=(const TScopedPictureBudget&) = delete;

private:
    std::uint64_t Previous;
};

} // namespace velk
