#include "cluster/core_distances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cluster/distance.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Selection windows around the guessed core distance, narrowest first, as
// relative half-widths; the last window is the proven bound.
constexpr double guess_margins[] = {0.06};
constexpr std::size_t window_count = std::size(guess_margins) + 1;
// The gathering radius around a leaf, relative to the largest guess in it.
// Too small only costs a search of their own for the queries it fails:
// every answer is checked.
constexpr double gather_margin = 1.1;

#if defined(__GNUC__) && !defined(__clang__)
// The vector helpers below are internal and inlined; their calling convention
// never meets other code.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Two lanes of doubles and of the comparison masks, in the compilers' portable
// vector notation: SSE2 on x86, NEON on ARM.
typedef double lanes __attribute__((vector_size(16)));
typedef long long mask_lanes __attribute__((vector_size(16)));
constexpr std::size_t lane_count = 2;

lanes load(const double* p) {
    lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

lanes splat(double x) { return lanes{x, x}; }

// 1 when lo <= x <= hi, else 0, without a branch.
inline std::size_t in_window(double x, double lo, double hi) {
    return static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
}

// Candidates of one leaf, stored by coordinate, padded with NaN to whole lanes
// (NaN lies in no window and below nothing).
struct Candidates {
    std::size_t dims = 0;
    std::size_t count = 0;
    std::size_t capacity = 0;
    std::vector<double> by_coordinate;  // coordinate j of candidate c at [j * capacity + c]

    void add(const double* p) {
        if (count + lane_count > capacity) grow();
        for (std::size_t j = 0; j < dims; ++j) by_coordinate[j * capacity + count] = p[j];
        ++count;
    }
    void grow() {
        std::size_t bigger = std::max<std::size_t>(1024, capacity * 2);
        std::vector<double> moved(dims * bigger);
        for (std::size_t j = 0; j < dims; ++j)
            std::copy_n(by_coordinate.data() + j * capacity, count, moved.data() + j * bigger);
        by_coordinate.swap(moved);
        capacity = bigger;
    }
    std::size_t padded() const { return (count + lane_count - 1) / lane_count * lane_count; }
    void pad() {
        for (std::size_t j = 0; j < dims; ++j)
            std::fill(by_coordinate.data() + j * capacity + count,
                      by_coordinate.data() + j * capacity + padded(), not_a_number);
    }
    const double* coordinate(std::size_t j) const { return by_coordinate.data() + j * capacity; }
};

struct Windows {
    double lo2[window_count];
    double hi2[window_count];
    std::int64_t below[window_count];      // candidates under the window
    std::int64_t not_above[window_count];  // candidates under or in it
    std::size_t in_first = 0;              // candidates in the first window, gathered in the shell
};

// Squared distances from q to every candidate (the same sums, in the same
// coordinate order, as squared_distance()), counting in the same pass where
// they fall against each window.
template <std::size_t D>
void measure_fixed(const Candidates& c, const double* q, double* out, Windows& w,
                   double* shell) {
    lanes qv[D];
    const double* x[D];
    for (std::size_t j = 0; j < D; ++j) {
        qv[j] = splat(q[j]);
        x[j] = c.coordinate(j);
    }
    lanes lo[window_count], hi[window_count];
    mask_lanes below[window_count], not_above[window_count];
    for (std::size_t k = 0; k < window_count; ++k) {
        lo[k] = splat(w.lo2[k]);
        hi[k] = splat(w.hi2[k]);
        below[k] = mask_lanes{0, 0};
        not_above[k] = mask_lanes{0, 0};
    }
    const std::size_t end = c.padded();
    const double first_lo = w.lo2[0], first_hi = w.hi2[0];
    std::size_t in_first = 0;
    for (std::size_t i = 0; i < end; i += lane_count) {
        lanes diff = load(x[0] + i) - qv[0];
        lanes sum = diff * diff;
        for (std::size_t j = 1; j < D; ++j) {
            diff = load(x[j] + i) - qv[j];
            sum += diff * diff;
        }
        std::memcpy(out + i, &sum, sizeof sum);
        for (std::size_t l = 0; l < lane_count; ++l) {
            shell[in_first] = sum[l];
            in_first += in_window(sum[l], first_lo, first_hi);
        }
        for (std::size_t k = 0; k < window_count; ++k) {
            below[k] -= sum < lo[k];
            not_above[k] -= sum <= hi[k];
        }
    }
    for (std::size_t k = 0; k < window_count; ++k) {
        w.below[k] = below[k][0] + below[k][1];
        w.not_above[k] = not_above[k][0] + not_above[k][1];
    }
    w.in_first = in_first;
}

void measure_any(const Candidates& c, const double* q, double* out, Windows& w, double* shell) {
    for (std::size_t i = 0; i < c.count; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < c.dims; ++j) {
            double diff = c.coordinate(j)[i] - q[j];
            sum += diff * diff;
        }
        out[i] = sum;
    }
    for (std::size_t k = 0; k < window_count; ++k) {
        w.below[k] = w.not_above[k] = 0;
        for (std::size_t i = 0; i < c.count; ++i) {
            w.below[k] += out[i] < w.lo2[k];
            w.not_above[k] += out[i] <= w.hi2[k];
        }
    }
    w.in_first = 0;
    for (std::size_t i = 0; i < c.count; ++i) {
        shell[w.in_first] = out[i];
        w.in_first += in_window(out[i], w.lo2[0], w.hi2[0]);
    }
}

