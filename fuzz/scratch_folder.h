// A scratch folder for one fuzzing process, under the system's temporary
// folder, removed with its files when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_entries {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "cellcycle-fuzz-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        path = templ;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline const std::string& scratch_folder() {
    static ScratchFolder folder;
    return folder.path;
}

}  // namespace fuzz_entries
