// A plate map: one value per well of a 96- or 384-well plate as a grid of
// coloured wells, with its colour scale, as an SVG figure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/well_position.h"
#include "report/population_style.h"

// One sample on the map.
struct MapWell {
    WellPosition well;
    std::optional<double> value;  // percent; absent for a sample that failed
    std::string title;            // markup: what a pointer over the well shows
    std::string link;             // markup: the href of the sample's page, or empty
};

// The colour of `fraction` (0 to 1, clamped) on a perceptually even scale
// from dark violet through teal to yellow that stays readable for every
// common form of colour blindness and in grey.
Rgb scale_colour(double fraction);

// The top of a map's scale: the largest value rounded up to 1, 2, 2.5 or 5
// times a power of ten (at least 1), so that the legend reads evenly.
double scale_top(double largest);

// A value as a well shows it: with one decimal below 10 (2.1, 2.8, as small
// fractions such as M's are compared), whole from 10 on (45, 100), the most
// that a well of a 96-well map has room for.
std::string well_text(double percent);

// The map of `rows` by `columns` wells: each sample's well filled with the
// colour of its value from 0 to scale_top of the largest value, its value
// written inside (well_text) on a 96-well plate; a failed sample's well crossed
// out; wells without a sample left open. `title` is markup.
std::string plate_map_svg(std::size_t rows, std::size_t columns, const std::vector<MapWell>& wells,
                          std::string_view title);
