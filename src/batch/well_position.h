// Well positions in sample names, and the plate that a batch's names lay out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A well of a plate: row 0 is A, column 0 is 1.
struct WellPosition {
    std::size_t row = 0;
    std::size_t column = 0;

    bool operator==(const WellPosition&) const = default;
};

// The well a sample name carries: a row letter A to P (upper case) and a
// column 1 to 24, written with or without one leading zero ("A1", "A01",
// "P24"), standing alone between separators (_ - . space and brackets) or at
// the start or end of the name. When several parts of the name are wells, the
// last one counts ("Specimen_001_C3_C03_002" is C3). Names like "plateA01",
// "A1B2", "a1" or "A25" carry none.
std::optional<WellPosition> well_position(std::string_view name);

// "A1", "P24".
std::string well_label(WellPosition well);

// The plate of a batch, from its sample names.
struct PlateLayout {
    std::size_t rows = 0;     // 8 or 16 (A-H or A-P); 0 when there is no plate
    std::size_t columns = 0;  // 12 or 24
    std::vector<std::optional<WellPosition>> wells;  // per sample, in sample order
    std::vector<std::size_t> unplaced;               // samples whose names carry no well
    std::string note;  // when two samples name the same well: which, and that there is no plate
};

// A 96-well plate when every well lies within A-H and 1-12, else a 384-well
// plate. There is none when no name carries a well, or when two samples name
// the same well (the note names both).
PlateLayout plate_layout(const std::vector<std::string>& names);
