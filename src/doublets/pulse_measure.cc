/*
 * Tells a pulse's measure from its column name: the name is cut into runs of ASCII letters and
 * digits, each run is compared whole with two word lists, and the answer stands only if exactly
 * one list was hit.
 */
#include "doublets/pulse_measure.h"

#include <array>
#include <vector>

namespace {

// Bytes outside ASCII separate parts, whatever the locale.
bool is_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view part, std::string_view word) {
    if (part.size() != word.size()) return false;
    for (std::size_t k = 0; k < part.size(); ++k) {
        // Only `part` is lowered, so the word lists must be in lower case.
        if (lower(part[k]) != word[k]) return false;
    }
    return true;
}

constexpr std::array<std::string_view, 3> height_words = {"h", "height", "peak"};
constexpr std::array<std::string_view, 3> width_words = {"w", "width", "length"};

bool is_one_of(std::string_view part, const std::array<std::string_view, 3>& words) {
    for (std::string_view word : words) {
        if (equals_ignoring_case(part, word)) return true;
    }
    return false;
}

}  // namespace

std::optional<PulseMeasure> pulse_measure_of(std::string_view column_name) {
    bool height = false;
    bool width = false;
    std::size_t k = 0;
    while (k < column_name.size()) {
        if (!is_alphanumeric(column_name[k])) {
            ++k;
            continue;
        }
        const std::size_t start = k;
        while (k < column_name.size() && is_alphanumeric(column_name[k])) ++k;
        const std::string_view part = column_name.substr(start, k - start);
        height |= is_one_of(part, height_words);
        width |= is_one_of(part, width_words);
    }
    // Equal flags mean neither or both: "Width-H" sets both, and "DAPIH", a single part, sets
    // none.
    if (height == width) return std::nullopt;
    return height ? PulseMeasure::height : PulseMeasure::width;
}
