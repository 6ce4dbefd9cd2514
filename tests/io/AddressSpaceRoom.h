// A load in a child process whose address space leaves a given room beyond
// what it has mapped: the tests of how much memory a load holds at its peak.
// A sanitizer reserves terabytes at start, so these cannot run under one
// (VELK_SANITIZER_RESERVES_ADDRESS_SPACE, tests/support/Sanitizers.h).
#pragma once

#include "io/PictureLoader.h"
#include "platform/PictureBudget.h"
#include "tests/support/ChildProcess.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace velk_testing {

// The address space the process has mapped now.
inline std::uint64_t AddressSpaceInUse()
{
    std::ifstream Statm("/proc/self/statm");
    std::uint64_t Pages = 0;
    Statm >> Pages;
    return Pages * std::uint64_t(sysconf(_SC_PAGESIZE));
}

// In a child: Warm first (a small load, which maps the plugin and its
// libraries), then the address space limited to what is mapped and Room
// more, then Load. The report is Load's text, or the message of the load's
// failure. The budget is set aside: what counts is the memory itself.
inline TChildOutcome LoadWithAddressSpaceRoom(std::uint64_t Room, const std::function<void()>& Warm,
                                              const std::function<std::string()>& Load)
{
    return RunInChild([&]() -> std::string {
        Warm();
        const velk::TScopedPictureBudget Budget(std::uint64_t(1) << 40);
        rlimit Limit{};
        getrlimit(RLIMIT_AS, &Limit);
        Limit.rlim_cur = rlim_t(AddressSpaceInUse() + Room);
        if (setrlimit(RLIMIT_AS, &Limit) != 0)
            return "cannot set the address-space limit";
        try {
            return Load();
        } catch (const velk::TPictureLoadError& E) {
            return E.what();
        }
    });
}

} // namespace velk_testing
