// How many threads the parallel steps of the current run may use, for steps
// that size their buffers or choose their split by it.
#pragma once

#include <cstddef>

// The threads that a parallel step started here may use, the calling one
// included: the count that with_thread_limit (thread_limit.h) set around the
// run, at least 1. Steps must give the same result whatever it is.
std::size_t available_threads();
