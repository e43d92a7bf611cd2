// Changes to a file that a reader must notice: for the tests of an input
// that changes while it is read. Nothing here needs a test framework.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// Moves the modification time of the file at `path` by `seconds` (its
// nanoseconds kept), so that a change of time never depends on the clock's
// resolution. Throws std::runtime_error when it cannot.
void shift_modification_time(const std::string& path, long seconds);

// Writes `bytes` over those at `offset` of the file at `path`, its size
// unchanged, and moves its modification time 30 seconds back: a file
// rewritten in place, told from what it was only by that time. Throws
// std::runtime_error when it cannot.
void rewrite_in_place(const std::string& path, std::uint64_t offset, std::string_view bytes);

}  // namespace testing_support
