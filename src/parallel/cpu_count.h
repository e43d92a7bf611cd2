// How many CPUs this process may run on.
#pragma once

#include <cstddef>

// The CPUs in the process's affinity mask where the system has one (so that
// taskset and container CPU sets are respected), else the processor count the
// standard library reports; at least 1.
std::size_t usable_cpu_count();
