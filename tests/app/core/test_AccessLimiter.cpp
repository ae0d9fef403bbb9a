/*
 * Tests a counting gate. tryAcquire admits callers until count reaches limit, release gives one
 * place back, and release with no holder leaves the count at zero. The last test checks the bound
 * under contention from eight threads.
 */
#include "app/core/kVR_Tarvel_AccessLimiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(AccessLimiter, LimitOneAdmitsOneHolderAtATime)
{
    kVR_Tarvel_AccessLimiter limiter(1);
    EXPECT_EQ(limiter.limit(), 1);
    EXPECT_TRUE(limiter.tryAcquire());
    EXPECT_FALSE(limiter.tryAcquire());
    EXPECT_EQ(limiter.count(), 1);
    limiter.release();
    EXPECT_TRUE(limiter.tryAcquire());
}

TEST(AccessLimiter, ReleaseOnAnEmptyGateChangesNothing)
{
    kVR_Tarvel_AccessLimiter limiter(1);
    limiter.release();
    EXPECT_EQ(limiter.count(), 0);
    EXPECT_TRUE(limiter.tryAcquire());
    EXPECT_FALSE(limiter.tryAcquire());
}

TEST(AccessLimiter, CountsUpToItsLimit)
{
    // A limit of 0 admits no one: the inner loop does not run, and the first tryAcquire already
    // fails.
    for (int limit : {0, 2, 5}) {
        kVR_Tarvel_AccessLimiter limiter(limit);
        for (int i = 0; i < limit; ++i)
            EXPECT_TRUE(limiter.tryAcquire()) << "limit " << limit;
        EXPECT_FALSE(limiter.tryAcquire()) << "limit " << limit;
        EXPECT_EQ(limiter.count(), limit);
    }
}

TEST(AccessLimiter, NeverAdmitsMoreThanTheLimitFromManyThreads)
{
    kVR_Tarvel_AccessLimiter limiter(2);
    std::atomic<int> holders{0};
    std::atomic<int> worst{0};
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (!limiter.tryAcquire())
                    continue;
                // holders counts the threads inside the gate at the same moment. The
                // compare-exchange loop raises worst to the highest count any thread saw, and
                // retries when another thread changed it in between.
                const int now = ++holders;
                int seen = worst.load();
                while (now > seen && !worst.compare_exchange_weak(seen, now)) {
                }
                ++admitted;
                // holders drops before release, so a thread admitted next never finds this one
                // still counted.
                --holders;
                limiter.release();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_LE(worst.load(), 2);
    // A limiter that refused everyone would pass the bound check trivially, so at least one
    // admission is required.
    EXPECT_GT(admitted.load(), 0);
    EXPECT_EQ(limiter.count(), 0);
}

} // namespace
