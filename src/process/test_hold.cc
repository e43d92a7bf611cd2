#include "process/test_hold.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Set once the other end has closed: nothing is announced or waited for after.
std::atomic<bool> holds_ended{false};

// The descriptor named by the variable, or -1.
int hold_descriptor() {
    const char* value = std::getenv("CELLCYCLE_TEST_HOLD_FD");
    if (value == nullptr || *value == '\0') return -1;
    int fd = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || fd > 100000) return -1;
        fd = fd * 10 + (*c - '0');
    }
    return fd;
}

// Sends all of `text`; a closed other end fails the send instead of raising
// SIGPIPE, whatever the program does with that signal.
bool send_whole(int fd, std::string_view text) {
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL;
#else
    constexpr int flags = 0;
#endif
#ifdef SO_NOSIGPIPE
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    while (!text.empty()) {
        const ssize_t sent = ::send(fd, text.data(), text.size(), flags);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

void hold_after_temp_created(const std::string& temp_path) {
    if (holds_ended.load()) return;
    const int fd = hold_descriptor();
    if (fd < 0) return;
    if (!send_whole(fd, temp_path + "\n")) {
        holds_ended.store(true);
        return;
    }
    char go_on;
    ssize_t got;
    while ((got = ::read(fd, &go_on, 1)) < 0 && errno == EINTR) {
    }
    if (got <= 0) holds_ended.store(true);
}
