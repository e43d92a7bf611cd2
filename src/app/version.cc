#include "app/version.h"

std::string_view program_version() { return CELLCYCLE_VERSION; }
