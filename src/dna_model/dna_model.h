// The DNA-content model: a cell-cycle model fitted to the histogram of the
// DNA values of one sample, independently of the clusters. It gives the G1,
// S and G2M fractions, the G1 and G2 peaks and the fit's quality, and what a
// figure needs to draw the fitted curve over a histogram. docs/dna-model.md
// describes the model, the fit and their choices.
//
// The result depends on the values only, not on their order, and comes out
// the same, bit for bit, on every platform: the unit runs on one thread,
// Eigen's reductions in their scalar order (dna_model/eigen_fixed_order.h),
// and its exponentials and normal integrals are its own (exact_math.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Why no model could be fitted, or that one was.
enum class DnaModelStatus {
    fitted,          // the model was fitted (see `converged` for how well)
    too_few_events,  // fewer than dna_model_min_events usable values
    no_spread,       // the values (nearly) all the same: nothing to fit a peak to
    no_peak,         // the histogram has no peak at a positive DNA content
    fit_failed,      // the solver gave no usable answer
};

// Fewer usable values than this give no fit.
inline constexpr std::size_t dna_model_min_events = 100;

// The fitted curve itself, in the raw units of the values, so that a figure
// can evaluate it over bins of its own (dna_model_events_between).
struct DnaModelCurve {
    double g1_events = 0.0;  // the G1 Gaussian's area, in events
    double g1_mean = 0.0;
    double g1_sd = 0.0;
    double s_events = 0.0;   // the S component's area before broadening
    double s_slope = 0.0;    // -1..1: the S level at G2 over that at G1 is (1 + s) / (1 - s)
    double g2_events = 0.0;  // the G2M Gaussian's area
    double g2_mean = 0.0;
    double g2_sd = 0.0;
    double debris_events = 0.0;  // the debris term's area above debris_start (0: not used)
    double debris_decay = 0.0;   // its rate: e^(-decay (x - debris_start))
    double debris_start = 0.0;
};

// Expected events of each component between two DNA values.
struct DnaModelEvents {
    double g1 = 0.0;
    double s = 0.0;
    double g2m = 0.0;
    double debris = 0.0;
    double total() const { return g1 + s + g2m + debris; }
};

struct DnaModel {
    DnaModelStatus status = DnaModelStatus::too_few_events;
    // Plain words for a status other than fitted, naming what was found
    // ("3 events with a DNA value; the model needs at least 100"); empty when fitted.
    std::string reason;

    // The values taken: finite (within 1e300 of 0), and selected by the mask
    // when one was given.
    std::size_t events = 0;
    // Of those, left out as a pile-up at the lowest or the highest value
    // (at least 0.2% of the events at exactly one end of the scale, such as
    // a detector's maximum), and outside the histogram's range.
    std::size_t events_piled_up = 0;
    std::size_t events_below_range = 0;
    std::size_t events_above_range = 0;

    // The phases' shares of the cycling cells (G1 + S + G2M = 100), percent.
    double g1_percent = 0.0;
    double s_percent = 0.0;
    double g2m_percent = 0.0;
    // The debris term's share of the events in the histogram's range, percent.
    double debris_percent = 0.0;

    double g1_mean = 0.0;  // raw units
    double g2_mean = 0.0;
    double g1_cv = 0.0;  // percent: SD over mean
    double g2_cv = 0.0;
    double g2_g1_ratio = 0.0;

    // Pearson's chi-square of the final fit over its degrees of freedom
    // (bins minus fitted parameters).
    double reduced_chi_square = 0.0;
    std::size_t degrees_of_freedom = 0;
    bool debris_used = false;
    // The significance of the debris term (F-test, two extra parameters);
    // 1 when the fit with debris was not tried or not better.
    double debris_p_value = 1.0;
    // The solver stopped on a tolerance, not on its evaluation cap, and the
    // weights settled.
    bool converged = false;
    std::size_t evaluations = 0;  // model evaluations, all fits together

    // The histogram the model was fitted to: bin k runs from bin_edges[k] to
    // bin_edges[k + 1] (equal widths; raw units) and holds counts[k] events.
    std::vector<double> bin_edges;
    std::vector<double> counts;
    // The fitted model's expected events per bin, by component.
    std::vector<double> g1_bins;
    std::vector<double> s_bins;
    std::vector<double> g2m_bins;
    std::vector<double> debris_bins;

    DnaModelCurve curve;
};

// Fits the model to `dna` (raw DNA-content values, one per event; NaN,
// infinite values and those beyond 1e300 are skipped). When `include` is not empty it holds one
// entry per value and only values whose entry is not 0 are taken. Never
// throws for any values; `status` and `reason` say when no fit was made.
DnaModel fit_dna_model(std::span<const double> dna, std::span<const std::uint8_t> include = {});

// The expected events of each component of `curve` between `low` and `high`
// (raw units, low <= high): for drawing the model over any histogram.
DnaModelEvents dna_model_events_between(const DnaModelCurve& curve, double low, double high);

// A short code of each status for tables: "fitted", "too-few-events",
// "no-spread", "no-peak", "fit-failed".
const char* dna_model_status_code(DnaModelStatus status);
