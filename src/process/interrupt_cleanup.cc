#include "process/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "process/temp_registry.h"

namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

bool started_ignored(int sig) {
    struct sigaction current = {};
    return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

[[noreturn]] void end_by(int sig) {
    remove_registered_files_for_exit();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(sig);
    // Only reached should the default action not end the process.
    ::_exit(128 + sig);
}

void wait_for_signal(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) == 0) end_by(sig);
    }
}

}  // namespace

void start_interrupt_cleanup() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    sigset_t set;
    sigemptyset(&set);
    bool any = false;
    for (int sig : cleanup_signals) {
        if (started_ignored(sig)) continue;
        sigaddset(&set, sig);
        any = true;
    }
    if (!any) return;
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return;
    try {
        std::thread(wait_for_signal, set).detach();
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
}
