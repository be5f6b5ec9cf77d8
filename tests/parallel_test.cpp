#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

#include "xpac/parallel.h"
#include "xpac/xpac_error.h"

namespace {

TEST(RunShared, RunsEveryIndexOnceOnEveryThreadCount)
{
    for (const unsigned threads : {0u, 1u, 2u, 8u}) {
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

TEST(RunOnEachThread, GivesEachThreadNumberOnceAndCarriesAFailureFromAnyOfThem)
{
    std::vector<std::atomic<int>> runs(4);
    brv::RunOnEachThread(4, [&](unsigned thread) { ++runs[thread]; });
    for (const auto& count : runs)
        EXPECT_EQ(count.load(), 1);
    for (const unsigned failing : {0u, 3u})
        EXPECT_THROW(brv::RunOnEachThread(4,
                                          [&](unsigned thread) {
                                              if (thread == failing)
                                                  throw brv::XpacError("failed");
                                          }),
                     brv::XpacError);
}

}  // namespace
