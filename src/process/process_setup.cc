#include "process/process_setup.h"

#include <signal.h>

#include "process/interrupt_cleanup.h"
#include "process/temp_name.h"

void prepare_process(std::string_view program_name) {
    set_temp_file_program(program_name);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    start_interrupt_cleanup();
}
