// The samples of a batch side by side on the threads of the current arena.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "batch/sample_inputs.h"

// The order in which to start the samples: largest file first (a file that
// cannot be measured counts as empty), equal sizes in input order, so that
// the longest work does not start last and leave threads idle at the end.
std::vector<std::size_t> start_order(const std::vector<SampleInput>& samples);

// Runs `work(k)` for every sample k in start_order, at most `in_flight` at a
// time, on the threads of the arena this is called in; the parallel steps
// inside one sample's work take the threads that no other sample holds, and
// a thread waiting inside one sample's work never starts another. `done(k)`
// is called after work(k), one call at a time. Neither may throw.
void run_side_by_side(const std::vector<SampleInput>& samples, std::size_t in_flight,
                      const std::function<void(std::size_t)>& work,
                      const std::function<void(std::size_t)>& done);
