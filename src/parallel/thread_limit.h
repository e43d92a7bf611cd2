// Running a piece of work on a fixed number of threads.
#pragma once

#include <cstddef>
#include <utility>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

// Runs `work` (on the calling thread) so that every parallel step inside it
// uses at most `threads` threads, the calling one included. Parallel steps
// must give the same result for every thread count; this only decides how
// fast they are.
//
// Exceptions thrown by `work` itself pass through; parallel bodies never
// throw (they record their failures, and the step throws once they are
// joined), so that the first failure in input order is the one reported.
template <typename Work>
decltype(auto) with_thread_limit(std::size_t threads, Work&& work) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    tbb::task_arena arena(static_cast<int>(threads));
    return arena.execute(std::forward<Work>(work));
}
