#include "base/version.h"

std::string_view program_version() { return CELLCYCLE_VERSION; }

std::string version_line(std::string_view program) {
    std::string line(program);
    line += ' ';
    line += program_version();
    return line;
}
