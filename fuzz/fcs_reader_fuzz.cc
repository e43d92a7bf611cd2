// Fuzz target: arbitrary bytes as an FCS file, read with and without
// compensation through small chunks, and written back with --fcs-out.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_entries::fcs_reader(fuzz_entries::scratch_folder(), data, size);
    return 0;
}
