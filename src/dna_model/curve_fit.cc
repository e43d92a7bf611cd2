/*
 * Fits a cycle curve to histogram counts by weighted least squares. fit_curve picks the parameters
 * to vary, then runs Levenberg-Marquardt in rounds. Weights stay fixed within a round and are
 * rebuilt from the fitted curve after it, until the curve stops moving or fit_rounds is reached.
 * One WeightedResiduals object serves all rounds, so its full parameter vector, weights and
 * evaluation count carry over from one round to the next.
 */
#include "dna_model/curve_fit.h"

#include <algorithm>
#include <cmath>

#include "dna_model/cycle_curve.h"
#include "dna_model/eigen_fixed_order.h"

namespace {

// The residuals (counts - model) * weight of one round and their Jacobian
// by the varied parameters, in the form Eigen's solver asks for.
struct WeightedResiduals : Eigen::DenseFunctor<double> {
    std::span<const double> edges;
    std::span<const double> counts;
    std::vector<double> weights;
    std::vector<double> theta;        // every parameter; the varied ones overwritten
    std::vector<std::size_t> varied;  // their places in theta
    bool debris = false;
    double debris_start = 0.0;
    // Adds up over all rounds and counts residual and Jacobian calls alike; direct calls to
    // curve_at are not counted.
    std::size_t evaluations = 0;

    WeightedResiduals(std::vector<std::size_t> varied_list, std::span<const double> edge_list,
                      std::span<const double> count_list, std::span<const double> start,
                      bool with_debris, double start_of_debris)
        : Eigen::DenseFunctor<double>(static_cast<int>(varied_list.size()),
                                      static_cast<int>(count_list.size())),
          edges(edge_list),
          counts(count_list),
          theta(start.begin(), start.end()),
          varied(std::move(varied_list)),
          debris(with_debris),
          debris_start(start_of_debris) {}

    // Leaves x written into theta, so theta holds the point evaluated last, which during a solve
    // may be a rejected trial step.
    CurveBins curve_at(const InputType& x, bool derivatives) {
        for (std::size_t k = 0; k < varied.size(); ++k)
            theta[varied[k]] = x[static_cast<Eigen::Index>(k)];
        return evaluate_curve(curve_shape(theta, debris, debris_start), debris, edges, derivatives);
    }

    int operator()(const InputType& x, ValueType& f) {
        ++evaluations;
        const CurveBins bins = curve_at(x, false);
        bool finite = true;
        for (std::size_t j = 0; j < counts.size(); ++j) {
            const double r = (counts[j] - bins.total[j]) * weights[j];
            f[static_cast<Eigen::Index>(j)] = r;
            finite = finite && std::isfinite(r);
        }
        // A step into numbers that overflow is refused as a step that makes
        // the fit far worse, so that the solver shortens it.
        if (!finite) f.setConstant(1e100);
        return 0;
    }

    int df(const InputType& x, JacobianType& jacobian) {
        ++evaluations;
        const CurveBins bins = curve_at(x, true);
        for (std::size_t j = 0; j < counts.size(); ++j) {
            for (std::size_t k = 0; k < varied.size(); ++k) {
                // The sign is negative because the model is subtracted in the residual.
                // bins.jacobian has a row of curve_parameters entries per bin, fixed parameters
                // included, so varied[k] picks the column.
                const double d = -weights[j] * bins.jacobian[j * curve_parameters + varied[k]];
                // A negative return makes the solver stop, with a status that stopped_on_tolerance
                // does not accept.
                if (!std::isfinite(d)) return -1;
                jacobian(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)) = d;
            }
        }
        return 0;
    }
};

// Running out of evaluations falls to the default, so it does not count as convergence.
bool stopped_on_tolerance(Eigen::LevenbergMarquardtSpace::Status status) {
    using namespace Eigen::LevenbergMarquardtSpace;
    switch (status) {
        case RelativeReductionTooSmall:
        case RelativeErrorTooSmall:
        case RelativeErrorAndReductionTooSmall:
        case CosinusTooSmall:
        case FtolTooSmall:
        case XtolTooSmall:
        case GtolTooSmall: return true;
        default: return false;
    }
}

