#include "cluster/candidate_distances.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

#if defined(__GNUC__) && !defined(__clang__)
// The vector helpers below are internal and inlined; their calling convention
// never meets other code.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Lanes of doubles and of the comparison masks, in the compilers' portable
// vector notation: four where the processor has 256-bit vectors, else two
// (SSE2 on x86, NEON on ARM). One lane is the same code for the leftovers.
#if defined(__AVX__)
constexpr std::size_t lane_count = 4;
#else
constexpr std::size_t lane_count = 2;
#endif

template <std::size_t L>
struct LaneTypes {
    typedef double values __attribute__((vector_size(8 * L)));
    typedef long long masks __attribute__((vector_size(8 * L)));
};

template <typename V>
inline V load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline V splat(double x) {
    V v;
    for (std::size_t l = 0; l < sizeof v / sizeof x; ++l) v[l] = x;
    return v;
}

template <typename M>
inline std::int64_t lane_sum(M v) {
    std::int64_t sum = 0;
    for (std::size_t l = 0; l < sizeof v / sizeof(long long); ++l) sum += v[l];
    return sum;
}

// Whether any lane of a comparison mask is set.
template <typename M>
inline bool any(M v) {
    long long set = 0;
    for (std::size_t l = 0; l < sizeof v / sizeof(long long); ++l) set |= v[l];
    return set != 0;
}

// 1 when lo <= x <= hi, else 0, without a branch.
inline std::size_t in_window(double x, double lo, double hi) {
    return static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
}

// The kernel: measures candidates begin + [from, to), `L` a step (`to - from`
// a multiple of L), for the `D` coordinates of the candidates (0: as many as
// they have), and returns how many it gathered into shell + gathered. Every
// lane sums its squared coordinate differences in coordinate order, as
// squared_distance() does.
template <bool Weighted, std::size_t D, std::size_t L>
std::size_t measure_lanes(const Candidates& c, std::size_t begin, std::size_t from, std::size_t to,
                          const double* q, double* out, Window& first, Window& second, Shell shell,
                          std::size_t gathered) {
    using V = typename LaneTypes<L>::values;
    using M = typename LaneTypes<L>::masks;
    const std::size_t dims = D > 0 ? D : c.dims;
    const V lo1 = splat<V>(first.lo2), hi1 = splat<V>(first.hi2);
    const V lo2 = splat<V>(second.lo2), hi2 = splat<V>(second.hi2);
    const double* x0 = c.coordinate(0) + begin;
    const std::size_t stride = c.capacity;
    // The query's coordinates in lanes, held apart from `out` and `shell`
    // (which could alias q) where their number is fixed.
    V qv[D > 0 ? D : 1];
    for (std::size_t j = 0; j < (D > 0 ? D : 1); ++j) qv[j] = splat<V>(q[j]);
    auto query = [&](std::size_t j) { return D > 0 ? qv[j] : splat<V>(q[j]); };
    M below1{}, not_above1{}, below2{}, not_above2{};
    for (std::size_t i = from; i < to; i += L) {
        V diff = load<V>(x0 + i) - query(0);
        V sum = diff * diff;
        for (std::size_t j = 1; j < dims; ++j) {
            diff = load<V>(x0 + j * stride + i) - query(j);
            sum += diff * diff;
        }
        std::memcpy(out + i, &sum, sizeof sum);
        if constexpr (Weighted) {
            // Comparison masks are all ones where true.
            M w;
            std::memcpy(&w, c.weight.data() + begin + i, sizeof w);
            below1 += (sum < lo1) & w;
            not_above1 += (sum <= hi1) & w;
            below2 += (sum < lo2) & w;
            not_above2 += (sum <= hi2) & w;
            for (std::size_t l = 0; l < L; ++l) {
                shell.dist2[gathered] = sum[l];
                shell.weight[gathered] = w[l];
                gathered += in_window(sum[l], first.lo2, first.hi2);
            }
        } else {
            below1 -= sum < lo1;
            not_above1 -= sum <= hi1;
            below2 -= sum < lo2;
            not_above2 -= sum <= hi2;
            // Few candidates lie inside the first window: most steps have
            // none to gather.
            if (!any((sum >= lo1) & (sum <= hi1))) continue;
            for (std::size_t l = 0; l < L; ++l) {
                shell.dist2[gathered] = sum[l];
                gathered += in_window(sum[l], first.lo2, first.hi2);
            }
        }
    }
    first.below += lane_sum(below1);
    first.not_above += lane_sum(not_above1);
    second.below += lane_sum(below2);
    second.not_above += lane_sum(not_above2);
    return gathered;
}

template <bool Weighted, std::size_t D>
std::size_t measure_dims(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                         double* out, Window& first, Window& second, Shell shell) {
    const std::size_t count = end - begin;
    const std::size_t whole = count / lane_count * lane_count;
    std::size_t gathered =
        measure_lanes<Weighted, D, lane_count>(c, begin, 0, whole, q, out, first, second, shell, 0);
    return measure_lanes<Weighted, D, 1>(c, begin, whole, count, q, out, first, second, shell,
                                         gathered);
}

template <bool Weighted>
std::size_t measure_weighted(const Candidates& c, std::size_t begin, std::size_t end,
                             const double* q, double* out, Window& first, Window& second,
                             Shell shell) {
    switch (c.dims) {
        case 1: return measure_dims<Weighted, 1>(c, begin, end, q, out, first, second, shell);
        case 2: return measure_dims<Weighted, 2>(c, begin, end, q, out, first, second, shell);
        case 3: return measure_dims<Weighted, 3>(c, begin, end, q, out, first, second, shell);
        case 4: return measure_dims<Weighted, 4>(c, begin, end, q, out, first, second, shell);
        default: return measure_dims<Weighted, 0>(c, begin, end, q, out, first, second, shell);
    }
}

