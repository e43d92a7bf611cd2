// The second read of a run's input, for the FCS file written from it: the
// same file as the run read, holding the same events.
#pragma once

#include <cstdint>
#include <string>

#include "data/input_file.h"
#include "input_stamp.h"

// Opens `path` into `file` and throws RunFailure, naming the input and the
// FCS file `out_path`, when it is not the file the run read (`stamp`: another
// file now stands at the path, or it changed since) or no regular file (a
// pipe cannot be read twice).
void open_input_again(InputFile& file, const std::string& path, const InputStamp& stamp,
                      const std::string& out_path);

// Throws RunFailure: the input read again holds `found` events where the run
// classified `expected`.
[[noreturn]] void throw_events_changed(const std::string& path, std::uint64_t found,
                                       std::uint64_t expected, const std::string& out_path);
