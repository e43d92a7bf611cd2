#include "cli/report_path.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/error_text.h"
#include "run_failure.h"

namespace {

// Whether two paths name one file: the same text, or the same place once the
// existing part of each is resolved (links followed, "." and ".." removed).
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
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

}  // namespace

void check_report_path(const RunSettings& settings) {
    const std::string& report = *settings.qc_report_path;
    if (report.empty()) throw RunFailure("option --qc-report: the path is empty");
    const struct {
        const std::optional<std::string>& path;
        const char* what;
    } others[] = {
        {settings.input_path, "the input file (-i/--input)"},
        {settings.output_path, "the output CSV (-o/--output)"},
        {settings.population_path, "the population list (-p/--population)"},
    };
    for (const auto& other : others) {
        if (other.path && same_file(report, *other.path)) {
            throw RunFailure("option --qc-report: '" + error_text(report, 200) + "' is also " +
                             other.what + "; the report would replace it");
        }
    }
}