void measure(const Candidates& c, const double* q, double* out, Windows& w, double* shell) {
    switch (c.dims) {
        case 1: return measure_fixed<1>(c, q, out, w, shell);
        case 2: return measure_fixed<2>(c, q, out, w, shell);
        case 3: return measure_fixed<3>(c, q, out, w, shell);
        case 4: return measure_fixed<4>(c, q, out, w, shell);
        default: return measure_any(c, q, out, w, shell);
    }
}

// Calls `visit` with every leaf whose lower bound (`node_bound` of the node,
// a squared distance) is at most `radius2`, nearest subtrees first.
template <typename NodeBound, typename Visit>
void walk_leaves_within(const KdTree& tree, double radius2, std::vector<std::size_t>& stack,
                        NodeBound node_bound, Visit visit) {
    stack.assign(1, 0);
    while (!stack.empty()) {
        std::size_t node = stack.back();
        stack.pop_back();
        if (node_bound(node) > radius2) continue;
        const KdNode& n = tree.nodes[node];
        if (n.left >= 0) {
            stack.push_back(static_cast<std::size_t>(n.right));
            stack.push_back(static_cast<std::size_t>(n.left));
        } else {
            visit(n);
        }
    }
}

// Every point whose squared distance to the box of `leaf` is at most `radius2`.
void gather(const KdTree& tree, std::size_t leaf, double radius2, Candidates& out,
            std::vector<std::size_t>& stack) {
    out.count = 0;
    walk_leaves_within(
        tree, radius2, stack, [&](std::size_t node) { return min_squared_distance(tree, node, leaf); },
        [&](const KdNode& n) {
            for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
                if (min_squared_distance(tree, leaf, tree.at(pos)) <= radius2) out.add(tree.at(pos));
            }
        });
    if (out.count + lane_count > out.capacity) out.grow();
    out.pad();
}

// The m-th smallest squared distance from point q to all points, for a query
// that its leaf's shared candidates could not answer: every point within the
// proven bound `radius2` is looked at, or every point when that falls short.
double single_core2(const KdTree& tree, std::uint32_t q, std::size_t m, double radius2,
                    std::vector<double>& dist2, std::vector<std::size_t>& stack) {
    const double* qp = tree.at(q);
    for (;;) {
        dist2.clear();
        walk_leaves_within(
            tree, radius2, stack, [&](std::size_t node) { return min_squared_distance(tree, node, qp); },
            [&](const KdNode& n) {
                for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
                    double d2 = squared_distance(qp, tree.at(pos), tree.dims);
                    if (d2 <= radius2) dist2.push_back(d2);
                }
            });
        if (dist2.size() >= m) break;
        radius2 = infinity;
    }
    std::nth_element(dist2.begin(), dist2.begin() + static_cast<long>(m - 1), dist2.end());
    return dist2[m - 1];
}

