// The spillover matrix's inverse: checked by multiplying back, on matrices
// that need row exchanges, of every size that panels have, and at the edge
// of singularity; of a compensation, the columns solved for alone.
#include "data/fcs/fcs_compensation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::uint64_t next_bits(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double uniform(std::uint64_t& state) {
    return static_cast<double>(next_bits(state) >> 11) * 0x1.0p-53;
}

// The largest deviation of matrix * inverse from the identity.
double identity_error(const std::vector<double>& m, const std::vector<double>& inverse,
                      std::size_t n) {
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < n; ++k) sum += m[i * n + k] * inverse[k * n + j];
            worst = std::fmax(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

TEST(FcsCompensationTest, InverseTimesMatrixIsTheIdentity) {
    std::uint64_t state = 3;
    for (std::size_t n = 1; n <= 24; ++n) {
        // Spillover-like (ones on the diagonal, a few tenths elsewhere), and
        // general matrices with no large diagonal at all.
        for (bool spillover_like : {true, false}) {
            std::vector<double> m(n * n);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) {
                    m[i * n + j] = spillover_like ? (i == j ? 1.0 : 0.3 * uniform(state))
                                                  : 2.0 * uniform(state) - 1.0;
                }
            }
            const auto inverse = inverse_matrix(m, n);
            ASSERT_TRUE(inverse.has_value()) << n;
            EXPECT_LT(identity_error(m, *inverse, n), 1e-10) << n << spillover_like;
        }
    }
}

TEST(FcsCompensationTest, OnlyTheColumnsCompensatedAreSolvedForAndAreTheInversesOwn) {
    std::uint64_t state = 5;
    const std::size_t n = 60;
    std::vector<double> m(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) m[i * n + j] = i == j ? 1.0 : 0.2 * uniform(state);
    }
    const auto inverse = inverse_matrix(m, n);
    ASSERT_TRUE(inverse.has_value());
    FcsSpillover spillover;
    spillover.keyword.name = "$SPILLOVER";
    for (std::size_t k = 0; k < n; ++k) spillover.params.push_back(100 + k);  // parameter indices
    spillover.values = m;
    // Parameters 103, 117 and 159 (twice), and one that the matrix does not list.
    const FcsCompensation compensation = compensation_for(spillover, {117, 103, 159, 7, 159}, "f");
    ASSERT_EQ(compensation.inverse_columns.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
        if (k != 3 && k != 17 && k != 59) {
            EXPECT_TRUE(compensation.inverse_columns[k].empty()) << k;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(compensation.inverse_columns[k][i], (*inverse)[i * n + k]) << k << ", " << i;
        }
    }
}

TEST(FcsCompensationTest, RowExchangesAndScale) {
    // A zero where the first pivot would be: only a row exchange finds one.
    const std::vector<double> swap = {0, 1, 2, 0};
    EXPECT_EQ(inverse_matrix(swap, 2), (std::vector<double>{0, 0.5, 1, 0}));
    // Singularity is judged against the matrix's own scale.
    const std::vector<double> tiny = {1e-200, 0, 0, 1e-200};
    ASSERT_TRUE(inverse_matrix(tiny, 2).has_value());
    EXPECT_EQ((*inverse_matrix(tiny, 2))[0], 1e200);
}

TEST(FcsCompensationTest, SingularMatricesHaveNoInverse) {
    const std::vector<std::vector<double>> singular = {
        {0},
        {0, 0, 0, 0},
        {1, 2, 2, 4},
        {1, 1, 1, 1 + 1e-17},
        {1, 0.5, 0.25, 0.5, 0.25, 0.125, 0.1, 0.2, 0.3},  // row 2 is half of row 1
    };
    for (const auto& m : singular) {
        const auto n = static_cast<std::size_t>(std::lround(std::sqrt(m.size())));
        EXPECT_FALSE(inverse_matrix(m, n).has_value()) << m.size();
    }
    const std::vector<double> nearly = {1, 1, 1, 1 + 1e-9};
    EXPECT_TRUE(inverse_matrix(nearly, 2).has_value());
}

}  // namespace
