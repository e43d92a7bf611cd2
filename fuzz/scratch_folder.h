// A scratch folder for one fuzzing process, under the system's temporary
// folder, removed with its files when the process ends normally.
#pragma once

#include <string>

#include "temp_dir.h"

namespace fuzz_entries {

inline const std::string& scratch_folder() {
    static const testing_support::TempDir folder("cellcycle-fuzz");
    static const std::string path = folder.path.string();
    return path;
}

}  // namespace fuzz_entries
