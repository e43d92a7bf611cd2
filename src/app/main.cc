#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "process/process_setup.h"

int main(int argc, char** argv) {
    prepare_process("cellcycle-classify");
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run_classifier(args, std::getenv("POSIXLY_CORRECT"), std::cout, std::cerr);
}
