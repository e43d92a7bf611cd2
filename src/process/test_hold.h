// A pause for the tests: the point where a run has created a temporary result
// file and not yet written it, held so that a test can interrupt the run there.
//
// Test-only. When the environment variable CELLCYCLE_TEST_HOLD_FD holds the
// number of a descriptor the process inherited (a connected stream socket), each
// temporary file, once created, is announced on it as its path and a line
// feed, and the writer then waits: a byte from the other end lets this one
// file go on; the other end closed lets every file go on, and nothing waits
// any more. Real runs never set the variable, and this does nothing.
#pragma once

#include <string>

void hold_after_temp_created(const std::string& temp_path);