// Sorts values[lo, hi) with their weights, by value.
void sort_few(double* values, std::int64_t* weights, std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo + 1; i < hi; ++i) {
        const double v = values[i];
        const std::int64_t w = weights[i];
        std::size_t k = i;
        for (; k > lo && values[k - 1] > v; --k) {
            values[k] = values[k - 1];
            weights[k] = weights[k - 1];
        }
        values[k] = v;
        weights[k] = w;
    }
}

}  // namespace

std::size_t measure(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                    double* out, Window& first, Window& second, Shell shell) {
    return c.weighted ? measure_weighted<true>(c, begin, end, q, out, first, second, shell)
                      : measure_weighted<false>(c, begin, end, q, out, first, second, shell);
}

std::size_t gather_window(const Candidates& c, std::size_t begin, std::size_t end,
                          const double* dist2, const Window& w, Shell shell) {
    const std::size_t count = end - begin;
    std::size_t s = 0;
    if (c.weighted) {
        const std::int64_t* weight = c.weight.data() + begin;
        for (std::size_t i = 0; i < count; ++i) {
            shell.dist2[s] = dist2[i];
            shell.weight[s] = weight[i];
            s += in_window(dist2[i], w.lo2, w.hi2);
        }
        return s;
    }
    for (std::size_t i = 0; i < count; ++i) {
        shell.dist2[s] = dist2[i];
        s += in_window(dist2[i], w.lo2, w.hi2);
    }
    return s;
}

namespace {

// Up to this many values are selected among by comparisons; more are first
// narrowed down by counting them into buckets.
constexpr std::size_t few_values = 48;
constexpr std::size_t most_buckets = 1024;

// Narrows values[0 .. count) down to those of the bucket (of equal width
// between their smallest and largest) where the weights reach `target`,
// moved to the front, while that leaves more than a few; `count` and
// `target` follow. Buckets are a monotone function of the value, so the
// answer is always in the bucket where the weights below reach the target,
// and the first and last buckets both hold a value, so that each round
// leaves fewer. Counting into buckets costs no branch that depends on the
// values, which comparisons among values that are close together do at
// every step.
void narrow_by_buckets(double* values, std::int64_t* weights, std::size_t& count,
                       std::int64_t& target) {
    std::int64_t tally[most_buckets];
    while (count > few_values) {
        double lo = values[0], hi = values[0];
        for (std::size_t i = 1; i < count; ++i) {
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
        }
        std::size_t buckets = 2;
        while (buckets < most_buckets && buckets * 8 < count) buckets *= 2;
        const double scale = static_cast<double>(buckets) / (hi - lo);
        // All equal, or too close together for the scale (or not numbers).
        if (!(lo < hi) || !(scale < std::numeric_limits<double>::infinity())) return;
        auto bucket_of = [&](double v) {
            const auto b = static_cast<std::size_t>((v - lo) * scale);
            return b < buckets ? b : buckets - 1;
        };
        std::fill_n(tally, buckets, std::int64_t{0});
        if (weights == nullptr) {
            for (std::size_t i = 0; i < count; ++i) ++tally[bucket_of(values[i])];
        } else {
            for (std::size_t i = 0; i < count; ++i) tally[bucket_of(values[i])] += weights[i];
        }
        std::size_t chosen = 0;
        std::int64_t before = 0;
        while (chosen + 1 < buckets && before + tally[chosen] < target) before += tally[chosen++];
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (bucket_of(values[i]) != chosen) continue;
            std::swap(values[kept], values[i]);
            if (weights != nullptr) std::swap(weights[kept], weights[i]);
            ++kept;
        }
        count = kept;
        target -= before;
    }
}

}  // namespace

double select_weighted(double* values, std::int64_t* weights, std::size_t count,
                       std::int64_t target) {
    narrow_by_buckets(values, weights, count, target);
    if (weights == nullptr) {
        const auto rank = static_cast<std::size_t>(target - 1);
        std::nth_element(values, values + rank, values + count);
        return values[rank];
    }
    // Quickselect on the weights: the answer lies in [lo, hi), `target`
    // counted from lo.
    std::size_t lo = 0, hi = count;
    for (;;) {
        if (hi - lo <= 16) {
            sort_few(values, weights, lo, hi);
            for (std::size_t i = lo;; ++i) {
                target -= weights[i];
                if (target <= 0 || i + 1 == hi) return values[i];
            }
        }
        // Median of three as the pivot; then three parts: below, equal, above.
        const double a = values[lo], b = values[lo + (hi - lo) / 2], c = values[hi - 1];
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        std::size_t less = lo, i = lo, more = hi;
        std::int64_t weight_less = 0, weight_equal = 0;
        while (i < more) {
            if (values[i] < pivot) {
                weight_less += weights[i];
                std::swap(values[i], values[less]);
                std::swap(weights[i], weights[less]);
                ++less;
                ++i;
            } else if (values[i] > pivot) {
                --more;
                std::swap(values[i], values[more]);
                std::swap(weights[i], weights[more]);
            } else {
                weight_equal += weights[i];
                ++i;
            }
        }
        if (target <= weight_less) {
            hi = less;
        } else if (target <= weight_less + weight_equal) {
            return pivot;
        } else {
            target -= weight_less + weight_equal;
            lo = more;
        }
    }
}
