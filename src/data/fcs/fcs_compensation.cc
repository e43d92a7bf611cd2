#include "data/fcs/fcs_compensation.h"

#include <cmath>
#include <limits>
#include <utility>

std::optional<FcsLu> lu_decomposition(std::vector<double> matrix, std::size_t n) {
    FcsLu d;
    d.n = n;
    d.lu = std::move(matrix);
    d.row_of.resize(n);
    std::vector<double>& lu = d.lu;
    double largest = 0.0;
    for (double v : lu) largest = std::fmax(largest, std::fabs(v));
    const double tolerance =
        static_cast<double>(n) * std::numeric_limits<double>::epsilon() * largest;
    for (std::size_t i = 0; i < n; ++i) d.row_of[i] = i;

    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(lu[i * n + k]) > std::fabs(lu[pivot * n + k])) pivot = i;
        }
        if (!(std::fabs(lu[pivot * n + k]) > tolerance)) return std::nullopt;
        if (pivot != k) {
            for (std::size_t j = 0; j < n; ++j) std::swap(lu[k * n + j], lu[pivot * n + j]);
            std::swap(d.row_of[k], d.row_of[pivot]);
        }
        const double diagonal = lu[k * n + k];
        const double* const pivot_row = lu.data() + k * n;
        for (std::size_t i = k + 1; i < n; ++i) {
            double* const row = lu.data() + i * n;
            const double factor = row[k] / diagonal;
            row[k] = factor;
            for (std::size_t j = k + 1; j < n; ++j) row[j] -= factor * pivot_row[j];
        }
    }
    return d;
}

std::vector<double> inverse_column(const FcsLu& d, std::size_t c) {
    const std::size_t n = d.n;
    const std::vector<double>& lu = d.lu;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = d.row_of[i] == c ? 1.0 : 0.0;
        for (std::size_t j = 0; j < i; ++j) sum -= lu[i * n + j] * x[j];
        x[i] = sum;
    }
    for (std::size_t i = n; i-- > 0;) {
        double sum = x[i];
        for (std::size_t j = i + 1; j < n; ++j) sum -= lu[i * n + j] * x[j];
        x[i] = sum / lu[i * n + i];
    }
    return x;
}

namespace {

bool all_finite(const std::vector<double>& values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<double>> inverse_matrix(const std::vector<double>& matrix,
                                                  std::size_t n) {
    const std::optional<FcsLu> d = lu_decomposition(matrix, n);
    if (!d) return std::nullopt;
    std::vector<double> inverse(n * n);
    for (std::size_t c = 0; c < n; ++c) {
        const std::vector<double> column = inverse_column(*d, c);
        if (!all_finite(column)) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) inverse[i * n + c] = column[i];
    }
    return inverse;
}

void compensate_column(const FcsCompensation& compensation, std::size_t j,
                       const std::vector<double*>& observed, std::size_t row, std::size_t count,
                       double* out) {
    const std::size_t n = compensation.params.size();
    const std::vector<double>& column = compensation.inverse_columns[j];
    const double first = column[0];
    const double* first_values = observed[0] + row;
    for (std::size_t i = 0; i < count; ++i) out[i] = first_values[i] * first;
    for (std::size_t k = 1; k < n; ++k) {
        const double coefficient = column[k];
        const double* values = observed[k] + row;
        for (std::size_t i = 0; i < count; ++i) out[i] += values[i] * coefficient;
    }
}

FcsCompensation compensation_for(FcsSpillover spillover,
                                 const std::vector<std::size_t>& compensated,
                                 const std::string& path) {
    const std::size_t n = spillover.params.size();
    auto singular = [&] {
        keyword_failure(spillover.keyword, path,
                        "the spillover matrix is singular (it has no inverse to compensate "
                        "with)" +
                            std::string(uncompensated_hint));
    };
    const std::optional<FcsLu> d = lu_decomposition(std::move(spillover.values), n);
    if (!d) singular();
    FcsCompensation compensation;
    compensation.params = spillover.params;
    compensation.inverse_columns.resize(n);
    for (std::size_t param : compensated) {
        for (std::size_t k = 0; k < n; ++k) {
            if (spillover.params[k] != param || !compensation.inverse_columns[k].empty()) continue;
            compensation.inverse_columns[k] = inverse_column(*d, k);
            if (!all_finite(compensation.inverse_columns[k])) singular();
        }
    }
    return compensation;
}
