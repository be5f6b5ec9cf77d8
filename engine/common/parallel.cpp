/*
 * Runs work on several threads and hands the first exception back to the caller. RunOnStretches
 * and RunShared differ only in how they deal out items, fixed ranges or a shared counter; both end
 * in RunWith, which starts the threads, uses the calling thread as number 0, joins the rest and
 * rethrows.
 */
#include "xpac/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brv {

namespace {

// The first failure of any thread; the others add nothing the user could act on.
class FirstFailure {
public:
    void Keep(std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::move(failure);
        failed_.store(true, std::memory_order_relaxed);
    }
    // A hint for the workers to stop early; the failure itself is read after the joins.
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    // Reads failure_ without the mutex, so it may be called only once the workers are joined.
    void Rethrow() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};
};

// An exception that left a thread's function would end the process through std::terminate, so it
// is kept here instead.
void RunCaught(const std::function<void(unsigned)>& work, unsigned thread, FirstFailure& failure)
{
    try {
        work(thread);
    } catch (...) {
        failure.Keep(std::current_exception());
    }
}

void RunWith(unsigned threads, const std::function<void(unsigned)>& work, FirstFailure& failure)
{
    std::vector<unsigned> refused;
    {
        // Joined before failure is looked at: the join orders every write a
        // worker made before it returned ahead of the caller's next read.
        std::vector<std::jthread> others;
        for (unsigned thread = 1; thread < threads; ++thread) {
            try {
                // Passed by reference, as a thread copies its arguments and FirstFailure's mutex
                // cannot be copied; both outlive the threads, which are joined at the end of this
                // block.
                others.emplace_back(RunCaught, std::cref(work), thread, std::ref(failure));
            } catch (const std::system_error&) {
                refused.push_back(thread);
            }
        }
        RunCaught(work, 0, failure);
        // Numbers whose thread could not start run here one after another, so work must never wait
        // for another number to be running.
        for (const unsigned thread : refused)
            RunCaught(work, thread, failure);
    }
    failure.Rethrow();
}

}  // namespace

void RunOnEachThread(unsigned threads, const std::function<void(unsigned thread)>& work)
{
    FirstFailure failure;
    RunWith(threads == 0 ? 1 : threads, work, failure);
}

unsigned ThreadsForStretches(std::size_t count, std::size_t itemsPerThread)
{
    constexpr std::size_t kMostThreads = 8;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // itemsPerThread must not be 0. With 4096 per thread, 10000 items ask for 2 threads, and 100
    // items for 0, raised to 1.
    return static_cast<unsigned>(std::clamp<std::size_t>(std::min(cores, count / itemsPerThread), 1, kMostThreads));
}

void RunOnStretches(unsigned threads, std::size_t count,
                    const std::function<void(unsigned thread, std::size_t first, std::size_t last)>& work)
{
    threads = threads == 0 ? 1 : threads;
    // Rounded up so that no item is left over: 5 items on 4 threads give ranges 0-2, 2-4, 4-5 and
    // an empty 5-5, for which work is still called.
    const std::size_t share = (count + threads - 1) / threads;
    RunOnEachThread(threads, [&](unsigned thread) {
        const std::size_t first = std::min(count, thread * share);
        work(thread, first, std::min(count, first + share));
    });
}

void RunShared(unsigned threads, std::size_t count, const std::function<void(unsigned thread, std::size_t index)>& job)
{
    FirstFailure failure;
    std::atomic<std::size_t> next{0};
    const auto work = [&](unsigned thread) {
        // Each index goes to one thread only. After a failure no new index starts, though jobs
        // under way finish, so some indexes may never run.
        for (std::size_t i = next++; i < count && !failure.Failed(); i = next++)
            job(thread, i);
    };
    RunWith(threads == 0 ? 1 : threads, work, failure);
}

}  // namespace brv
