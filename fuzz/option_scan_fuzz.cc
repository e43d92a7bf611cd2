// Fuzz target: arbitrary bytes, split at NUL bytes, as the command line.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_entries::option_scan(data, size);
    return 0;
}
