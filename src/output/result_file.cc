#include "output/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "process/stale_temp_files.h"
#include "process/temp_name.h"
#include "process/temp_registry.h"
#include "process/test_hold.h"
#include "run_failure.h"

namespace {

[[noreturn]] void fail(std::string_view what, const std::string& path, const std::string& reason) {
    throw RunFailure("cannot write the " + std::string(what) + " '" + path + "': " + reason);
}

[[noreturn]] void fail_errno(std::string_view what, const std::string& path, int error) {
    fail(what, path, std::strerror(error));
}

// Writes all of `content`; returns 0, or the system error that stopped it.
int write_all(int fd, std::string_view content) {
    // Bounded writes: some systems refuse a single write of more than 2 GiB.
    constexpr std::size_t chunk = std::size_t{1} << 20;
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), std::min(chunk, content.size()));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Writes the whole content, then closes; returns the first error of the two.
// Closes also when making the content throws, and lets that go on.
int write_and_close(int fd, const ResultPieces& pieces) {
    int error;
    try {
        error = pieces([fd](std::string_view piece) { return write_all(fd, piece); });
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A pipe, a terminal or a device: it cannot be replaced, only written to.
void write_directly(const std::string& path, const ResultPieces& pieces, std::string_view what) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY);
    if (fd < 0) fail_errno(what, path, errno);
    if (int error = write_and_close(fd, pieces)) fail_errno(what, path, error);
}

// The mode that creating the file with open() would give it. The umask can
// only be read by setting it, so the two calls are made under one lock:
// otherwise a thread writing another file at the same moment could read the
// 0 set here and put it back as the process's umask for good.
mode_t new_file_mode() {
    static std::mutex umask_lock;
    std::lock_guard<std::mutex> lock(umask_lock);
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void write_by_rename(const std::string& path, const std::string& target, const ResultPieces& pieces,
                     std::string_view what) {
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Temporary files of this target that killed runs left behind go first.
    remove_stale_temp_files(folder, base);
    // A hidden name beside the target that names this program, process and
    // host (see process/temp_name.h); registered while it exists, so that an
    // interrupted run removes it.
    std::string temp = temp_file_template(folder, base, static_cast<long>(::getpid()));

    int fd = create_registered_file(temp);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT) {
            fail(
                what, path,
                "the folder '" + (folder.empty() ? std::string(".") : folder) + "' does not exist");
        }
        fail_errno(what, path, error);
    }
    hold_after_temp_created(temp);
    int error = ::fchmod(fd, new_file_mode()) != 0 ? errno : 0;
    if (error != 0) {
        ::close(fd);
    } else {
        try {
            error = write_and_close(fd, pieces);
        } catch (...) {
            remove_registered_file(temp);
            throw;
        }
    }
    if (error == 0) error = rename_registered_file(temp, target);
    if (error != 0) {
        remove_registered_file(temp);
        fail_errno(what, path, error);
    }
}

}  // namespace

void write_result_file(const std::string& path, std::string_view content, std::string_view what) {
    write_result_file(
        path, [content](const ResultPieceSink& put) { return put(content); }, what);
}

void write_result_file(const std::string& path, const ResultPieces& pieces, std::string_view what) {
    if (path.empty()) fail(what, path, "the path is empty");

    std::string target = path;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) fail_errno(what, path, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            write_directly(path, pieces, what);
            return;
        }
        // Through a symbolic link the file it points to is replaced, not the link.
        struct stat link_status;
        if (::lstat(path.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
            if (char* resolved = ::realpath(path.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        }
    } else if (errno != ENOENT) {
        fail_errno(what, path, errno);
    }
    write_by_rename(path, target, pieces, what);
}
