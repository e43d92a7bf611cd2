// Summaries of one parameter over a set of events: mean, standard deviation
// and the percentiles that the report's DNA statistics need.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The p-th quantile (0 <= p <= 1) of ascending `sorted` values, by linear
// interpolation between order statistics: with h = (n - 1) p, the value at
// floor(h) plus (h - floor(h)) times the step to the next one. This is the
// common default of statistics packages (type 7 of Hyndman and Fan): the
// median of an even count is the mean of the middle two, p = 0 and p = 1 give
// the smallest and largest value. `sorted` must not be empty.
double quantile_of_sorted(std::span<const double> sorted, double p);

// The lower and upper quantiles of the robust CV: the share of a normal
// distribution below mean - SD and below mean + SD.
inline constexpr double robust_cv_low_quantile = 0.1587;
inline constexpr double robust_cv_high_quantile = 0.8413;

struct ValueSummary {
    std::size_t count = 0;
    double mean = 0.0;
    double sd = 0.0;  // sample standard deviation (divisor n - 1); 0 for one value
    double median = 0.0;
    double low = 0.0;   // quantile robust_cv_low_quantile
    double high = 0.0;  // quantile robust_cv_high_quantile
};

// Summarises `values` (finite numbers; their order is changed). The mean is
// summed in the given order; the quantiles come from partial selection, so the
// result does not depend on how the values were ordered. An empty list gives
// count 0 and zeros.
ValueSummary summarise_values(std::vector<double>& values);

// The coefficient of variation in percent, SD over mean; absent for fewer
// than two values or a mean that is not positive.
std::optional<double> cv_percent(const ValueSummary& summary);

// The robust CV in percent: half the distance between the 15.87th and
// 84.13th percentiles over the median (for a normal distribution, the CV);
// absent for fewer than two values or a median that is not positive.
std::optional<double> robust_cv_percent(const ValueSummary& summary);

// Places the order statistics of the ascending `ranks` (0-based, below
// values.size()) where sorting would put them, with partial selection only.
void select_ranks(std::span<double> values, std::span<const std::size_t> ranks);
