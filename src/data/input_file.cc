#include "data/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "run_failure.h"

namespace {

InputReadHook& read_hook() {
    static InputReadHook hook;
    return hook;
}

std::timespec modification_time(const struct stat& st) {
#if defined(__APPLE__)
    return st.st_mtimespec;
#else
    return st.st_mtim;
#endif
}

bool same_time(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this == &other) return *this;
    if (fd >= 0) ::close(fd);
    path = std::move(other.path);
    fd = other.fd;
    other.fd = -1;
    regular = other.regular;
    size_at_open = other.size_at_open;
    modified_at_open = other.modified_at_open;
    device = other.device;
    inode = other.inode;
    seen_changing = other.seen_changing;
    pending = std::move(other.pending);
    memory = std::move(other.memory);
    return *this;
}

InputFile::~InputFile() {
    if (fd >= 0) ::close(fd);
}

InputStamp input_stamp(const InputFile& file) {
    InputStamp stamp;
    if (!file.regular) return stamp;
    stamp.regular = true;
    stamp.device = file.device;
    stamp.inode = file.inode;
    stamp.size = file.size_at_open;
    stamp.modified_seconds = static_cast<std::int64_t>(file.modified_at_open.tv_sec);
    stamp.modified_nanoseconds = static_cast<std::int64_t>(file.modified_at_open.tv_nsec);
    return stamp;
}

void open_input(InputFile& file, const std::string& path) {
    file.path = path;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw RunFailure(path + ": cannot open: " + std::strerror(errno));
    file.fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) throw RunFailure(input_read_failure(file, errno));
    if (S_ISDIR(st.st_mode)) throw RunFailure(path + ": is a directory");
    file.regular = S_ISREG(st.st_mode);
    file.size_at_open = file.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    file.modified_at_open = modification_time(st);
    file.device = static_cast<std::uint64_t>(st.st_dev);
    file.inode = static_cast<std::uint64_t>(st.st_ino);
}

std::size_t read_input_at(const InputFile& file, std::uint64_t offset, char* dest, std::size_t size,
                          int& error) noexcept {
    if (!file.regular) {
        // Kept in memory.
        std::size_t done = 0;
        while (done < size && offset + done < file.size_at_open) {
            const std::uint64_t at = offset + done;
            const std::string& block =
                file.memory[static_cast<std::size_t>(at / memory_block_bytes)];
            const auto within = static_cast<std::size_t>(at % memory_block_bytes);
            const std::size_t n = std::min(size - done, block.size() - within);
            std::memcpy(dest + done, block.data() + within, n);
            done += n;
        }
        return done;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(file.fd, dest + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return done;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t read_input_in_order(InputFile& file, char* dest, std::size_t size) {
    std::size_t done = 0;
    if (!file.pending.empty()) {
        done = std::min(size, file.pending.size());
        std::memcpy(dest, file.pending.data(), done);
        file.pending.erase(0, done);
    }
    while (done < size) {
        const ssize_t n = ::read(file.fd, dest + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunFailure(input_read_failure(file, errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string peek_start(InputFile& file, std::size_t size) {
    std::string start(size, '\0');
    std::size_t got = 0;
    if (file.regular) {
        int error = 0;
        got = read_input_at(file, 0, start.data(), size, error);
        if (error != 0) throw RunFailure(input_read_failure(file, error));
    } else {
        got = read_input_in_order(file, start.data(), size);
        file.pending.insert(0, start.data(), got);
    }
    start.resize(got);
    return start;
}

void keep_in_memory(InputFile& file) {
    std::uint64_t total = 0;
    while (true) {
        std::string block(memory_block_bytes, '\0');
        const std::size_t got = read_input_in_order(file, block.data(), block.size());
        block.resize(got);
        total += got;
        if (got > 0) file.memory.push_back(std::move(block));
        if (got < memory_block_bytes) break;
    }
    file.size_at_open = total;
}

namespace {

// The report of a regular file whose state now differs from the one at
// opening; with `bytes_read`, of a file read from its start, that also held
// fewer (at its end) or more bytes than it had then.
std::string change_report(const InputFile& file, const std::uint64_t* bytes_read, bool at_end) {
    if (!file.regular) return {};
    const std::string changed = file.path + ": the input changed while it was read (";
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        return changed + "it can no longer be examined: " + std::strerror(errno) + ")";
    }
    const auto size_now = static_cast<std::uint64_t>(st.st_size);
    if (size_now != file.size_at_open) {
        return changed + "its size went from " + std::to_string(file.size_at_open) + " to " +
               std::to_string(size_now) + " bytes)";
    }
    if (bytes_read != nullptr) {
        if (at_end && *bytes_read < file.size_at_open) {
            return changed + "it ended after " + std::to_string(*bytes_read) + " of the " +
                   std::to_string(file.size_at_open) + " bytes it held when opened)";
        }
        if (*bytes_read > file.size_at_open || file.seen_changing) {
            return changed + "it held more than the " + std::to_string(file.size_at_open) +
                   " bytes it had when opened)";
        }
    }
    if (!same_time(modification_time(st), file.modified_at_open)) {
        return changed + "it was modified)";
    }
    return {};
}

}  // namespace

void read_input_range(const InputFile& file, std::uint64_t offset, char* dest, std::size_t size) {
    int error = 0;
    const std::size_t got = read_input_at(file, offset, dest, size, error);
    if (error != 0) throw RunFailure(input_read_failure(file, error));
    if (got == size) return;
    const std::uint64_t ended_at = offset + got;
    std::string report = input_change_report(file, ended_at, true);
    if (report.empty()) {
        // Not a change: the range went past the size at opening.
        report = file.path + ": bytes " + std::to_string(offset) + " to " +
                 std::to_string(offset + size - 1) + " lie past its end at byte " +
                 std::to_string(ended_at);
    }
    throw RunFailure(report);
}

std::string input_change_report(const InputFile& file, std::uint64_t bytes_read, bool at_end) {
    return change_report(file, &bytes_read, at_end);
}

std::string input_change_report(const InputFile& file) {
    return change_report(file, nullptr, false);
}

void check_input_unchanged(const InputFile& file, std::uint64_t bytes_read, bool at_end) {
    std::string report = input_change_report(file, bytes_read, at_end);
    if (!report.empty()) throw RunFailure(report);
}

void check_input_unchanged(const InputFile& file) {
    std::string report = input_change_report(file);
    if (!report.empty()) throw RunFailure(report);
}

std::string input_read_failure(const InputFile& file, int error) {
    return file.path + ": cannot read: " + std::strerror(error);
}

void set_input_read_hook(InputReadHook hook) { read_hook() = std::move(hook); }

void after_input_block(const InputFile& file, std::uint64_t bytes_read) {
    if (read_hook()) read_hook()(file.path, bytes_read);
}
