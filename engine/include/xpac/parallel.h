#pragma once

// Work spread over the processor's cores. A worker's failure (a bad_alloc,
// an XpacError) comes back to the caller as if its own thread had thrown it:
// an exception that left a thread's function would end the process instead.

#include <cstddef>
#include <functional>

namespace brv {

// Runs work(thread) once for each thread number below threads (at least
// one), 0 on the calling thread and the others on threads of their own, and
// returns when all have returned. A thread the system refuses to start has
// its number run on the calling thread after 0. When any throws, the first
// exception caught is thrown here once every thread has stopped; the others
// are dropped.
void RunOnEachThread(unsigned threads, const std::function<void(unsigned thread)>& work);

// Runs job(thread, index) for every index below count, each thread taking
// the next index as it comes free. After a failure no thread starts a new
// index, and the failure is thrown here as RunOnEachThread throws it.
void RunShared(unsigned threads, std::size_t count, const std::function<void(unsigned thread, std::size_t index)>& job);

// How many threads to share a table of count items among, each taking one
// stretch of it: the cores, at most eight, and no thread for fewer than
// itemsPerThread items (a thread costs about as much as that much work),
// so a short table stays on the calling thread.
unsigned ThreadsForStretches(std::size_t count, std::size_t itemsPerThread);

// Runs work(thread, first, last) for each thread number below threads, as
// RunOnEachThread runs it, the items below count cut into consecutive
// stretches [first, last), thread 0 the first.
void RunOnStretches(unsigned threads, std::size_t count,
                    const std::function<void(unsigned thread, std::size_t first, std::size_t last)>& work);

}  // namespace brv
