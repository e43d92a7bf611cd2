#include "cluster/candidate_distances.h"

#include <cstring>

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

// 1 when lo <= x <= hi, else 0, without a branch.
inline std::size_t in_window(double x, double lo, double hi) {
    return static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
}

// The kernel: measures candidates begin + [from, to), `L` a step (`to - from`
// a multiple of L), for the `D` coordinates of the candidates (0: as many as
// they have), and returns how many it gathered into shell + gathered. Every
// lane sums its squared coordinate differences in coordinate order, as
// squared_distance() does.
template <std::size_t D, std::size_t L>
std::size_t measure_lanes(const Candidates& c, std::size_t begin, std::size_t from, std::size_t to,
                          const double* q, double* out, Window& first, Window& second, double* shell,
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
        below1 -= sum < lo1;
        not_above1 -= sum <= hi1;
        below2 -= sum < lo2;
        not_above2 -= sum <= hi2;
        for (std::size_t l = 0; l < L; ++l) {
            shell[gathered] = sum[l];
            gathered += in_window(sum[l], first.lo2, first.hi2);
        }
    }
    first.below += lane_sum(below1);
    first.not_above += lane_sum(not_above1);
    second.below += lane_sum(below2);
    second.not_above += lane_sum(not_above2);
    return gathered;
}

template <std::size_t D>
std::size_t measure_dims(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                         double* out, Window& first, Window& second, double* shell) {
    const std::size_t count = end - begin;
    const std::size_t whole = count / lane_count * lane_count;
    std::size_t gathered = measure_lanes<D, lane_count>(c, begin, 0, whole, q, out, first, second, shell, 0);
    return measure_lanes<D, 1>(c, begin, whole, count, q, out, first, second, shell, gathered);
}

}  // namespace

std::size_t measure(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                    double* out, Window& first, Window& second, double* shell) {
    switch (c.dims) {
        case 1: return measure_dims<1>(c, begin, end, q, out, first, second, shell);
        case 2: return measure_dims<2>(c, begin, end, q, out, first, second, shell);
        case 3: return measure_dims<3>(c, begin, end, q, out, first, second, shell);
        case 4: return measure_dims<4>(c, begin, end, q, out, first, second, shell);
        default: return measure_dims<0>(c, begin, end, q, out, first, second, shell);
    }
}

std::size_t gather_window(const double* dist2, std::size_t count, const Window& w, double* shell) {
    std::size_t s = 0;
    for (std::size_t i = 0; i < count; ++i) {
        shell[s] = dist2[i];
        s += in_window(dist2[i], w.lo2, w.hi2);
    }
    return s;
}
