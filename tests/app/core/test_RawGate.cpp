/*
 * Tests a process-wide gate that admits one holder at a time, built on the settings object's
 * access limiter with a limit of one. rawGateNeeded picks from a path's suffix whether a file must
 * go through the gate, acquireRawGate and releaseRawGate take and return the one place,
 * rawGateWaiting counts blocked callers, and wakeRawGateWaiters makes waiters re-check their
 * cancel flag. The fixture requires a free gate before and after each test, so every test must
 * release what it takes. Cross-thread steps are polled through waitOrAbort, each with a
 * description of the awaited state, rather than timed with sleeps.
 */
#include "app/core/kVR_Tarvel_AccessLimiter.h"
#include "app/core/kVR_Tarvel_RawGate.h"
#include "app/core/kVR_Tarvel_Settings.h"

#include "common/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using tarvel_test::waitOrAbort;

// Every test starts and must end with a free gate.
class RawGateTest : public ::testing::Test
{
protected:
    // ASSERT stops the test at once when an earlier test left the gate held, before any acquire
    // here could block on it.
    void SetUp() override
    {
        ASSERT_EQ(rawGateLimiter()->count(), 0);
        ASSERT_EQ(rawGateWaiting(), 0);
    }
    // EXPECT reports a leaked hold or waiter but still lets the remaining tests run.
    void TearDown() override
    {
        EXPECT_EQ(rawGateLimiter()->count(), 0);
        EXPECT_EQ(rawGateWaiting(), 0);
    }
};

// The expected results show a case-insensitive match on the last suffix of the final path
// component only. "a.cr2.tif" passes while "a.tif.cr2" and "/p.tif/raw" are gated. The suffix must
// also match exactly, so a trailing space, a bare "tif" and a trailing dot are all gated. Only
// tif, tiff, jpg, jpeg, png, bmp, aix and ase pass.
TEST(RawGateSuffix, OnlyTheCommonRasterFormatsPassWithoutTheGate)
{
    struct Case { const char *path; bool gated; };
    const Case cases[] = {
        {"/p/a.tif", false},       {"/p/a.TIFF", false},     {"/p/a.Jpg", false},
        {"/p/a.jpeg", false},      {"/p/a.png", false},      {"/p/a.bmp", false},
        {"/p/a.aix", false},       {"/p/a.ASE", false},      {"/p/a.cr2.tif", false},
        {"/p/a.cr2", true},        {"/p/a.NEF", true},       {"/p/a.dng", true},
        {"/p/a.pdf", true},        {"/p/a.hdr", true},       {"/p/a.qtx", true},
        {"/p/a.txt", true},        {"/p/a.cie", true},       {"/p/a.tif.cr2", true},
        {"/p/noDot", true},        {"/p/tif", true},         {"/p/a.", true},
        {"/p.tif/raw", true},      {"/p/a.gif", true},       {"/p/a.tiff ", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rawGateNeeded(QString::fromUtf8(c.path)), c.gated) << c.path;
}

TEST_F(RawGateTest, IsTheSettingsLimiterOfLimitOne)
{
    EXPECT_EQ(rawGateLimiter()->limit(), 1);
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->accessLimiter(), rawGateLimiter());
    // The gate's limiter outlives the settings object.
    kVR_Tarvel_Settings::destroyInstance();
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->accessLimiter(), rawGateLimiter());
    acquireRawGate();
    EXPECT_EQ(rawGateLimiter()->count(), 1);
    kVR_Tarvel_Settings::destroyInstance();
    releaseRawGate();
    EXPECT_EQ(rawGateLimiter()->count(), 0);
}

TEST_F(RawGateTest, ReleaseWithoutHolderChangesNothing)
{
    // Releasing a free gate must not drive the count below zero; the acquire that follows then
    // shows exactly one.
    releaseRawGate();
    EXPECT_EQ(rawGateLimiter()->count(), 0);
    acquireRawGate();
    EXPECT_EQ(rawGateLimiter()->count(), 1);
    releaseRawGate();
}

// 12 threads times 300 rounds must give 3600 passes with at most one holder at any moment. The
// even threads use a flag that is never set, so their acquire must always succeed; a spurious
// false would skip a round and lower the pass count.
TEST_F(RawGateTest, ManyThreadsNeverHoldItTogether)
{
    const int threadCount = 12;
    const int rounds = 300;
    std::atomic<int> holders{0};
    std::atomic<int> worst{0};
    std::atomic<int> passes{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::atomic<bool> neverCancelled{false};
            for (int i = 0; i < rounds; ++i) {
                // Half of the users wait with a cancel flag, half without.
                if (t % 2)
                    acquireRawGate();
                else if (!acquireRawGate(&neverCancelled))
                    continue;
                const int now = ++holders;
                int seen = worst.load();
                // compare_exchange_weak reloads seen on failure, so the loop ends once worst
                // already holds now or more; this records the highest holders value ever observed.
                while (now > seen && !worst.compare_exchange_weak(seen, now)) {
                }
                // Yielding while holding widens the window in which a second thread could wrongly
                // get in.
                if (i % 16 == 0)
                    std::this_thread::yield();
                ++passes;
                --holders;
                releaseRawGate();
            }
            ++done;
        });
    }
    // The threads are awaited through waitOrAbort before join, so a stuck thread is reported with
    // this description rather than only hanging in join.
    waitOrAbort([&] { return done.load() == threadCount; }, "every gate user finishing");
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(worst.load(), 1);
    EXPECT_EQ(passes.load(), threadCount * rounds);
}

