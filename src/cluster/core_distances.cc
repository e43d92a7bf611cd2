#include "cluster/core_distances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cluster/distance.h"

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
// Candidates are grouped into rings by their distance to the leaf's centre.
constexpr std::size_t ring_count = 256;
// Relative slack on bounds derived through the triangle inequality, far
// above the rounding of the few operations that they rest on.
constexpr double triangle_slack = 1e-9;
// Queries are answered in groups: the largest subtrees of at most this many
// points, which share one candidate set.
constexpr std::size_t group_size = 64;
// Bounds and guesses come from this many of the most recently answered points.
constexpr std::size_t recent_known = 16;

#if defined(__GNUC__) && !defined(__clang__)
// The vector helpers below are internal and inlined; their calling convention
// never meets other code.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Lanes of doubles and of the comparison masks, in the compilers' portable
// vector notation: four where the processor has 256-bit vectors, else two
// (SSE2 on x86, NEON on ARM).
#if defined(__AVX__)
constexpr std::size_t lane_count = 4;
#else
constexpr std::size_t lane_count = 2;
#endif
typedef double lanes __attribute__((vector_size(8 * lane_count)));
typedef long long mask_lanes __attribute__((vector_size(8 * lane_count)));

lanes load(const double* p) {
    lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

lanes splat(double x) {
    lanes v;
    for (std::size_t l = 0; l < lane_count; ++l) v[l] = x;
    return v;
}

std::int64_t lane_sum(mask_lanes v) {
    std::int64_t sum = 0;
    for (std::size_t l = 0; l < lane_count; ++l) sum += v[l];
    return sum;
}

// 1 when lo <= x <= hi, else 0, without a branch.
inline std::size_t in_window(double x, double lo, double hi) {
    return static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
}

// Points stored by coordinate, for vectorisable distance loops.
struct Candidates {
    std::size_t dims = 0;
    std::size_t count = 0;
    std::size_t capacity = 0;
    std::vector<double> by_coordinate;  // coordinate j of candidate c at [j * capacity + c]

    void reserve(std::size_t wanted) {
        if (wanted <= capacity) return;
        std::size_t bigger = std::max<std::size_t>({1024, capacity * 2, wanted});
        std::vector<double> moved(dims * bigger);
        for (std::size_t j = 0; j < dims; ++j)
            std::copy_n(by_coordinate.data() + j * capacity, count, moved.data() + j * bigger);
        by_coordinate.swap(moved);
        capacity = bigger;
    }
    void add(const double* p) {
        if (count == capacity) reserve(count + 1);
        for (std::size_t j = 0; j < dims; ++j) by_coordinate[j * capacity + count] = p[j];
        ++count;
    }
    double* coordinate(std::size_t j) { return by_coordinate.data() + j * capacity; }
    const double* coordinate(std::size_t j) const { return by_coordinate.data() + j * capacity; }
};

// A leaf's candidates, sorted into rings around the leaf's centre: ring r
// holds candidates [first[r], first[r + 1]) whose distances to the centre lie
// in [inner[r], outer[r]].
struct Rings {
    Candidates points;
    std::vector<std::size_t> first = std::vector<std::size_t>(ring_count + 1);
    std::vector<double> inner = std::vector<double>(ring_count);
    std::vector<double> outer = std::vector<double>(ring_count);
};

// A selection window in squared distance and what a pass counted against it.
struct Window {
    double lo2 = 0.0;
    double hi2 = infinity;
    std::int64_t below = 0;      // candidates under the window
    std::int64_t not_above = 0;  // candidates under or in it

    bool holds(std::size_t m) const {
        const auto wanted = static_cast<std::int64_t>(m);
        return below < wanted && not_above >= wanted;
    }
};

// Squared distances from q to candidates [begin, end) into out[0 .. end - begin)
// (the same sums, in the same coordinate order, as squared_distance()),
// counting against both windows in the same pass and gathering those inside
// the first window into `shell`; returns how many it gathered.
template <std::size_t D>
std::size_t measure_fixed(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                          double* out, Window& first, Window& second, double* shell) {
    lanes qv[D];
    const double* x[D];
    for (std::size_t j = 0; j < D; ++j) {
        qv[j] = splat(q[j]);
        x[j] = c.coordinate(j) + begin;
    }
    const lanes lo1 = splat(first.lo2), hi1 = splat(first.hi2);
    const lanes lo2 = splat(second.lo2), hi2 = splat(second.hi2);
    mask_lanes below1{}, not_above1{}, below2{}, not_above2{};
    std::size_t gathered = 0;
    const std::size_t count = end - begin;
    const std::size_t whole = count / lane_count * lane_count;
    for (std::size_t i = 0; i < whole; i += lane_count) {
        lanes diff = load(x[0] + i) - qv[0];
        lanes sum = diff * diff;
        for (std::size_t j = 1; j < D; ++j) {
            diff = load(x[j] + i) - qv[j];
            sum += diff * diff;
        }
        std::memcpy(out + i, &sum, sizeof sum);
        below1 -= sum < lo1;
        not_above1 -= sum <= hi1;
        below2 -= sum < lo2;
        not_above2 -= sum <= hi2;
        for (std::size_t l = 0; l < lane_count; ++l) {
            shell[gathered] = sum[l];
            gathered += in_window(sum[l], first.lo2, first.hi2);
        }
    }
    first.below += lane_sum(below1);
    first.not_above += lane_sum(not_above1);
    second.below += lane_sum(below2);
    second.not_above += lane_sum(not_above2);
    for (std::size_t i = whole; i < count; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < D; ++j) {
            double diff = x[j][i] - q[j];
            sum += diff * diff;
        }
        out[i] = sum;
        first.below += sum < first.lo2;
        first.not_above += sum <= first.hi2;
        second.below += sum < second.lo2;
        second.not_above += sum <= second.hi2;
        shell[gathered] = sum;
        gathered += in_window(sum, first.lo2, first.hi2);
    }
    return gathered;
}

