#include "data/fcs_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run_failure.h"

namespace {

struct FileState {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool regular = false;
};

bool state_of(int fd, FileState& state) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    state.size = static_cast<std::uint64_t>(st.st_size);
    state.regular = S_ISREG(st.st_mode);
#if defined(__APPLE__)
    state.seconds = static_cast<std::int64_t>(st.st_mtimespec.tv_sec);
    state.nanoseconds = static_cast<std::int64_t>(st.st_mtimespec.tv_nsec);
#else
    state.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    state.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
#endif
    return true;
}

[[noreturn]] void system_failure(const std::string& path, const char* what, int error) {
    throw RunFailure(path + ": " + what + ": " + std::strerror(error));
}

}  // namespace

FcsInputFile::~FcsInputFile() {
    if (fd >= 0) ::close(fd);
}

void open_input_file(FcsInputFile& file, const std::string& path) {
    file.path = path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) system_failure(path, "cannot open the file", errno);
    FileState state;
    if (!state_of(file.fd, state)) system_failure(path, "cannot read the file's status", errno);
    if (!state.regular) throw RunFailure(path + ": not a regular file");
    file.size = state.size;
    file.modified_seconds = state.seconds;
    file.modified_nanoseconds = state.nanoseconds;
}

void input_changed(const FcsInputFile& file, const std::string& detail) {
    throw RunFailure(file.path + ": the input changed while it was read (" + detail + ")");
}

void read_input_range(const FcsInputFile& file, std::uint64_t offset, std::size_t length,
                      char* out) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(file.fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            system_failure(file.path, "cannot read the file", errno);
        }
        if (n == 0) {
            input_changed(file, "it ends at byte " + std::to_string(offset + done) +
                                    ", before the " + std::to_string(file.size) +
                                    " bytes it had when it was opened");
        }
        done += static_cast<std::size_t>(n);
    }
}

void check_input_unchanged(const FcsInputFile& file) {
    FileState now;
    if (!state_of(file.fd, now)) system_failure(file.path, "cannot read the file's status", errno);
    if (now.size != file.size) {
        input_changed(file, "it held " + std::to_string(file.size) +
                                " bytes when it was opened and " + std::to_string(now.size) +
                                " at the end");
    }
    if (now.seconds != file.modified_seconds || now.nanoseconds != file.modified_nanoseconds) {
        input_changed(file, "its modification time changed");
    }
}
