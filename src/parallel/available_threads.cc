#include "parallel/available_threads.h"

#include <algorithm>

#include <tbb/task_arena.h>

std::size_t available_threads() {
    return static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}
