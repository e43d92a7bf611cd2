#include "cluster/core_distances.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cluster/distance.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Relative width of the first selection window around the guessed core distance.
constexpr double guess_margin = 0.03;

// Candidates of one leaf, stored by coordinate for a vectorisable distance loop.
struct Candidates {
    std::size_t dims = 0;
    std::size_t count = 0;
    std::size_t capacity = 0;
    std::vector<double> by_coordinate;  // coordinate j of candidate c at [j * capacity + c]

    void clear() { count = 0; }
    void add(const double* p) {
        if (count == capacity) grow();
        for (std::size_t j = 0; j < dims; ++j) by_coordinate[j * capacity + count] = p[j];
        ++count;
    }
    void grow() {
        std::size_t bigger = std::max<std::size_t>(1024, capacity * 2);
        std::vector<double> moved(dims * bigger);
        for (std::size_t j = 0; j < dims; ++j)
            std::copy_n(&by_coordinate[j * capacity], count, &moved[j * bigger]);
        by_coordinate.swap(moved);
        capacity = bigger;
    }
    const double* coordinate(std::size_t j) const { return &by_coordinate[j * capacity]; }
};

template <std::size_t D>
void squared_distances_fixed(const Candidates& c, const double* q, double* out) {
    const double* x[D];
    for (std::size_t j = 0; j < D; ++j) x[j] = c.coordinate(j);
    for (std::size_t k = 0; k < c.count; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < D; ++j) {
            double diff = x[j][k] - q[j];
            sum += diff * diff;
        }
        out[k] = sum;
    }
}

// Same sums, in the same coordinate order, as squared_distance().
void squared_distances(const Candidates& c, const double* q, double* out) {
    switch (c.dims) {
        case 1: return squared_distances_fixed<1>(c, q, out);
        case 2: return squared_distances_fixed<2>(c, q, out);
        case 3: return squared_distances_fixed<3>(c, q, out);
        case 4: return squared_distances_fixed<4>(c, q, out);
        default: break;
    }
    std::fill_n(out, c.count, 0.0);
    for (std::size_t j = 0; j < c.dims; ++j) {
        const double* x = c.coordinate(j);
        for (std::size_t k = 0; k < c.count; ++k) {
            double diff = x[k] - q[j];
            out[k] += diff * diff;
        }
    }
}

// Every point whose squared distance to the box of `leaf` is at most `radius2`.
void gather(const KdTree& tree, std::size_t leaf, double radius2, Candidates& out,
            std::vector<std::size_t>& stack) {
    out.clear();
    stack.assign(1, 0);
    while (!stack.empty()) {
        std::size_t node = stack.back();
        stack.pop_back();
        if (min_squared_distance(tree, node, leaf) > radius2) continue;
        const KdNode& n = tree.nodes[node];
        if (n.left >= 0) {
            stack.push_back(static_cast<std::size_t>(n.right));
            stack.push_back(static_cast<std::size_t>(n.left));
            continue;
        }
        for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
            if (min_squared_distance(tree, leaf, tree.at(pos)) <= radius2) out.add(tree.at(pos));
        }
    }
}

// The m-th smallest of `dist2` when it lies in [lo2, hi2], found by counting
// what lies below the window and selecting within it; -1 when it lies outside.
double select_in_window(const double* dist2, std::size_t count, std::size_t m, double lo2,
                        double hi2, std::vector<double>& shell) {
    std::size_t below = 0, inside = 0;
    for (std::size_t k = 0; k < count; ++k) {
        below += dist2[k] < lo2;
        inside += (dist2[k] >= lo2) & (dist2[k] <= hi2);
    }
    if (below >= m || m - below > inside) return -1.0;
    std::size_t s = 0;
    for (std::size_t k = 0; k < count; ++k) {
        shell[s] = dist2[k];
        s += (dist2[k] >= lo2) & (dist2[k] <= hi2);
    }
    std::size_t rank = m - below - 1;
    std::nth_element(shell.begin(), shell.begin() + static_cast<long>(rank),
                     shell.begin() + static_cast<long>(s));
    return shell[rank];
}

}  // namespace

