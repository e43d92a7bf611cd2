// The program's version, as the build system's project version gives it.
#pragma once

#include <string>
#include <string_view>

// "1.1.0" and the like.
std::string_view program_version();

// The name the classifier goes by.
inline constexpr std::string_view classifier_program = "cellcycle-classify";

// The one line (without its line feed) that a program's --version prints:
// its name, a space and the version, "cellcycle-classify 1.1.0".
std::string version_line(std::string_view program);
