#include "cluster/core_distances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cluster/candidate_distances.h"
#include "cluster/candidate_rings.h"
#include "cluster/core_distance_guess.h"
#include "cluster/distance.h"
#include "cluster/leaves_within.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Selection windows around the guessed core distance: a narrow one that
// usually holds the answer and a wider one for when it does not, beyond them
// the proven bound. Their relative half-widths follow the typical error of
// the guesses so far, this many times over.
constexpr double narrow_errors = 1.5;
constexpr double wide_errors = 5.0;
constexpr double first_typical_error = 0.03;
// The gathering radius around a leaf, relative to the largest guess in it.
// Too small only costs a search of their own for the queries it fails:
// every answer is checked.
constexpr double gather_margin = 1.25;
// Relative slack on bounds derived through the triangle inequality, far
// above the rounding of the few operations that they rest on.
constexpr double triangle_slack = 1e-9;
// Queries are answered in groups: the largest subtrees of at most this many
// points, which share one candidate set.
constexpr std::size_t group_size = 64;
// Bounds and guesses come from this many of the most recently answered points.
constexpr std::size_t recent_known = 16;

// Measured squared distances of one query and the selection buffers.
struct QueryScratch {
    std::vector<double> dist2;
    std::vector<double> shell;
    std::vector<std::int64_t> shell_weight;  // when the points are weighted
    std::vector<double> single_dist2;        // for single_core2()
    std::vector<std::int64_t> single_weight;
    std::vector<std::size_t> stack;

    void resize(std::size_t count, bool weighted) {
        dist2.resize(count);
        shell.resize(count);
        if (weighted) shell_weight.resize(count);
    }
    Shell to_shell() { return {shell.data(), shell_weight.empty() ? nullptr : shell_weight.data()}; }
};

// The smallest of the shell's first `count` squared distances at which the
// weights up to it, after `below` under the window, reach m.
double select_in_shell(Shell shell, std::size_t count, std::size_t m, std::int64_t below) {
    return select_weighted(shell.dist2, shell.weight, count, static_cast<std::int64_t>(m) - below);
}

// The core distance, squared, of point q over all points, for a query that
// its group's shared candidates could not answer: every point within the
// proven bound `radius2` is looked at, or every point when that falls short.
double single_core2(const KdTree& tree, std::uint32_t q, std::size_t m, double radius2,
                    QueryScratch& scratch) {
    const double* qp = tree.at(q);
    const bool weighted = !tree.weight.empty();
    std::vector<double>& dist2 = scratch.single_dist2;
    std::vector<std::int64_t>& weight = scratch.single_weight;
    for (;;) {
        dist2.clear();
        weight.clear();
        std::int64_t total = 0;
        walk_leaves_within(
            tree, radius2, scratch.stack, [&](std::size_t node) { return min_squared_distance(tree, node, qp); },
            [&](const KdNode& n) {
                for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
                    double d2 = squared_distance(qp, tree.at(pos), tree.dims);
                    if (d2 <= radius2) {
                        dist2.push_back(d2);
                        total += tree.weight_at(pos);
                        if (weighted) weight.push_back(tree.weight_at(pos));
                    }
                }
            });
        if (total >= static_cast<std::int64_t>(m)) break;
        radius2 = infinity;
    }
    return select_weighted(dist2.data(), weighted ? weight.data() : nullptr, dist2.size(),
                           static_cast<std::int64_t>(m));
}

// The m-th smallest squared distance from q to the leaf's candidates, exact.
// Rings that lie wholly inside the wide window's lower edge, as seen from q
// through the triangle inequality, are only counted; rings wholly beyond its
// upper edge are skipped; the rest are measured. When neither guessed window
// holds the answer, every candidate is measured against the proven bound.
double leaf_core2(const Rings& rings, const double* q, double offset, std::size_t m, double guess,
                  double typical_error, double lo, double hi, QueryScratch& scratch) {
    const double narrow_margin = narrow_errors * typical_error;
    const double wide_margin = wide_errors * typical_error;
    Window narrow = window_between(std::max(lo, guess * (1.0 - narrow_margin)),
                                   std::min(hi, guess * (1.0 + narrow_margin)));
    Window wide = window_between(std::max(lo, guess * (1.0 - wide_margin)),
                                 std::min(hi, guess * (1.0 + wide_margin)));
    const Candidates& points = rings.points;
    double* dist2 = scratch.dist2.data();
    const Shell shell = scratch.to_shell();
    const double reach = offset * (1.0 + triangle_slack);
    if (narrow.lo2 <= narrow.hi2 && wide.lo2 <= wide.hi2) {
        std::size_t ring = 0;
        while (ring < ring_count) {
            double far = (rings.outer[ring] + reach) * (1.0 + triangle_slack);
            if (rings.first[ring + 1] > rings.first[ring] && !(far * far < wide.lo2)) break;
            ++ring;
        }
        const std::int64_t certain = rings.weight_before[ring];
        std::size_t last = ring;
        while (last < ring_count) {
            double near = (rings.inner[last] - reach) * (1.0 - triangle_slack);
            if (rings.first[last + 1] > rings.first[last] && near > 0.0 && near * near > wide.hi2) break;
            ++last;
        }
        const std::size_t begin = rings.first[ring], end = rings.first[last];
        narrow.below = wide.below = certain;
        narrow.not_above = wide.not_above = certain;
        std::size_t in_narrow = measure(points, begin, end, q, dist2, narrow, wide, shell);
        if (narrow.holds(m)) return select_in_shell(shell, in_narrow, m, narrow.below);
        if (wide.holds(m)) {
            std::size_t s = gather_window(points, begin, end, dist2, wide, shell);
            return select_in_shell(shell, s, m, wide.below);
        }
    }
    Window proven = window_between(lo, hi);
    Window none;
    std::size_t in_proven = measure(points, 0, points.count, q, dist2, proven, none, shell);
    if (proven.holds(m)) return select_in_shell(shell, in_proven, m, proven.below);
    // Every candidate: the shell takes them all.
    std::size_t all = gather_window(points, 0, points.count, dist2, Window{}, shell);
    return select_in_shell(shell, all, m, 0);
}

}  // namespace

