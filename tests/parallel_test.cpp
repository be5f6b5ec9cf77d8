/*
 * Checks the helpers that spread work over threads: RunShared hands out single indices,
 * RunOnStretches gives each thread one connected range, and RunOnEachThread calls the work once
 * per thread number. The tests record what each call received and check the record after the
 * helper has returned. They also check that an exception thrown by the work reaches the caller
 * with its type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "xpac/parallel.h"
#include "xpac/xpac_error.h"

namespace {

TEST(RunShared, RunsEveryIndexOnceOnEveryThreadCount)
{
    // A thread count of 0 must work like 1, which is why the bound on the thread number below is
    // max(threads, 1).
    for (const unsigned threads : {0u, 1u, 2u, 8u}) {
        // The counters are atomic so that an index wrongly given to two threads shows as a count
        // of 2 and not as a data race.
        std::vector<std::atomic<int>> runs(1000);
        brv::RunShared(threads, runs.size(), [&](unsigned thread, std::size_t i) {
            EXPECT_LT(thread, std::max(threads, 1u));
            ++runs[i];
        });
        for (const auto& count : runs)
            ASSERT_EQ(count.load(), 1) << threads << " threads";
    }
}

// A worker's failure reaches the caller with its own type and text, instead
// of ending the process, whichever thread it came from.
TEST(RunShared, AWorkersFailureIsThrownToTheCaller)
{
    for (const unsigned threads : {1u, 2u, 4u}) {
        EXPECT_THROW(brv::RunShared(threads, 10000,
                                    [](unsigned, std::size_t i) {
                                        if (i == 5000)
                                            throw std::bad_alloc();
                                    }),
                     std::bad_alloc);
    }
    std::atomic<std::size_t> ranAfter{0};
    try {
        // Both the type and the text must survive the way from the worker to the caller.
        brv::RunShared(2, 1000000, [&](unsigned, std::size_t i) {
            if (i == 10)
                throw brv::XpacError("disk gone");
            if (i > 100000)
                ++ranAfter;
        });
        FAIL() << "nothing thrown";
    } catch (const brv::XpacError& error) {
        EXPECT_STREQ(error.what(), "disk gone");
    }
    // The others stop taking work once one failed.
    EXPECT_LT(ranAfter.load(), 900000u);
}

// A table cut into stretches: each item once, the stretches in thread
// order and next to each other, and a short table on one thread.
TEST(RunOnStretches, CoversTheTableOnceInOrderAndKeepsAShortOneOnOneThread)
{
    // A table below the minimum gets one thread, and an empty one gets 1 as well, not 0. 2^30
    // items would be enough for 32768 stretches of 32768, yet the answer stays at 8 or below.
    EXPECT_EQ(brv::ThreadsForStretches(100, 32768), 1u);
    EXPECT_EQ(brv::ThreadsForStretches(0, 32768), 1u);
    EXPECT_LE(brv::ThreadsForStretches(std::size_t{1} << 30, 32768), 8u);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
        for (const unsigned threads : {0u, 1u, 3u, 8u}) {
            // Each thread writes only the slot of its own number, so no lock is needed.
            std::vector<std::pair<std::size_t, std::size_t>> stretches(std::max(threads, 1u));
            brv::RunOnStretches(threads, count, [&](unsigned thread, std::size_t first, std::size_t last) {
                stretches[thread] = {first, last};
            });
            // Each stretch must start where the one before it ended, and the last must end at
            // count. With 1 item on 8 threads most stretches are empty, but a slot left at {0, 0}
            // after the item would break the chain.
            std::size_t next = 0;
            for (const auto& [first, last] : stretches) {
                EXPECT_EQ(first, next) << count << " items on " << threads;
                EXPECT_LE(first, last);
                next = last;
            }
            EXPECT_EQ(next, count) << count << " items on " << threads;
        }
    }
}

TEST(RunOnEachThread, GivesEachThreadNumberOnceAndCarriesAFailureFromAnyOfThem)
{
    std::vector<std::atomic<int>> runs(4);
    brv::RunOnEachThread(4, [&](unsigned thread) { ++runs[thread]; });
    for (const auto& count : runs)
        EXPECT_EQ(count.load(), 1);
    // The first and the last thread number are tried, so a failure is not carried over from one
    // end only.
    for (const unsigned failing : {0u, 3u})
        EXPECT_THROW(brv::RunOnEachThread(4,
                                          [&](unsigned thread) {
                                              if (thread == failing)
                                                  throw brv::XpacError("failed");
                                          }),
                     brv::XpacError);
}

}  // namespace
