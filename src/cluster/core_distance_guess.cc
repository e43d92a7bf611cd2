#include "cluster/core_distance_guess.h"

#include <cmath>
#include <utility>

double planar_guess(const KdTree& tree, const double* q, const std::uint32_t* known,
                    std::size_t count, const std::vector<double>& core, double fallback) {
    const std::size_t d = tree.dims;
    const std::size_t k = d + 1;
    constexpr std::size_t max_terms = 8;
    if (k > max_terms || count < 2 * k) return fallback;
    // Normal equations of core ~ a + b . (x - q); a is the guess.
    double a[max_terms][max_terms + 1] = {};
    double row[max_terms];
    for (std::size_t i = 0; i < count; ++i) {
        const double* x = tree.at(known[i]);
        row[0] = 1.0;
        for (std::size_t j = 0; j < d; ++j) row[j + 1] = x[j] - q[j];
        for (std::size_t r = 0; r < k; ++r) {
            for (std::size_t c = 0; c < k; ++c) a[r][c] += row[r] * row[c];
            a[r][k] += row[r] * core[known[i]];
        }
    }
    for (std::size_t col = 0; col < k; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < k; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (!(std::fabs(a[pivot][col]) > 1e-12 * std::fabs(a[0][0]))) return fallback;
        if (pivot != col)
            for (std::size_t c = 0; c <= k; ++c) std::swap(a[pivot][c], a[col][c]);
        for (std::size_t r = 0; r < k; ++r) {
            if (r == col) continue;
            double f = a[r][col] / a[col][col];
            for (std::size_t c = col; c <= k; ++c) a[r][c] -= f * a[col][c];
        }
    }
    double guess = a[0][k] / a[0][0];
    return std::isfinite(guess) && guess > 0.0 ? guess : fallback;
}