TEST_F(RawGateTest, AReleaseByAnotherUserWakesTheWaiter)
{
    // The test plays the hot-folder worker that decodes; a second thread
    // plays the load that waits for it.
    acquireRawGate();
    std::atomic<bool> admitted{false};
    // Keeping the waiter holding until told lets the check after the handover see its hold, not a
    // free gate.
    std::atomic<bool> mayRelease{false};
    std::thread waiter([&] {
        acquireRawGate();
        admitted = true;
        while (!mayRelease)
            std::this_thread::yield();
        releaseRawGate();
    });
    waitOrAbort([] { return rawGateWaiting() == 1; }, "the second user waiting");
    EXPECT_FALSE(admitted.load());
    EXPECT_EQ(rawGateLimiter()->count(), 1);

    releaseRawGate();
    waitOrAbort([&] { return admitted.load(); }, "the waiter being admitted");
    // Still one after the release: the place went straight to the waiter instead of the count
    // dropping to zero.
    EXPECT_EQ(rawGateLimiter()->count(), 1);
    mayRelease = true;
    waiter.join();
}

// Each admitted waiter takes an order number and holds until allowedReleases reaches it, so
// releases happen one per step. For example, at step 2 two waiters have been admitted and two
// still wait.
TEST_F(RawGateTest, EveryReleaseWakesEveryWaiterAndAdmitsOne)
{
    acquireRawGate();
    const int waiterCount = 4;
    std::atomic<int> admitted{0};
    std::atomic<int> released{0};
    std::atomic<int> allowedReleases{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < waiterCount; ++i) {
        waiters.emplace_back([&] {
            acquireRawGate();
            const int order = ++admitted;
            while (allowedReleases.load() < order)
                std::this_thread::yield();
            releaseRawGate();
            ++released;
        });
    }
    waitOrAbort([&] { return rawGateWaiting() == waiterCount; }, "all waiters waiting");

    releaseRawGate();
    for (int step = 1; step <= waiterCount; ++step) {
        // Exactly one more waiter is admitted per release; the others wait on.
        waitOrAbort([&] { return admitted.load() == step; }, "one waiter admitted");
        // Waiting dropping by exactly one shows that woken but unadmitted waiters return to
        // waiting.
        waitOrAbort([&] { return rawGateWaiting() == waiterCount - step; },
                    "the others waiting again");
        EXPECT_EQ(admitted.load(), step);
        EXPECT_EQ(rawGateLimiter()->count(), 1);
        allowedReleases = step;
        waitOrAbort([&] { return released.load() == step; }, "the holder releasing");
    }
    for (std::thread &t : waiters)
        t.join();
}

// Covers a cancel seen without any wake-up and one prompted by wakeRawGateWaiters. In result, -1
// means still waiting, 1 means admitted and 0 means it gave up. The count staying at one shows the
// cancelled waiter took nothing, and the main thread's release each round leaves the gate free for
// the fixture.
TEST_F(RawGateTest, AWaiterWithACancelFlagGivesUpWithoutTakingThePlace)
{
    struct Case { const char *how; bool wake; };
    const Case cases[] = {{"noticed on its own", false}, {"woken", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        acquireRawGate();
        std::atomic<bool> cancel{false};
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = acquireRawGate(&cancel) ? 1 : 0; });
        waitOrAbort([] { return rawGateWaiting() == 1; }, "the load waiting");
        EXPECT_EQ(result.load(), -1);
        cancel = true;
        if (c.wake)
            wakeRawGateWaiters();
        waitOrAbort([&] { return result.load() != -1; }, "the cancelled wait ending");
        waiter.join();
        EXPECT_EQ(result.load(), 0);
        EXPECT_EQ(rawGateLimiter()->count(), 1); // still the first holder's
        releaseRawGate();
    }
}

TEST_F(RawGateTest, AFlagSetBeforehandNeverTakesTheGate)
{
    std::atomic<bool> cancel{true};
    // A flag already set makes acquire fail even on a free gate, and no place is taken.
    EXPECT_FALSE(acquireRawGate(&cancel));
    EXPECT_EQ(rawGateLimiter()->count(), 0);
    std::atomic<bool> clear{false};
    EXPECT_TRUE(acquireRawGate(&clear));
    EXPECT_EQ(rawGateLimiter()->count(), 1);
    releaseRawGate();
}

} // namespace
