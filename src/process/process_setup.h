// What each program of this project does first in main, before any other
// thread starts.
#pragma once

#include <string_view>

// Prepares the process of the program `program_name`:
// - its temporary files carry that name (and the process id and host), so that
//   a later run can remove those that a killed process left behind;
// - SIGPIPE is ignored, so that writing to a pipe whose reader has gone fails
//   with EPIPE and the program reports it like any other failed write;
// - SIGINT, SIGTERM and SIGHUP remove the temporary files in flight before
//   they end the process (see interrupt_cleanup.h).
void prepare_process(std::string_view program_name);
