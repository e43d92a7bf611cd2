// The readers' hook (data/input_file.h) for a test that changes its input at
// a known point of the read.
#pragma once

#include "data/input_file.h"

namespace testing_support {

// Sets the read hook for the life of the object, and removes it after.
struct ReadHook {
    explicit ReadHook(InputReadHook hook);
    ~ReadHook();
    ReadHook(const ReadHook&) = delete;
    ReadHook& operator=(const ReadHook&) = delete;
};

}  // namespace testing_support
