/*
 * Turns a list of DNA values into a fitted cell-cycle model: phase percentages, peak positions and
 * CVs, and the curve behind them. A coarse histogram locates the peaks, a second one laid out
 * around them is fitted, and optional terms are kept where an F-test supports them. The fit works
 * in units of the guessed G1 position; the result is converted to raw DNA units before it is
 * stored. Stages that cannot go on return through without_fit with a status and a reason. The
 * stored bins and later range queries share curve_over, so both read the same raw curve.
 */
#include "dna_model/dna_model.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "dna_model/curve_fit.h"
#include "dna_model/cycle_curve.h"
#include "dna_model/exact_math.h"
#include "dna_model/histogram_layout.h"
#include "dna_model/peak_search.h"
#include "dna_model/start_values.h"
#include "dna_model/term_significance.h"
#include "dna_model/usable_values.h"
#include "dna_model/value_bins.h"

namespace {

// Takes the model by value and changes just the status and reason, so event counts gathered before
// the exit still reach the caller.
DnaModel without_fit(DnaModel model, DnaModelStatus status, std::string reason) {
    model.status = status;
    model.reason = std::move(reason);
    return model;
}

std::string events_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " event" : " events");
}

// The debris term's start from a fit without it: the events beyond the fit
// below the G1 peak's lower flank (3 SDs below its mean), decaying over a
// quarter of the G1 position. Nothing when fewer than 5 events, or 0.2% of
// them, lie there: no debris to fit.
std::optional<std::vector<double>> debris_start_theta(const CurveFit& without,
                                                      std::span<const double> edges,
                                                      std::span<const double> counts,
                                                      double debris_start, double events) {
    // `without` must be a fit with no debris term, as its debris parameters are not read here.
    const CurveShape shape = curve_shape(without.theta, false, debris_start);
    const CurveBins bins = evaluate_curve(shape, false, edges, false);
    const double cut = shape.g1_mean - 3.0 * shape.g1_sd;
    double residual = 0.0;
    // A bin that straddles the cut is left out. Bins where the curve exceeds the counts subtract
    // from the sum.
    for (std::size_t j = 0; j + 1 < edges.size() && edges[j + 1] <= cut; ++j)
        residual += counts[j] - bins.total[j];
    // The threshold is 5 events up to 2500 in range and 0.2% beyond, so 20 for 10000. The negated
    // test also turns away a NaN. Passing it means at least one bin lay below the cut, so the cut
    // is above debris_start and below_cut is positive.
    if (!(residual >= std::max(5.0, 0.002 * events))) return std::nullopt;
    const double decay = 4.0 / shape.g1_mean;
    // The share of the exponential that falls before the cut, which scales the residual up to the
    // term's whole area. With the G1 mean at 1, the cut at 0.85 and the start at 0.4, the share is
    // 1 - e^-1.8 = 0.835, so 100 residual events start the area near 120.
    const double below_cut = 1.0 - exact_exp(-decay * (cut - debris_start));
    std::vector<double> theta = without.theta;
    theta[ln_debris_events] = exact_log(residual / below_cut);
    theta[ln_debris_decay] = exact_log(decay);
    return theta;
}

// The fit of `terms` from `start` replaces `best` when the F-test finds its
// extra parameters significant. Returns the test's p-value (1 when that fit
// failed).
double try_terms(CurveFit& best, std::span<const double> start, const CurveTerms& terms,
                 std::span<const double> edges, std::span<const double> counts, double debris_start,
                 std::size_t& evaluations) {
    // `terms` must contain all of best's terms and at least one more, since the F-test compares
    // nested models and the parameter difference is unsigned. `start` may view best.theta, which
    // is fine as long as best is not assigned before this fit returns.
    const CurveFit other = fit_curve(edges, counts, start, terms, debris_start);
    // Counted before the checks, so a rejected or failed fit still shows in the total.
    evaluations += other.evaluations;
    if (!other.usable) return 1.0;
    const double p =
        f_test_p_value(best.chi_square, other.chi_square,
                       terms.parameters() - best.terms.parameters(), other.degrees_of_freedom);
    if (p < extra_terms_significance) best = other;
    return p;
}

// The curve's components over bins between raw `edges`, evaluated in units
// of the G1 mean as the fit was: raw densities of tiny or huge DNA values
// would overflow.
CurveBins curve_over(const DnaModelCurve& curve, std::span<const double> edges) {
    // Positions and SDs are divided by the G1 mean, the decay rate is multiplied by it, and areas
    // stay as they are. A G1 mean of 50000 with SD 2500 and decay 0.00006 becomes 1, 0.05 and 3.
    // The G1 mean must be positive.
    const double unit = curve.g1_mean;
    CurveShape shape;
    shape.g1_events = curve.g1_events;
    shape.g1_mean = 1.0;
    shape.g1_sd = curve.g1_sd / unit;
    shape.s_events = curve.s_events;
    shape.s_slope = curve.s_slope;
    shape.g2_events = curve.g2_events;
    shape.g2_ratio = curve.g2_mean / unit;
    shape.g2_sd = curve.g2_sd / unit;
    shape.debris_events = curve.debris_events;
    shape.debris_decay = curve.debris_decay * unit;
    shape.debris_start = curve.debris_start / unit;
    std::vector<double> unit_edges(edges.size());
    for (std::size_t k = 0; k < edges.size(); ++k) unit_edges[k] = edges[k] / unit;
    return evaluate_curve(shape, curve.debris_events > 0.0, unit_edges, false);
}

}  // namespace

