// Helpers shared by the tests: temporary folders, files, and running the
// built executables as the host would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away. Tests write nothing outside it.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

struct ExeResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `exe`, a program built with the tests (in a cross build, under the
// same emulator as the tests), with `args` and no standard input. `env`
// entries (NAME, VALUE) are set for the child; a VALUE of "\x01unset" removes
// NAME.
ExeResult run_exe(const std::string& exe, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env = {});

// The classifier as built with the tests.
ExeResult run_classifier_exe(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env = {});

// Doubles as their bit patterns, so that comparisons tell -0.0 from 0.0 and
// every NaN compares equal to every other.
std::vector<std::uint64_t> bits_of(const std::vector<double>& values);

// Splits text at line feeds; a final line feed ends the last line.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testing_support
