// Seeded random matrices for the clustering's tests: tight and loose blobs,
// noise, duplicates, integer grids full of ties, and rows with a missing
// value. A case index gives the same matrix on every platform and standard
// library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "conditioned_matrix.h"

namespace testing_support {

inline constexpr std::uint64_t first_seed = 0x5eed'0000;
// The cases the property tests run: make_case(0) .. make_case(case_count - 1).
inline constexpr std::size_t case_count = 320;

enum class Kind { tight_blobs, sparse_blobs, uniform_noise, duplicates, integer_grid };

const char* kind_name(Kind k);

struct RandomCase {
    std::uint64_t seed = 0;
    Kind kind = Kind::tight_blobs;
    std::size_t m = 0;
    std::size_t clusterable = 0;
    double missing_share = 0.0;  // chance of a row getting a NaN
    ConditionedMatrix matrix;
};

// A whole number in [lo, hi], from the engine's raw output.
std::size_t pick(std::mt19937_64& rng, std::size_t lo, std::size_t hi);

// The case of this index: its seed is first_seed + index. Most are small,
// every tenth a few hundred rows, a handful some thousands; the minimum
// cluster size is the classifier's or a small one, and a few cases give one
// that the clustering must refuse.
RandomCase make_case(std::size_t index);

// The case's seed, kind and sizes, and for a small one its rows, for a
// failure message.
std::string describe(const RandomCase& c);

}  // namespace testing_support
