// The strip bookkeeping shared by the spot rendering and the spot export.
#include "imageview/kVR_Tarvel_StripProgress.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// stripCount never returns fewer than one strip, even for zero rows, and for 24 rows it returns
// the smaller of 24 and the machine's ideal thread count.
TEST(StripProgress, CountIsCappedAtTheIdealThreadCount)
{
    const int ideal = QThread::idealThreadCount();
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripCount(1), 1);
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripCount(24), qMin(24, ideal));
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripCount(0), 1);
}

TEST(StripProgress, StripStarts)
{
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripStart(0, 10, 24), 0);
    // The starts shown match j * height / count rounded down: strip 3 of 24 over 10 rows gives 30
    // / 24 = 1.25, so row 1, and the index one past the last strip gives the full height.
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripStart(3, 10, 24), 1);
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripStart(24, 10, 24), 10);
    // 64-bit products: no overflow for tall images.
    EXPECT_EQ(kVR_Tarvel_StripProgress::stripStart(23, 2000000000, 24), 1916666666);
}

// Heights that are not multiples of the strip count: every strip's share is
// kept apart, and the sum reaches exactly 100 percent.
TEST(StripProgress, SharesSumToOneHundredPercent)
{
    for (int height : {1, 3, 10, 30, 31, 1080}) {
        for (int count : {1, 5, 8, 24}) {
            kVR_Tarvel_StripProgress strips;
            {
                // reset runs under startMutex here, as in the threaded test below where the
                // workers start while that mutex is held.
                QMutexLocker lock(&strips.startMutex());
                strips.reset(height, count);
            }
            int percent = -1;
            for (int j = 0; j < count; ++j) {
                const int start = kVR_Tarvel_StripProgress::stripStart(j, height, count);
                const int rows = kVR_Tarvel_StripProgress::stripStart(j + 1, height, count) - start;
                // Every strip first reports 0. An empty strip, which appears when the height is
                // below the count, then reports itself cancelled, and that still completes it. Any
                // other strip reports 1000, its whole share, so the last callback of a pass must
                // deliver 100.
                strips.report(start, rows, 0, false, [&percent](int p) { percent = p; });
                if (rows == 0)
                    strips.report(start, rows, 0, true, [&percent](int p) { percent = p; });
                else
                    strips.report(start, rows, 1000, false, [&percent](int p) { percent = p; });
            }
            EXPECT_EQ(percent, 100) << height << "/" << count;
            // The per-strip shares are fractions of the height that add up to 1 within 1e-12, and
            // no strip stays pending.
            EXPECT_NEAR(strips.sum(), 1.0, 1e-12) << height << "/" << count;
            EXPECT_EQ(strips.pendingStrips(), 0);
        }
    }
}

TEST(StripProgress, PercentRoundsHalvesAway)
{
    kVR_Tarvel_StripProgress strips;
    // With one strip of 200 rows a report of 5 is half a percent, which the next check expects to
    // round up to 1.
    strips.reset(200, 1);
    int percent = -1;
    strips.report(0, 200, 5, false, [&percent](int p) { percent = p; });  // 0.5 percent
    EXPECT_EQ(percent, 1);
    // Progress may fall again: 4 gives 0.4 percent, shown as 0, and the strip is still pending.
    strips.report(0, 200, 4, false, [&percent](int p) { percent = p; });
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(strips.pendingStrips(), 1);
    strips.report(0, 200, 4, true, [&percent](int p) { percent = p; });  // a cancelled strip completes
    EXPECT_EQ(strips.pendingStrips(), 0);
    // A report of 1000 after a cancelled completion must not count the strip a second time or push
    // the pending count below zero.
    strips.report(0, 200, 1000, false, [&percent](int p) { percent = p; });  // never below zero
    EXPECT_EQ(strips.pendingStrips(), 0);
}

// Many reporting threads and one waiter: the waiter returns once every strip
// has completed, not before.
TEST(StripProgress, WaiterWakesWhenTheLastStripCompletes)
{
    const int count = 24;
    const int height = 1000;
    kVR_Tarvel_StripProgress strips;
    std::vector<std::thread> threads;
    {
        // reset happens before any worker is created. The workers pass a null callback and step
        // each strip from 0 to 1000 in steps of 50, while this thread waits only after the lock is
        // released.
        QMutexLocker lock(&strips.startMutex());
        strips.reset(height, count);
        for (int j = 0; j < count; ++j) {
            threads.emplace_back([&strips, j] {
                const int start = kVR_Tarvel_StripProgress::stripStart(j, height, count);
                const int rows = kVR_Tarvel_StripProgress::stripStart(j + 1, height, count) - start;
                for (int p = 0; p <= 1000; p += 50)
                    strips.report(start, rows, p, false, nullptr);
            });
        }
    }
    strips.waitForStrips();
    EXPECT_EQ(strips.pendingStrips(), 0);
    EXPECT_NEAR(strips.sum(), 1.0, 1e-12);
    // The joins come last, so the checks above depend on waitForStrips alone and not on the
    // threads having ended.
    for (std::thread &t : threads)
        t.join();
}
