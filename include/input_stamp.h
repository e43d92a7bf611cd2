// What an input file was when its events were read.
#pragma once

#include <cstdint>

// The input file as the events were read from it, so that a later read of
// the same path can tell whether it still holds the same file (read_data
// sets it; zero for a file that is no regular one, such as a pipe).
struct InputStamp {
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    bool operator==(const InputStamp&) const = default;
};
