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

// The rank-th smallest (from 0) of values[0 .. count).
double select_rank(double* values, std::size_t count, std::size_t rank) {
    std::nth_element(values, values + rank, values + count);
    return values[rank];
}

// The m-th smallest squared distance from q to the leaf's candidates, exact.
// Rings that lie wholly inside the wide window's lower edge, as seen from q
// through the triangle inequality, are only counted; rings wholly beyond its
// upper edge are skipped; the rest are measured. When neither guessed window
// holds the answer, every candidate is measured against the proven bound.
double leaf_core2(const Rings& rings, const double* q, double offset, std::size_t m, double guess,
                  double typical_error, double lo, double hi, std::vector<double>& dist2,
                  std::vector<double>& shell) {
    const double narrow_margin = narrow_errors * typical_error;
    const double wide_margin = wide_errors * typical_error;
    Window narrow = window_between(std::max(lo, guess * (1.0 - narrow_margin)),
                                   std::min(hi, guess * (1.0 + narrow_margin)));
    Window wide = window_between(std::max(lo, guess * (1.0 - wide_margin)),
                                 std::min(hi, guess * (1.0 + wide_margin)));
    const Candidates& points = rings.points;
    const double reach = offset * (1.0 + triangle_slack);
    if (narrow.lo2 <= narrow.hi2 && wide.lo2 <= wide.hi2) {
        std::size_t ring = 0, certain = 0;
        while (ring < ring_count) {
            double far = (rings.outer[ring] + reach) * (1.0 + triangle_slack);
            if (rings.first[ring + 1] > rings.first[ring] && !(far * far < wide.lo2)) break;
            ++ring;
        }
        certain = rings.first[ring];
        std::size_t last = ring;
        while (last < ring_count) {
            double near = (rings.inner[last] - reach) * (1.0 - triangle_slack);
            if (rings.first[last + 1] > rings.first[last] && near > 0.0 && near * near > wide.hi2) break;
            ++last;
        }
        const std::size_t begin = rings.first[ring], end = rings.first[last];
        narrow.below = wide.below = static_cast<std::int64_t>(certain);
        narrow.not_above = wide.not_above = static_cast<std::int64_t>(certain);
        std::size_t in_narrow =
            measure(points, begin, end, q, dist2.data(), narrow, wide, shell.data());
        if (narrow.holds(m)) {
            return select_rank(shell.data(), in_narrow, m - static_cast<std::size_t>(narrow.below) - 1);
        }
        if (wide.holds(m)) {
            std::size_t s = gather_window(dist2.data(), end - begin, wide, shell.data());
            return select_rank(shell.data(), s, m - static_cast<std::size_t>(wide.below) - 1);
        }
    }
    Window proven = window_between(lo, hi);
    Window none;
    std::size_t in_proven = measure(points, 0, points.count, q, dist2.data(), proven, none, shell.data());
    if (proven.holds(m)) {
        return select_rank(shell.data(), in_proven, m - static_cast<std::size_t>(proven.below) - 1);
    }
    return select_rank(dist2.data(), points.count, m - 1);
}

}  // namespace

std::vector<double> core_distances(const KdTree& tree, std::size_t m) {
    const std::size_t n = tree.size();
    const std::size_t d = tree.dims;
    std::vector<double> core(n, infinity);
    if (n == 0 || m == 0) return core;

    RingScratch ring_scratch;
    Rings rings;
    std::vector<double> dist2, shell, single, centre(d);
    std::vector<std::size_t> stack;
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
            if (rings.points.count >= m) break;
            radius2 = radius2 > 0.0 ? radius2 * 2.0 : infinity;
        }
        dist2.resize(rings.points.count);
        shell.resize(rings.points.count);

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
                leaf_core2(rings, qp, offset, m, guess, typical_error, lo, hi, dist2, shell);
            if (found2 > radius2) {
                // A nearer point may lie outside what was gathered for the
                // group; the answer is no farther than what the group's
                // candidates gave.
                found2 = single_core2(tree, q, m, std::min(found2, hi * hi * (1.0 + 1e-12)), single, stack);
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