// The steps depend on each other: the quantiles lay out the coarse histogram, its peaks lay out
// the fitted one, and the guessed G1 position sets the unit of the fit. The model is filled along
// the way, so an early return carries what was known by then.
DnaModel fit_dna_model(std::span<const double> dna, std::span<const std::uint8_t> include) {
    DnaModel model;
    UsableValues usable = usable_values(dna, include);
    model.events = usable.taken;
    model.events_piled_up = usable.piled_up;
    std::vector<double>& values = usable.values;
    const std::size_t n = values.size();
    if (n < dna_model_min_events) {
        std::string reason = events_text(n) + " with a DNA value";
        if (usable.piled_up > 0)
            reason +=
                " besides " + events_text(usable.piled_up) + " piled up at an end of the scale";
        reason += "; the model needs at least " + std::to_string(dna_model_min_events);
        return without_fit(std::move(model), DnaModelStatus::too_few_events, std::move(reason));
    }

    // The central 99% of the values, so that a few outliers cannot pass for spread.
    const double low_quantile = quantile_by_selection(values, 0.005);
    const double high_quantile = quantile_by_selection(values, 0.995);
    const double magnitude = std::fmax(std::fabs(low_quantile), std::fabs(high_quantile));
    // The limit is relative, so it works at any scale: around 50000 the quantiles must differ by
    // more than 0.00005. All zeros fail too, as 0 is not greater than 0.
    if (!(high_quantile - low_quantile > 1e-9 * magnitude)) {
        return without_fit(std::move(model), DnaModelStatus::no_spread,
                           "99% of the DNA values are the same; there is no peak to fit");
    }

    const BinnedValues coarse =
        bin_values(values, peak_search_layout(low_quantile, high_quantile, usable.lowest,
                                              usable.highest, n, usable.whole_numbers));
    const std::optional<PeakGuess> peaks = find_cycle_peaks(coarse);
    if (!peaks) {
        return without_fit(std::move(model), DnaModelStatus::no_peak,
                           "the DNA histogram has no peak at a positive value");
    }

    const BinnedValues histogram =
        bin_values(values, fit_layout(*peaks, low_quantile, n, usable.whole_numbers));
    // Stored before the next check, so that a too-few-events result can still show how many values
    // fell outside the range.
    model.events_below_range = histogram.below;
    model.events_above_range = histogram.above;
    // Counted again because the fitted range can leave out values that passed the first minimum.
    double in_range = 0.0;
    for (double c : histogram.counts) in_range += c;
    if (in_range < static_cast<double>(dna_model_min_events)) {
        return without_fit(std::move(model), DnaModelStatus::too_few_events,
                           events_text(static_cast<std::size_t>(in_range)) +
                               " around the G1 and G2 peaks; the model needs at least " +
                               std::to_string(dna_model_min_events));
    }

    // The fit runs in units of the guessed G1 position, so that every
    // parameter is of order one.
    const double scale = peaks->g1_mean;
    const BinLayout& layout = histogram.layout;
    std::vector<double> edges(layout.bins + 1);
    for (std::size_t k = 0; k <= layout.bins; ++k) edges[k] = layout.edge(k) / scale;
    const double debris_start = edges.front();
    const std::vector<double>& counts = histogram.counts;

    // The plain model first, then each optional part where it earns its place.
    CurveFit fit = fit_curve(edges, counts, start_theta(*peaks, scale, edges, counts), CurveTerms{},
                             debris_start);
    model.evaluations = fit.evaluations;
    if (fit.usable) {
        // The plain fit left the slope and the G2 CV at their start, so its theta is a complete
        // starting point for the larger model.
        try_terms(fit, fit.theta, {.shape = true}, edges, counts, debris_start, model.evaluations);
    }
    // Debris comes second, so its residual is measured against the better of the two earlier fits.
    // Passing on that fit's shape flag keeps the models nested: 6 against 8 parameters, or 8
    // against 10.
    if (fit.usable) {
        const std::optional<std::vector<double>> start =
            debris_start_theta(fit, edges, counts, debris_start, in_range);
        if (start) {
            // Set only when there was enough residual to try the term; otherwise the field keeps
            // its initial value.
            model.debris_p_value =
                try_terms(fit, *start, {.shape = fit.terms.shape, .debris = true}, edges, counts,
                          debris_start, model.evaluations);
        }
    }
    // try_terms replaces the fit only by a usable one, so this is reached when the plain fit
    // itself failed.
    if (!fit.usable) {
        return without_fit(std::move(model), DnaModelStatus::fit_failed,
                           "the fit of the model to the DNA histogram gave no finite answer");
    }
    // A fit that wandered off from a wrong start: its G1 peak is no peak of
    // this histogram.
    const CurveShape found = curve_shape(fit.theta, fit.terms.debris, debris_start);
    // Both limits are in fit units. With edges from 0.5 to 2.6, the G1 SD must stay below 0.525.
    // The negated test rejects NaN as well.
    const double span = edges.back() - edges.front();
    if (!(found.g1_mean > edges.front() && found.g1_mean < edges.back() &&
          found.g1_sd < 0.25 * span)) {
        return without_fit(std::move(model), DnaModelStatus::fit_failed,
                           "the fit found no G1 peak within the DNA histogram");
    }

    // The curve in raw units, and its bins from it as any figure would get them.
    const bool debris = fit.terms.debris;
    const CurveShape fitted = curve_shape(fit.theta, debris, debris_start);
    // The values are matched by position, so their order must follow the fields of DnaModelCurve.
    // Lengths are multiplied by the scale and the decay, a rate per unit of DNA, is divided by it.
    // A debris area of 0 is what tells curve_over to leave the term out.
    model.curve = {fitted.g1_events,
                   fitted.g1_mean * scale,
                   fitted.g1_sd * scale,
                   fitted.s_events,
                   fitted.s_slope,
                   fitted.g2_events,
                   fitted.g2_mean() * scale,
                   fitted.g2_sd * scale,
                   debris ? fitted.debris_events : 0.0,
                   debris ? fitted.debris_decay / scale : 0.0,
                   layout.low};
    model.bin_edges.resize(layout.bins + 1);
    for (std::size_t k = 0; k <= layout.bins; ++k) model.bin_edges[k] = layout.edge(k);
    model.counts = counts;
    CurveBins bins = curve_over(model.curve, model.bin_edges);
    model.g1_bins = std::move(bins.g1);
    model.s_bins = std::move(bins.s);
    model.g2m_bins = std::move(bins.g2m);
    model.debris_bins = std::move(bins.debris);

    // The area after broadening, not s_events, is what the S bins add up to over a wide enough
    // range.
    const double s_area = fitted.s_area();
    // Debris is left out, so the three phases share 100%. Areas of 5000, 3000 and 1500 give 52.6,
    // 31.6 and 15.8.
    const double cycling = fitted.g1_events + s_area + fitted.g2_events;
    model.g1_percent = 100.0 * fitted.g1_events / cycling;
    model.s_percent = 100.0 * s_area / cycling;
    model.g2m_percent = 100.0 * fitted.g2_events / cycling;
    // Summed over the bins because the exponential runs on past the last edge. It is a share of
    // the counted events, so it does not add up to 100 with the phase percentages.
    double debris_in_range = 0.0;
    for (double d : model.debris_bins) debris_in_range += d;
    model.debris_percent = 100.0 * debris_in_range / in_range;
    model.g1_mean = model.curve.g1_mean;
    model.g2_mean = model.curve.g2_mean;
    model.g1_cv = 100.0 * fitted.g1_sd / fitted.g1_mean;
    model.g2_cv = 100.0 * fitted.g2_sd / fitted.g2_mean();
    model.g2_g1_ratio = fitted.g2_ratio;
    model.degrees_of_freedom = fit.degrees_of_freedom;
    model.reduced_chi_square = fit.chi_square / static_cast<double>(fit.degrees_of_freedom);
    model.debris_used = debris;
    // A usable fit that did not converge is still reported as fitted, so callers that care must
    // read this flag.
    model.converged = fit.converged;
    model.status = DnaModelStatus::fitted;
    return model;
}

