#include "batch/results_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/error_text.h"
#include "process/temp_registry.h"
#include "run_failure.h"

namespace {

std::string folder_text(const std::string& folder) {
    return "the results folder \"" + error_text(folder, 1000) + "\"";
}

std::string system_reason(int error) { return std::generic_category().message(error); }

// The process id that the holder wrote into the lock file, or "".
std::string holder_of(int fd) {
    char text[24] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return "";
    std::string pid(text, static_cast<std::size_t>(got));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    for (char c : pid) {
        if (c < '0' || c > '9') return "";
    }
    return pid;
}

}  // namespace

ResultsLock::ResultsLock(const std::string& folder)
    : path_((std::filesystem::path(folder) / results_lock_file).string()) {
    // The file may be removed by the batch that held it between this open
    // and the lock: then the lock is on a file no longer in the folder, and
    // the open is tried again.
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw RunFailure("cannot make the lock file of " + folder_text(folder) + ": " +
                             system_reason(errno));
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            const std::string holder = error == EWOULDBLOCK ? holder_of(fd) : "";
            ::close(fd);
            if (error == EWOULDBLOCK) {
                throw RunFailure(folder_text(folder) + " is in use by another batch" +
                                 (holder.empty() ? "" : " (process " + holder + ")") +
                                 ", which is writing into it; wait for it to end or choose "
                                 "another results folder");
            }
            throw RunFailure("cannot lock " + folder_text(folder) + ": " + system_reason(error));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    // Removed with the temporary files should a signal end the batch.
    if (!register_existing_file(path_)) {
        ::unlink(path_.c_str());
        ::close(fd_);
        throw RunFailure("out of memory");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) == 0) {
        // Only for the report of a batch refused; a failed write costs nothing else.
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
    }
}

ResultsLock::~ResultsLock() {
    remove_registered_file(path_);
    ::close(fd_);
}
