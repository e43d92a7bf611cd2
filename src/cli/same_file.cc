#include "cli/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat stat_a {};
    struct stat stat_b {};
    if (::stat(a.c_str(), &stat_a) == 0 && ::stat(b.c_str(), &stat_b) == 0) {
        return S_ISREG(stat_a.st_mode) && stat_a.st_dev == stat_b.st_dev &&
               stat_a.st_ino == stat_b.st_ino;
    }
    auto resolved = [](const std::string& path, std::error_code& ec) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        return ec ? absolute : std::filesystem::weakly_canonical(absolute, ec).lexically_normal();
    };
    std::error_code ec_a;
    std::error_code ec_b;
    const std::filesystem::path resolved_a = resolved(a, ec_a);
    const std::filesystem::path resolved_b = resolved(b, ec_b);
    if (ec_a || ec_b) return false;
    return resolved_a == resolved_b;
}
