#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "process/process_setup.h"

int main(int argc, char** argv) {
    prepare_process(batch_program);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run_batch(args, std::getenv("POSIXLY_CORRECT"), std::cout, std::cerr,
                     isatty(STDERR_FILENO) == 1);
}