std::size_t measure_any(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                        double* out, Window& first, Window& second, double* shell) {
    std::size_t gathered = 0;
    for (std::size_t i = begin; i < end; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < c.dims; ++j) {
            double diff = c.coordinate(j)[i] - q[j];
            sum += diff * diff;
        }
        out[i - begin] = sum;
        first.below += sum < first.lo2;
        first.not_above += sum <= first.hi2;
        second.below += sum < second.lo2;
        second.not_above += sum <= second.hi2;
        shell[gathered] = sum;
        gathered += in_window(sum, first.lo2, first.hi2);
    }
    return gathered;
}

std::size_t measure(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                    double* out, Window& first, Window& second, double* shell) {
    switch (c.dims) {
        case 1: return measure_fixed<1>(c, begin, end, q, out, first, second, shell);
        case 2: return measure_fixed<2>(c, begin, end, q, out, first, second, shell);
        case 3: return measure_fixed<3>(c, begin, end, q, out, first, second, shell);
        case 4: return measure_fixed<4>(c, begin, end, q, out, first, second, shell);
        default: return measure_any(c, begin, end, q, out, first, second, shell);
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

// Every point whose squared distance to the box of `leaf` is at most
// `radius2`, sorted into rings around `centre`.
void gather(const KdTree& tree, std::size_t leaf, double radius2, const double* centre,
            Candidates& found, std::vector<double>& ring_distance,
            std::vector<std::uint16_t>& ring_of, Rings& out, std::vector<std::size_t>& stack) {
    found.count = 0;
    ring_distance.clear();
    double farthest = 0.0;
    auto keep = [&](std::uint32_t pos) {
        found.add(tree.at(pos));
        double e = std::sqrt(squared_distance(tree.at(pos), centre, tree.dims));
        ring_distance.push_back(e);
        farthest = std::max(farthest, e);
    };
    walk_leaves_within(
        tree, radius2, stack, [&](std::size_t node) { return min_squared_distance(tree, node, leaf); },
        [&](const KdNode& n) {
            // A source leaf wholly within reach needs no test per point.
            const auto source = static_cast<std::size_t>(&n - tree.nodes.data());
            if (max_squared_distance(tree, source, leaf) <= radius2) {
                for (std::uint32_t pos = n.begin; pos < n.end; ++pos) keep(pos);
                return;
            }
            for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
                if (min_squared_distance(tree, leaf, tree.at(pos)) <= radius2) keep(pos);
            }
        });

    const std::size_t count = found.count;
    const std::size_t d = tree.dims;
    ring_of.resize(count);
    const double per_ring = farthest > 0.0 ? static_cast<double>(ring_count) / farthest : 0.0;
    std::fill(out.first.begin(), out.first.end(), 0);
    std::fill(out.inner.begin(), out.inner.end(), infinity);
    std::fill(out.outer.begin(), out.outer.end(), -infinity);
    for (std::size_t i = 0; i < count; ++i) {
        auto r = static_cast<std::size_t>(ring_distance[i] * per_ring);
        r = std::min(r, ring_count - 1);
        ring_of[i] = static_cast<std::uint16_t>(r);
        ++out.first[r + 1];
        out.inner[r] = std::min(out.inner[r], ring_distance[i]);
        out.outer[r] = std::max(out.outer[r], ring_distance[i]);
    }
    for (std::size_t r = 0; r < ring_count; ++r) out.first[r + 1] += out.first[r];

    out.points.dims = d;
    out.points.count = 0;
    out.points.reserve(count);
    out.points.count = count;
    std::vector<std::size_t> next(out.first.begin(), out.first.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t slot = next[ring_of[i]]++;
        for (std::size_t j = 0; j < d; ++j) out.points.coordinate(j)[slot] = found.coordinate(j)[i];
    }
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

// The rank-th smallest (from 0) of values[0 .. count).
double select_rank(double* values, std::size_t count, std::size_t rank) {
    std::nth_element(values, values + rank, values + count);
    return values[rank];
}

// Gathers the measured squared distances inside `w` into `shell`.
std::size_t gather_window(const double* dist2, std::size_t count, const Window& w, double* shell) {
    std::size_t s = 0;
    for (std::size_t i = 0; i < count; ++i) {
        shell[s] = dist2[i];
        s += in_window(dist2[i], w.lo2, w.hi2);
    }
    return s;
}

// The window between squared distances lo2 and hi2, from distances lo and hi.
Window window_between(double lo, double hi) {
    Window w;
    w.lo2 = lo * lo * (1.0 - 1e-12);
    w.hi2 = hi * hi * (1.0 + 1e-12);
    return w;
}

// A guess at the core distance of `q` from nearby known ones: the value at q
// of the least-squares plane through them (core distances change smoothly
// with the density), or `fallback` when the plane is not well determined.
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

    Candidates found;
    found.dims = d;
    Rings rings;
    std::vector<double> ring_distance, dist2, shell, single, centre(d);
    std::vector<std::uint16_t> ring_of;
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
            gather(tree, leaf, radius2, centre.data(), found, ring_distance, ring_of, rings, stack);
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
