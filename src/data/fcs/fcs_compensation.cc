#include "data/fcs/fcs_compensation.h"

#include <cmath>
#include <limits>

std::optional<std::vector<double>> inverse_matrix(const std::vector<double>& matrix,
                                                  std::size_t n) {
    std::vector<double> lu = matrix;
    std::vector<std::size_t> row_of(n);  // original row now at each position
    double largest = 0.0;
    for (double v : lu) largest = std::fmax(largest, std::fabs(v));
    const double tolerance =
        static_cast<double>(n) * std::numeric_limits<double>::epsilon() * largest;
    for (std::size_t i = 0; i < n; ++i) row_of[i] = i;

    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(lu[i * n + k]) > std::fabs(lu[pivot * n + k])) pivot = i;
        }
        if (!(std::fabs(lu[pivot * n + k]) > tolerance)) return std::nullopt;
        if (pivot != k) {
            for (std::size_t j = 0; j < n; ++j) std::swap(lu[k * n + j], lu[pivot * n + j]);
            std::swap(row_of[k], row_of[pivot]);
        }
        const double diagonal = lu[k * n + k];
        for (std::size_t i = k + 1; i < n; ++i) {
            const double factor = lu[i * n + k] / diagonal;
            lu[i * n + k] = factor;
            for (std::size_t j = k + 1; j < n; ++j) lu[i * n + j] -= factor * lu[k * n + j];
        }
    }

    // Column c of the inverse solves L U x = P e_c.
    std::vector<double> inverse(n * n);
    std::vector<double> x(n);
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            double sum = row_of[i] == c ? 1.0 : 0.0;
            for (std::size_t j = 0; j < i; ++j) sum -= lu[i * n + j] * x[j];
            x[i] = sum;
        }
        for (std::size_t i = n; i-- > 0;) {
            double sum = x[i];
            for (std::size_t j = i + 1; j < n; ++j) sum -= lu[i * n + j] * x[j];
            x[i] = sum / lu[i * n + i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(x[i])) return std::nullopt;
            inverse[i * n + c] = x[i];
        }
    }
    return inverse;
}

void compensate_column(const FcsCompensation& compensation, std::size_t j,
                       const std::vector<double*>& observed, std::size_t row, std::size_t count,
                       double* out) {
    const std::size_t n = compensation.params.size();
    const double first = compensation.inverse[j];
    const double* first_values = observed[0] + row;
    for (std::size_t i = 0; i < count; ++i) out[i] = first_values[i] * first;
    for (std::size_t k = 1; k < n; ++k) {
        const double coefficient = compensation.inverse[k * n + j];
        const double* values = observed[k] + row;
        for (std::size_t i = 0; i < count; ++i) out[i] += values[i] * coefficient;
    }
}

FcsCompensation compensation_for(const FcsSpillover& spillover, const std::string& path) {
    const std::size_t n = spillover.params.size();
    std::optional<std::vector<double>> inverse = inverse_matrix(spillover.values, n);
    if (!inverse) {
        keyword_failure(spillover.keyword, path,
                        "the spillover matrix is singular (it has no inverse to compensate "
                        "with)" +
                            std::string(uncompensated_hint));
    }
    FcsCompensation compensation;
    compensation.params = spillover.params;
    compensation.inverse = std::move(*inverse);
    return compensation;
}
