// Fuzz target: the clustering, against the brute-force reference and on one
// and three threads, on small matrices of few-level whole-number columns with
// far outliers decoded from arbitrary bytes (see clustering_entry.h).
#include <cstddef>
#include <cstdint>

#include "clustering_entry.h"

// The fuzz build links the core library alone, so the reference is compiled
// into this target.
#include "../tests/reference/reference_hdbscan.cc"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_entries::clustering(data, size);
    return 0;
}