std::vector<double> core_distances(const KdTree& tree, std::size_t m) {
    const std::size_t n = tree.size();
    std::vector<double> core(n, infinity);
    if (n == 0 || m == 0) return core;

    Candidates candidates;
    candidates.dims = tree.dims;
    std::vector<double> dist2, shell;
    std::vector<std::size_t> stack;
    // Points whose core distance is known and that lie near the current leaf.
    std::vector<std::uint32_t> known;
    long previous_leaf = -1;

    for (std::size_t leaf = 0; leaf < tree.nodes.size(); ++leaf) {
        if (!tree.is_leaf(leaf)) continue;
        const KdNode& node = tree.nodes[leaf];

        // The previous leaf bounds every core distance here: a core distance
        // grows by at most the distance moved.
        double radius = infinity;
        if (previous_leaf >= 0) {
            const KdNode& prev = tree.nodes[static_cast<std::size_t>(previous_leaf)];
            for (std::uint32_t p = prev.begin; p < prev.end; ++p) {
                radius = std::min(radius, core[p] + std::sqrt(max_squared_distance(tree, leaf, tree.at(p))));
            }
        }
        double radius2 = radius * radius * (1.0 + 1e-12);

        for (;;) {
            gather(tree, leaf, radius2, candidates, stack);
            if (candidates.count < m) {
                radius2 = std::isinf(radius2) ? radius2 : radius2 * 4.0;
                continue;
            }
            dist2.resize(candidates.count);
            shell.resize(candidates.count);

            known.clear();
            if (previous_leaf >= 0) {
                const KdNode& prev = tree.nodes[static_cast<std::size_t>(previous_leaf)];
                for (std::uint32_t p = prev.begin; p < prev.end; ++p) known.push_back(p);
            }
            bool enough = true;
            for (std::uint32_t q = node.begin; q < node.end; ++q) {
                const double* qp = tree.at(q);
                // Bounds from every known core distance nearby, and a guess from
                // the nearest of them: neighbouring core distances differ little.
                double lo = 0.0, hi = infinity, nearest = infinity, guess = 0.0;
                for (std::uint32_t p : known) {
                    double d = std::sqrt(squared_distance(qp, tree.at(p), tree.dims));
                    hi = std::min(hi, core[p] + d);
                    lo = std::max(lo, core[p] - d);
                    if (d < nearest) {
                        nearest = d;
                        guess = core[p];
                    }
                }
                squared_distances(candidates, qp, dist2.data());
                double found = -1.0;
                const double windows[2][2] = {
                    {std::max(lo, guess * (1.0 - guess_margin)), std::min(hi, guess * (1.0 + guess_margin))},
                    {lo, hi}};
                for (const auto& window : windows) {
                    if (!(window[0] <= window[1])) continue;
                    double lo2 = window[0] * window[0] * (1.0 - 1e-12);
                    double hi2 = std::min(window[1] * window[1] * (1.0 + 1e-12), radius2);
                    found = select_in_window(dist2.data(), candidates.count, m, lo2, hi2, shell);
                    if (found >= 0.0) break;
                }
                if (found < 0.0) {
                    std::nth_element(dist2.begin(), dist2.begin() + static_cast<long>(m - 1),
                                     dist2.begin() + static_cast<long>(candidates.count));
                    found = dist2[m - 1];
                }
                if (found > radius2) {
                    enough = false;  // a nearer point may lie outside what was gathered
                    break;
                }
                core[q] = std::sqrt(found);
                known.push_back(q);
            }
            if (enough) break;
            radius2 = radius2 * 4.0;
        }
        previous_leaf = static_cast<long>(leaf);
    }
    return core;
}