// The m-th smallest of the measured squared distances: selected inside the
// narrowest window that holds it, or over all candidates.
double select_core2(std::vector<double>& dist2, std::size_t count, std::size_t m,
                    const Windows& w, std::vector<double>& shell) {
    const auto wanted = static_cast<std::int64_t>(m);
    for (std::size_t k = 0; k < window_count; ++k) {
        if (w.below[k] >= wanted || w.not_above[k] < wanted) continue;
        const double lo2 = w.lo2[k], hi2 = w.hi2[k];
        std::size_t s = w.in_first;  // the first window's shell is gathered while measuring
        if (k > 0) {
            s = 0;
            for (std::size_t i = 0; i < count; ++i) {
                shell[s] = dist2[i];
                s += in_window(dist2[i], lo2, hi2);
            }
        }
        std::size_t rank = m - static_cast<std::size_t>(w.below[k]) - 1;
        std::nth_element(shell.begin(), shell.begin() + static_cast<long>(rank),
                         shell.begin() + static_cast<long>(s));
        return shell[rank];
    }
    std::nth_element(dist2.begin(), dist2.begin() + static_cast<long>(m - 1),
                     dist2.begin() + static_cast<long>(count));
    return dist2[m - 1];
}

}  // namespace

std::vector<double> core_distances(const KdTree& tree, std::size_t m) {
    const std::size_t n = tree.size();
    std::vector<double> core(n, infinity);
    if (n == 0 || m == 0) return core;

    Candidates candidates;
    candidates.dims = tree.dims;
    std::vector<double> dist2, shell, single;
    std::vector<std::size_t> stack;
    std::vector<std::uint32_t> known;  // points near the leaf whose core distance is known
    std::vector<double> guess, lower, upper;
    long previous_leaf = -1;

    for (std::size_t leaf = 0; leaf < tree.nodes.size(); ++leaf) {
        if (!tree.is_leaf(leaf)) continue;
        const KdNode& node = tree.nodes[leaf];

        // A core distance moves by at most the distance moved, so the
        // previous leaf bounds every core distance here; the nearest known
        // point's core distance is a close guess.
        known.clear();
        if (previous_leaf >= 0) {
            const KdNode& prev = tree.nodes[static_cast<std::size_t>(previous_leaf)];
            for (std::uint32_t p = prev.begin; p < prev.end; ++p) known.push_back(p);
        }
        double radius = infinity;
        if (!known.empty()) {
            radius = 0.0;
            for (std::uint32_t q = node.begin; q < node.end; ++q) {
                double bound = infinity, nearest = infinity, near_core = 0.0;
                for (std::uint32_t p : known) {
                    double d = std::sqrt(squared_distance(tree.at(q), tree.at(p), tree.dims));
                    bound = std::min(bound, core[p] + d);
                    if (d < nearest) {
                        nearest = d;
                        near_core = core[p];
                    }
                }
                radius = std::max(radius, std::min(bound, near_core * gather_margin));
            }
        }
        double radius2 = radius * radius;

        // Too few candidates for the whole leaf: gather more.
        for (;;) {
            gather(tree, leaf, radius2, candidates, stack);
            if (candidates.count >= m) break;
            radius2 = radius2 > 0.0 ? radius2 * 2.0 : infinity;
        }
        dist2.resize(candidates.padded());
        shell.resize(candidates.padded());

        for (std::uint32_t q = node.begin; q < node.end; ++q) {
            const double* qp = tree.at(q);
            double lo = 0.0, hi = infinity, nearest = infinity, near_core = 0.0;
            for (std::uint32_t p : known) {
                double d = std::sqrt(squared_distance(qp, tree.at(p), tree.dims));
                hi = std::min(hi, core[p] + d);
                lo = std::max(lo, core[p] - d);
                if (d < nearest) {
                    nearest = d;
                    near_core = core[p];
                }
            }
            // Windows only steer the selection; the answer is exact in any case.
            Windows w;
            for (std::size_t k = 0; k < window_count; ++k) {
                double wlo = lo, whi = hi;
                if (k + 1 < window_count) {
                    wlo = std::max(lo, near_core * (1.0 - guess_margins[k]));
                    whi = std::min(hi, near_core * (1.0 + guess_margins[k]));
                }
                w.lo2[k] = wlo * wlo * (1.0 - 1e-12);
                w.hi2[k] = whi * whi * (1.0 + 1e-12);
            }
            measure(candidates, qp, dist2.data(), w, shell.data());
            double found = select_core2(dist2, candidates.count, m, w, shell);
            if (found > radius2) {
                // A nearer point may lie outside what was gathered for the leaf.
                found = single_core2(tree, q, m, hi * hi * (1.0 + 1e-12), single, stack);
            }
            core[q] = std::sqrt(found);
            known.push_back(q);
        }
        previous_leaf = static_cast<long>(leaf);
    }
    return core;
}
