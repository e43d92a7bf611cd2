// A failure that ends the run: the driver prints what() as the one report on
// standard error and exits with a non-zero status. Every step throws it for
// its own failures; no step catches it.
#pragma once

#include <stdexcept>
#include <string>

struct RunFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
