// Fuzz target: a whole run on a small events file and selection list made of
// arbitrary bytes, with the result files in a scratch folder.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_entries::whole_run(fuzz_entries::scratch_folder(), data, size);
    return 0;
}
