#ifndef TARVEL_BENCH_BENCHMEMORY_H
#define TARVEL_BENCH_BENCHMEMORY_H

// The process's memory as Linux reports it, for the benchmarks' peak
// figures.

#include <fstream>
#include <string>

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
inline long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
inline bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

#endif
