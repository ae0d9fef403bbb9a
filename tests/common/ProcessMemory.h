#ifndef TARVEL_TESTS_PROCESSMEMORY_H
#define TARVEL_TESTS_PROCESSMEMORY_H

// The process's memory as Linux reports it, for the tests' and the
// benchmarks' peak figures.

#include <fstream>
#include <string>

namespace tarvel_test {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM", "RssAnon"); -1 when
// missing.
inline long statusKib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Resets the peak resident size (VmHWM) to the current one (Linux 4.0 and
// later); false when it cannot.
inline bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

} // namespace tarvel_test

#endif