std::vector<double> core_distances(const KdTree& tree, std::size_t m) {
    const std::size_t n = tree.size();
    const std::size_t d = tree.dims;
    std::vector<double> core(n, infinity);
    if (n == 0 || m == 0) return core;
    std::int64_t total_weight = 0;
    for (std::size_t pos = 0; pos < n; ++pos) total_weight += tree.weight_at(pos);
    if (total_weight < static_cast<std::int64_t>(m)) return core;

    RingScratch ring_scratch;
    Rings rings;
    QueryScratch scratch;
    const bool weighted = !tree.weight.empty();
    std::vector<double> centre(d);
    std::vector<std::uint32_t> known;  // points near the leaf whose core distance is known
    long previous_leaf = -1;
    double typical_error = first_typical_error;  // running mean of |core - guess| / guess

    std::uint32_t covered = 0;  // tree positions below this are answered
    for (std::size_t leaf = 0; leaf < tree.nodes.size(); ++leaf) {
        const KdNode& node = tree.nodes[leaf];
        // Parents precede children, so the first node met at a position that
        // is small enough is the largest such subtree there.
        if (node.begin < covered || (node.end - node.begin > group_size && !tree.is_leaf(leaf)))
            continue;
        covered = node.end;
        for (std::size_t j = 0; j < d; ++j) centre[j] = 0.5 * (tree.lo(leaf)[j] + tree.hi(leaf)[j]);

        // A core distance moves by at most the distance moved, so the
        // previous leaf bounds every core distance here; the nearest known
        // point's core distance is a close guess.
        known.clear();
        if (previous_leaf >= 0) {
            const KdNode& prev = tree.nodes[static_cast<std::size_t>(previous_leaf)];
            for (std::uint32_t p = prev.end - std::min<std::uint32_t>(prev.end - prev.begin, recent_known);
                 p < prev.end; ++p)
                known.push_back(p);
        }
        double radius = infinity;
        if (!known.empty()) {
            radius = 0.0;
            for (std::uint32_t q = node.begin; q < node.end; ++q) {
                double bound = infinity, nearest = infinity, near_core = 0.0;
                for (std::uint32_t p : known) {
                    double dist = std::sqrt(squared_distance(tree.at(q), tree.at(p), d));
                    bound = std::min(bound, core[p] + dist);
                    if (dist < nearest) {
                        nearest = dist;
                        near_core = core[p];
                    }
                }
                radius = std::max(radius, std::min(bound, near_core * gather_margin));
            }
        }
        double radius2 = radius * radius;

        // Too few candidates for the whole leaf: gather more.
        for (;;) {
            gather_rings(tree, leaf, radius2, centre.data(), ring_scratch, rings);
            if (rings.weight_before[ring_count] >= static_cast<std::int64_t>(m)) break;
            radius2 = radius2 > 0.0 ? radius2 * 2.0 : infinity;
        }
        scratch.resize(rings.points.count, weighted);

        for (std::uint32_t q = node.begin; q < node.end; ++q) {
            const double* qp = tree.at(q);
            double lo = 0.0, hi = infinity, nearest = infinity, near_core = 0.0;
            for (std::size_t k = known.size() - std::min(known.size(), recent_known); k < known.size(); ++k) {
                const std::uint32_t p = known[k];
                double dist = std::sqrt(squared_distance(qp, tree.at(p), d));
                hi = std::min(hi, core[p] + dist);
                lo = std::max(lo, core[p] - dist);
                if (dist < nearest) {
                    nearest = dist;
                    near_core = core[p];
                }
            }
            const std::size_t recent = std::min(known.size(), recent_known);
            const double guess = planar_guess(tree, qp, known.data() + known.size() - recent,
                                              recent, core, near_core);
            const double offset = std::sqrt(squared_distance(qp, centre.data(), d));
            double found2 =
                leaf_core2(rings, qp, offset, m, guess, typical_error, lo, hi, scratch);
            if (found2 > radius2) {
                // A nearer point may lie outside what was gathered for the
                // group; the answer is no farther than what the group's
                // candidates gave.
                found2 = single_core2(tree, q, m, std::min(found2, hi * hi * (1.0 + 1e-12)), scratch);
            }
            core[q] = std::sqrt(found2);
            if (guess > 0.0) {
                double error = std::fabs(core[q] - guess) / guess;
                typical_error = 0.98 * typical_error + 0.02 * std::min(error, 1.0);
            }
            known.push_back(q);
        }
        previous_leaf = static_cast<long>(leaf);
    }
    return core;
}
