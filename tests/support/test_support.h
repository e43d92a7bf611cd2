// Helpers shared by the tests: temporary folders, files, and running the
// built executables as the host would.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "text_files.h"

namespace testing_support {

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

}  // namespace testing_support