// Takes the variance of a bin as its expected count: 100 events give weight 0.1. The floor of 1
// gives empty bins weight 1 instead of a division by zero.
std::vector<double> weights_from(std::span<const double> expected) {
    std::vector<double> w(expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j)
        w[j] = 1.0 / std::sqrt(std::max(expected[j], 1.0));
    return w;
}

std::vector<std::size_t> varied_parameters(const CurveTerms& terms) {
    // This order sets the places in x and the Jacobian columns. Parameters left out keep their
    // start values.
    std::vector<std::size_t> varied = {ln_g1_events, ln_g1_mean,   ln_g1_sd,
                                       ln_s_events,  ln_g2_events, g2_ratio_theta};
    if (terms.shape) varied.insert(varied.end(), {s_slope_theta, g2_cv_theta});
    if (terms.debris) varied.insert(varied.end(), {ln_debris_events, ln_debris_decay});
    return varied;
}

}  // namespace

// Uses the same floor as weights_from: count 110 against 100 expected adds 1.
double pearson_chi_square(std::span<const double> counts, std::span<const double> expected) {
    double sum = 0.0;
    for (std::size_t j = 0; j < counts.size(); ++j) {
        const double d = counts[j] - expected[j];
        sum += d * d / std::max(expected[j], 1.0);
    }
    return sum;
}

CurveFit fit_curve(std::span<const double> edges, std::span<const double> counts,
                   std::span<const double> start, const CurveTerms& terms, double debris_start) {
    CurveFit fit;
    fit.terms = terms;
    const std::vector<std::size_t> varied = varied_parameters(terms);
    const std::size_t p = varied.size();
    // At least one degree of freedom must remain, or the unsigned subtraction below could wrap.
    // The early return carries only the terms.
    if (counts.size() <= p || start.size() != curve_parameters) return fit;
    WeightedResiduals residuals(varied, edges, counts, start, terms.debris, debris_start);
    // No fitted curve exists yet, so the first round takes its weights from the counts.
    residuals.weights = weights_from(counts);
    Eigen::VectorXd x(static_cast<Eigen::Index>(p));
    for (std::size_t k = 0; k < p; ++k) x[static_cast<Eigen::Index>(k)] = start[varied[k]];

    std::vector<double> expected;
    bool settled = false;
    bool tolerance = false;
    for (std::size_t round = 0; round < fit_rounds && !settled; ++round) {
        Eigen::LevenbergMarquardt<WeightedResiduals> solver(residuals);
        solver.setMaxfev(static_cast<Eigen::Index>(fit_round_evaluations));
        solver.setXtol(1e-10);
        solver.setFtol(1e-10);
        const Eigen::LevenbergMarquardtSpace::Status status = solver.minimize(x);
        tolerance = stopped_on_tolerance(status);
        // Puts the accepted x back into theta, which is later copied into the result.
        const CurveBins bins = residuals.curve_at(x, false);
        if (round > 0) {
            double change = 0.0;
            for (std::size_t j = 0; j < counts.size(); ++j) {
                change = std::max(change, std::fabs(bins.total[j] - expected[j]) /
                                              std::sqrt(std::max(expected[j], 1.0)));
            }
            // The largest bin change is measured in standard deviations: 400 moving to 400.01
            // gives 0.01 / 20 = 0.0005, which settles. The first round has nothing to compare
            // with, so settling takes at least two.
            settled = change < 1e-3;
        }
        expected = bins.total;
        residuals.weights = weights_from(expected);
    }
    fit.evaluations = residuals.evaluations;
    fit.theta = residuals.theta;
    fit.chi_square = pearson_chi_square(counts, expected);
    fit.degrees_of_freedom = counts.size() - p;
    fit.usable =
        std::isfinite(fit.chi_square) &&
        std::all_of(fit.theta.begin(), fit.theta.end(), [](double t) { return std::isfinite(t); });
    // A usable fit may still be unconverged; tolerance reflects the last round only.
    fit.converged = fit.usable && settled && tolerance;
    return fit;
}
