// The process's peak resident memory, for the benchmarks that report it.
#pragma once

#include <fstream>
#include <string>

namespace velk::bench {

// The peak resident memory (VmHWM) since the process started or since it was
// last reset through /proc/self/clear_refs, in MiB.
inline double PeakResidentMiB()
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmHWM:", 0) == 0)
            return std::stod(Line.substr(6)) / 1024.0; // the figure is in kB
    return 0.0;
}

} // namespace velk::bench
