// Whole files and their lines, for the tests, the benchmarks and the fuzz
// targets. Nothing here needs a test framework.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The bytes of the file at `path`. Throws std::runtime_error when it cannot
// be read.
std::string read_file(const std::string& path);

// Writes exactly `content` to `path`, replacing any file there. Throws
// std::runtime_error when it cannot be written.
void write_file(const std::string& path, std::string_view content);

// Splits text at line feeds; a final line feed ends the last line.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testing_support
