// Sorting a range on the threads of the current arena.
#pragma once

#include <algorithm>

#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

// Whether this build runs under the thread sanitizer (clang and gcc spell it
// differently).
#if defined(__SANITIZE_THREAD__)
#define CELLCYCLE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CELLCYCLE_THREAD_SANITIZER 1
#endif
#endif

// Sorts [first, last) by `less`, in parallel for a long range.
//
// The parallel sort is not stable, and which equal elements end up where
// depends on how its tasks were scheduled. So that the order is the same for
// every thread count and every run, `less` must be a strict total order on
// the values sorted: two elements that neither orders before the other must
// be identical (break ties by an index). `less` must not throw: it runs
// inside the runtime's tasks.
//
// Under the thread sanitizer this is std::sort on the calling thread. The
// runtime's sort gives its callers no point at the start and the end of its
// tasks where the fork and join could be stated to the sanitizer (as
// parallel_for_each_index does), so every parallel sort would be reported as
// a race between the tasks that move the elements and the caller that reads
// them. With a total order the two sorts give the same sequence.
template <typename RandomIt, typename Less>
void parallel_sort(RandomIt first, RandomIt last, Less less) {
#ifdef CELLCYCLE_THREAD_SANITIZER
    std::sort(first, last, less);
#else
    // On one thread the library's sort is faster, and makes use of runs
    // that are already in order.
    if (tbb::this_task_arena::max_concurrency() > 1) {
        tbb::parallel_sort(first, last, less);
    } else {
        std::sort(first, last, less);
    }
#endif
}
