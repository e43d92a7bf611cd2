// The program's version, as the build system's project version gives it.
#pragma once

#include <string_view>

// "1.1.0" and the like.
std::string_view program_version();
