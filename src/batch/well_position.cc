#include "batch/well_position.h"

#include <map>

namespace {

constexpr std::size_t plate_rows = 16;     // A-P
constexpr std::size_t plate_columns = 24;  // 1-24

bool is_separator(char c) { return std::string_view("_-. ()[]").find(c) != std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole part of a name that is a well: a row letter and a column number
// with at most one leading zero.
std::optional<WellPosition> well_of_part(std::string_view part) {
    if (part.size() < 2 || part.size() > 3) return std::nullopt;
    if (part[0] < 'A' || part[0] >= static_cast<char>('A' + plate_rows)) return std::nullopt;
    std::size_t column = 0;
    for (char c : part.substr(1)) {
        if (!is_digit(c)) return std::nullopt;
        column = column * 10 + static_cast<std::size_t>(c - '0');
    }
    if (column < 1 || column > plate_columns) return std::nullopt;
    if (part.size() == 3 && part[1] != '0' && column < 10) return std::nullopt;
    return WellPosition{static_cast<std::size_t>(part[0] - 'A'), column - 1};
}

}  // namespace

std::optional<WellPosition> well_position(std::string_view name) {
    std::optional<WellPosition> last;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (std::optional<WellPosition> well = well_of_part(name.substr(start, end - start))) {
            last = well;
        }
        start = end + 1;
    }
    return last;
}

std::string well_label(WellPosition well) {
    return static_cast<char>('A' + well.row) + std::to_string(well.column + 1);
}

PlateLayout plate_layout(const std::vector<std::string>& names) {
    PlateLayout layout;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> sample_at;
    bool fits_96 = true;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::optional<WellPosition> well = well_position(names[k]);
        layout.wells.push_back(well);
        if (!well) {
            layout.unplaced.push_back(k);
            continue;
        }
        auto [it, fresh] = sample_at.emplace(std::pair{well->row, well->column}, k);
        if (!fresh) {
            layout.note = "no plate map: samples " + names[it->second] + " and " + names[k] +
                          " both name well " + well_label(*well);
            layout.wells.assign(names.size(), std::nullopt);
            layout.unplaced.clear();
            return layout;
        }
        if (well->row >= 8 || well->column >= 12) fits_96 = false;
    }
    if (sample_at.empty()) return layout;
    layout.rows = fits_96 ? 8 : plate_rows;
    layout.columns = fits_96 ? 12 : plate_columns;
    return layout;
}
