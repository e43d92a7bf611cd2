// Scratch folders for the tests, the benchmarks and the fuzz targets, and the
// names a folder holds. Nothing here needs a test framework.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away. Its name is the prefix and six random
// characters. Throws std::runtime_error when no folder can be made.
struct TempDir {
    TempDir();
    explicit TempDir(std::string_view prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// The names of the entries of `folder` (not . and ..), in code-point order.
// Throws std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace testing_support
