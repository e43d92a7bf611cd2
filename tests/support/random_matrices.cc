#include "random_matrices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "cluster/cluster.h"

namespace testing_support {

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::tight_blobs: return "tight_blobs";
        case Kind::sparse_blobs: return "sparse_blobs";
        case Kind::uniform_noise: return "uniform_noise";
        case Kind::duplicates: return "duplicates";
        case Kind::integer_grid: return "integer_grid";
    }
    return "?";
}

std::size_t pick(std::mt19937_64& rng, std::size_t lo, std::size_t hi) {
    return lo + static_cast<std::size_t>(rng() % (hi - lo + 1));
}

namespace {

// Uniform and normal draws written out over the engine's raw output, so that
// a seed gives the same matrix with every standard library.
double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return lo + (hi - lo) * uniform01(rng);
}

double normal(std::mt19937_64& rng) {
    const double u1 = 1.0 - uniform01(rng);  // in (0, 1]
    const double u2 = uniform01(rng);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Blob centres and a spread; each row is a centre plus normal noise.
void fill_blobs(std::mt19937_64& rng, ConditionedMatrix& mx, std::size_t blobs, double range,
                double spread) {
    std::vector<double> centres(blobs * mx.cols);
    for (double& c : centres) c = uniform(rng, -range, range);
    for (std::size_t i = 0; i < mx.rows; ++i) {
        const std::size_t b = pick(rng, 0, blobs - 1);
        for (std::size_t j = 0; j < mx.cols; ++j) {
            mx.at(i, j) = centres[b * mx.cols + j] + spread * normal(rng);
        }
    }
}

}  // namespace

RandomCase make_case(std::size_t index) {
    RandomCase c;
    c.seed = first_seed + index;
    std::mt19937_64 rng(c.seed);
    // Most inputs small, every tenth a few hundred rows, a handful of thousands.
    std::size_t n = 0;
    if (index % 53 == 52) {
        n = pick(rng, 1000, 3000);
    } else if (index % 10 == 9) {
        n = pick(rng, 100, 600);
    } else {
        n = pick(rng, 2, 120);
    }
    const std::size_t d = pick(rng, 2, 4);
    // Blobs of all sorts more often than plain noise; the large inputs take
    // each kind in turn.
    const std::size_t roll = pick(rng, 0, 9);
    c.kind = roll < 3   ? Kind::tight_blobs
             : roll < 5 ? Kind::sparse_blobs
             : roll < 6 ? Kind::uniform_noise
             : roll < 8 ? Kind::duplicates
                        : Kind::integer_grid;
    if (n >= 1000) c.kind = static_cast<Kind>((index / 53) % 5);
    ConditionedMatrix& mx = c.matrix;
    mx.rows = n;
    mx.cols = d;
    mx.values.assign(n * d, 0.0);
    switch (c.kind) {
        case Kind::tight_blobs: fill_blobs(rng, mx, pick(rng, 2, 5), 10.0, 0.3); break;
        case Kind::sparse_blobs:
            fill_blobs(rng, mx, pick(rng, 2, 4), 3.0, uniform(rng, 0.4, 1.2));
            for (std::size_t i = 0; i < n; ++i) {
                if (uniform01(rng) < 0.1) {
                    for (std::size_t j = 0; j < d; ++j) mx.at(i, j) = uniform(rng, -8.0, 8.0);
                }
            }
            break;
        case Kind::uniform_noise:
            for (double& v : mx.values) v = uniform(rng, -2.0, 2.0);
            break;
        case Kind::duplicates: {
            ConditionedMatrix pool;
            pool.rows = pick(rng, 1, std::max<std::size_t>(1, n / 4));
            pool.cols = d;
            pool.values.assign(pool.rows * d, 0.0);
            fill_blobs(rng, pool, pick(rng, 1, 3), 5.0, 0.5);
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t p = pick(rng, 0, pool.rows - 1);
                for (std::size_t j = 0; j < d; ++j) mx.at(i, j) = pool.at(p, j);
            }
            break;
        }
        case Kind::integer_grid: {
            // Rounded blobs, or a plain small lattice: equal distances everywhere.
            if (uniform01(rng) < 0.7) {
                fill_blobs(rng, mx, pick(rng, 2, 4), 8.0, uniform(rng, 0.5, 2.0));
                for (double& v : mx.values) v = std::round(v);
            } else {
                const std::size_t range = pick(rng, 1, 6);
                for (double& v : mx.values) v = static_cast<double>(pick(rng, 0, range));
            }
            break;
        }
    }
    // A quarter of the inputs lose some rows to a missing value.
    if (uniform01(rng) < 0.25) {
        c.missing_share = uniform(rng, 0.05, 0.4);
        for (std::size_t i = 0; i < n; ++i) {
            if (uniform01(rng) < c.missing_share) {
                mx.at(i, pick(rng, 0, d - 1)) = std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        bool missing = false;
        for (std::size_t j = 0; j < d; ++j) missing = missing || std::isnan(mx.at(i, j));
        if (!missing) ++c.clusterable;
    }
    // The size the classifier would use, or a small one; kept usable except
    // for a few inputs that check that both refuse it.
    c.m = uniform01(rng) < 0.4 ? min_cluster_size(n, d) : pick(rng, 2, 20);
    if (c.m > c.clusterable && uniform01(rng) < 0.9) {
        c.m = std::max<std::size_t>(c.clusterable, 2);
    }
    return c;
}

std::string describe(const RandomCase& c) {
    std::ostringstream s;
    s << "seed " << c.seed << " (case " << (c.seed - first_seed) << "), kind " << kind_name(c.kind)
      << ", n " << c.matrix.rows << ", d " << c.matrix.cols << ", m " << c.m << ", clusterable "
      << c.clusterable << ", missing share " << c.missing_share;
    if (c.matrix.rows <= 40) {
        s.precision(17);
        s << "\nrows:";
        for (std::size_t i = 0; i < c.matrix.rows; ++i) {
            s << "\n  " << i << ":";
            for (std::size_t j = 0; j < c.matrix.cols; ++j) s << ' ' << c.matrix.at(i, j);
        }
    }
    return s.str();
}

}  // namespace testing_support
