#ifndef TARVEL_TESTS_LOADCOST_H
#define TARVEL_TESTS_LOADCOST_H

// What one load costs: the calling thread's processor time and the growth
// of the process's peak resident size over its resident size before the
// load (the peak reset to that size first; the test's other threads are
// idle).

#include "../common/ProcessMemory.h"
#include "../common/ThreadCpuTime.h"

#include "imagefiles/Image.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

struct LoadCost
{
    double cpuMs = 0.0;
    long peakGrowthKib = 0;
};

// The cheapest of a few loads of the file (the least processor time and the
// least peak growth: either can only be raised by something else).
inline LoadCost loadCost(const QString &path, int expected, int rounds = 9)
{
    LoadCost least{1e30, 1L << 40};
    for (int round = 0; round < rounds; ++round) {
        const bool peakReset = tarvel_test::resetPeak();
        const long before = tarvel_test::statusKib("VmRSS");
        const double start = tarvel_test::threadCpuMs();
        {
            Image image;
            EXPECT_EQ(image.load(path), expected) << qPrintable(path);
        }
        const double cpu = tarvel_test::threadCpuMs() - start;
        const long peak = tarvel_test::statusKib("VmHWM");
        least.cpuMs = std::min(least.cpuMs, cpu);
        if (peakReset && before >= 0 && peak >= 0)
            least.peakGrowthKib = std::min(least.peakGrowthKib, peak - before);
    }
    return least;
}

#endif
