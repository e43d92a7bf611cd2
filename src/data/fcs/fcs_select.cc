/*
 * Turns patterns into parameter indices. Names are first brought to UTF-8, so that a pattern typed
 * in UTF-8 can match a name stored in an 8-bit code, and the report of a failed search lists the
 * same converted names. The indices refer to the caller's parameter list, and a parameter may be
 * chosen more than once.
 */
#include "data/fcs/fcs_select.h"

#include <optional>

#include "data/column_select.h"
#include "base/utf8.h"
#include "run_failure.h"

std::string utf8_name(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool valid = true;
    while (p < end && valid) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = utf8_sequence_length(p, end);
        // One bad sequence makes the whole text count as Latin-1, including parts that were valid
        // UTF-8.
        if (n <= 0) valid = false;
        else p += n;
    }
    if (valid) return text;
    std::string converted;
    converted.reserve(text.size() * 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted.push_back(c);
        } else {
            // Two bytes hold any value from 0x80 to 0xFF: 0xB5 becomes 0xC0 | 2 = 0xC2, then 0x80
            // | 0x35 = 0xB5.
            converted.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            converted.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return converted;
}

std::vector<std::size_t> select_parameters(const std::vector<FcsParameter>& params,
                                           const std::vector<std::string>& patterns,
                                           const std::string& /*path*/) {
    std::vector<std::string> names;
    std::vector<std::string> stains;
    std::vector<std::size_t> stain_params;  // the parameter of each stain name
    names.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        names.push_back(utf8_name(params[i].name));
        // Parameters without a stain are skipped, so positions in stains fall behind: with stains
        // on parameters 0, 1 and 3, stain 2 belongs to parameter 3.
        if (params[i].stain) {
            stains.push_back(utf8_name(*params[i].stain));
            stain_params.push_back(i);
        }
    }
    std::vector<std::size_t> chosen;
    chosen.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        if (std::optional<std::size_t> i = search_names(names, pattern)) {
            chosen.push_back(*i);
        } else if (std::optional<std::size_t> s = search_names(stains, pattern)) {
            chosen.push_back(stain_params[*s]);
        } else {
            throw RunFailure(no_match_report(
                pattern, "parameter, neither by short name ($PnN) nor by stain name ($PnS)",
                {{"short name ($PnN)", "short names ($PnN)", &names},
                 {"stain name ($PnS)", "stain names ($PnS)", &stains}}));
        }
    }
    return chosen;
}