// Integrates the curve from low to high in raw DNA units, as a single bin. A curve without
// positive means and SDs, reversed limits or a NaN among them give an empty result, and equal
// limits give no events.
DnaModelEvents dna_model_events_between(const DnaModelCurve& curve, double low, double high) {
    if (!(curve.g1_sd > 0.0 && curve.g2_sd > 0.0 && curve.g1_mean > 0.0 && low <= high)) return {};
    const double edges[] = {low, high};
    const CurveBins bins = curve_over(curve, edges);
    DnaModelEvents events{bins.g1[0], bins.s[0], bins.g2m[0], bins.debris[0]};
    // Below its start the debris term has no events.
    if (curve.debris_events > 0.0 && low < curve.debris_start) {
        // Below its start the exponential would keep growing, so the range is clipped there. With
        // the start at 0.4, 0.2 to 0.6 becomes 0.4 to 0.6, and 0.1 to 0.3 collapses to 0.4 to 0.4,
        // which holds nothing.
        const double from[] = {curve.debris_start, std::fmax(high, curve.debris_start)};
        events.debris = curve_over(curve, from).debris[0];
    }
    return events;
}

// The returned strings are literals, so the caller does not free them. A new status needs its own
// case, or it falls through to the empty string.
const char* dna_model_status_code(DnaModelStatus status) {
    switch (status) {
        case DnaModelStatus::fitted: return "fitted";
        case DnaModelStatus::too_few_events: return "too-few-events";
        case DnaModelStatus::no_spread: return "no-spread";
        case DnaModelStatus::no_peak: return "no-peak";
        case DnaModelStatus::fit_failed: return "fit-failed";
    }
    return "";
}
