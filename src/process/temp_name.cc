#include "process/temp_name.h"

#include <unistd.h>

#include <cstddef>
#include <limits>
#include <mutex>

#include "base/utf8.h"

namespace {

constexpr std::size_t target_name_bytes = 64;
constexpr std::size_t tag_bytes = 32;
constexpr std::size_t unique_bytes = 6;  // what mkstemp() puts in place of XXXXXX

// A name part that cannot break the structure of the file name: no '.', '@' or '/'.
std::string tag_of(std::string_view text, std::string_view fallback) {
    std::string tag;
    for (char c : text.substr(0, tag_bytes)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        tag.push_back(plain ? c : '-');
    }
    return tag.empty() ? std::string(fallback) : tag;
}

std::mutex program_lock;
std::string& program_tag() {
    static std::string tag = "cellcycle-classify";
    return tag;
}

// The first `limit` bytes of `name` or fewer, never ending inside a UTF-8
// character: file systems that require UTF-8 names (macOS's) refuse a name
// with a lone part of one. A byte that is no valid UTF-8 already counts as
// one character, since the name holds it as it is.
std::string_view cut_at_character(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return name;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    std::size_t end = 0;
    for (;;) {
        std::size_t step = 1;
        if (bytes[end] >= 0x80) {
            const int n = utf8_sequence_length(bytes + end, bytes + name.size());
            if (n > 0) step = static_cast<std::size_t>(n);
        }
        if (end + step > limit) return name.substr(0, end);
        end += step;
    }
}

// "." + target name + "." + program + ".": what every temporary file of one
// target made by this program begins with.
std::string stem_of(std::string_view target_name) {
    std::string stem = ".";
    stem += cut_at_character(target_name, target_name_bytes);
    stem += '.';
    stem += temp_file_program();
    stem += '.';
    return stem;
}

// A process id as written in a name: decimal digits without a leading zero.
std::optional<long> pid_of(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return std::nullopt;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    if (pid > std::numeric_limits<int>::max()) return std::nullopt;
    return pid;
}

}  // namespace

void set_temp_file_program(std::string_view name) {
    std::string tag = tag_of(name, "program");
    std::lock_guard<std::mutex> hold(program_lock);
    program_tag() = std::move(tag);
}

std::string temp_file_program() {
    std::lock_guard<std::mutex> hold(program_lock);
    return program_tag();
}

const std::string& temp_file_host() {
    static const std::string host = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
        return tag_of(name, "host");
    }();
    return host;
}

std::string temp_file_template(std::string_view folder, std::string_view target_name, long pid) {
    std::string name(folder);
    name += stem_of(target_name);
    name += std::to_string(pid);
    name += '@';
    name += temp_file_host();
    name += ".XXXXXX";
    return name;
}

TempFileNames::TempFileNames(std::string_view target_name)
    : stem_(stem_of(target_name)), host_end_("@" + temp_file_host() + ".") {}

std::optional<long> TempFileNames::owner(std::string_view file_name) const {
    if (file_name.substr(0, stem_.size()) != stem_) return std::nullopt;
    std::string_view rest = file_name.substr(stem_.size());
    // What remains: "<pid>@<host>.<six characters>".
    if (rest.size() < host_end_.size() + unique_bytes) return std::nullopt;
    const std::size_t pid_end = rest.size() - unique_bytes - host_end_.size();
    if (rest.substr(pid_end, host_end_.size()) != host_end_) return std::nullopt;
    return pid_of(rest.substr(0, pid_end));
}

std::optional<long> temp_file_owner(std::string_view file_name, std::string_view target_name) {
    return TempFileNames(target_name).owner(file_name);
}
