// The process's resident memory and its peak, for the benchmarks that report them.
#pragma once

#include <fstream>
#include <string>

namespace velk::bench {

// A figure of /proc/self/status given in kB (Key with its colon, as
// "VmHWM:"), in MiB; 0 when it is not there.
inline double StatusMiB(const std::string& Key)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stod(Line.substr(Key.size())) / 1024.0;
    return 0.0;
}

// The peak resident memory (VmHWM) since the process started or since it was
// last reset through /proc/self/clear_refs, in MiB.
inline double PeakResidentMiB() { return StatusMiB("VmHWM:"); }

// The resident memory now (VmRSS), in MiB.
inline double ResidentMiB() { return StatusMiB("VmRSS:"); }

} // namespace velk::bench
