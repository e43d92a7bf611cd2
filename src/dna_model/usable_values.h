// The DNA values that the model is fitted to, and their quantiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct UsableValues {
    // Usable, selected, without the pile-ups; in input order.
    std::vector<double> values;
    std::size_t taken = 0;       // usable and selected
    std::size_t piled_up = 0;    // left out at the lowest or highest value
    bool whole_numbers = false;  // every value a whole number (integer channels)
    double lowest = 0.0;         // the least and the largest of `values`
    double highest = 0.0;
};

// A share of the taken values at exactly the lowest or exactly the highest
// value from which they count as a pile-up at an end of the scale (a
// detector's maximum, a clamp at zero) and are left out.
inline constexpr double pile_up_share = 0.002;

// Values beyond this magnitude are no DNA content (and would overflow the
// histogram's arithmetic): they are skipped like missing ones.
inline constexpr double largest_usable_value = 1e300;

// The values of `dna` within largest_usable_value of 0 whose `include` entry
// is not 0 (all of them when `include` is empty; otherwise it has one entry
// per value), without a pile-up at either end.
UsableValues usable_values(std::span<const double> dna, std::span<const std::uint8_t> include);

// The p-th quantile (0 <= p <= 1) of `values` (not empty), interpolated
// between order statistics as statistics packages do by default (type 7 of
// Hyndman and Fan). Found by partial selection: reorders `values`, and the
// answer does not depend on their order.
double quantile_by_selection(std::vector<double>& values, double p);
