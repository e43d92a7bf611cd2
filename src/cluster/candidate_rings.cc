#include "cluster/candidate_rings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cluster/distance.h"
#include "cluster/leaves_within.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Relative slack on the band's bounds, of the largest term they add up.
constexpr double band_slack = 1e-9;

std::size_t sector_count(std::size_t dims) { return std::size_t{1} << std::min(dims, sector_dims); }

// The sector of point p around `centre`: bit j set when coordinate j lies
// below the centre's.
std::size_t sector_of(const double* p, const double* centre, std::size_t dims) {
    std::size_t s = 0;
    for (std::size_t j = 0; j < std::min(dims, sector_dims); ++j)
        s |= static_cast<std::size_t>(p[j] < centre[j]) << j;
    return s;
}

}  // namespace

void gather_rings(const KdTree& tree, const double* box_lo, const double* box_hi, double radius2,
                  const double* centre, RingScratch& scratch, Rings& out) {
    const bool weighted = !tree.weight.empty();
    const std::size_t d = tree.dims;
    // First the tree positions of the candidates; their distances to the
    // centre, the rings and the copies follow in loops of their own, which
    // keep no square root waiting for another.
    std::vector<std::uint32_t>& found = scratch.found;
    found.clear();
    auto nearest_to_box = [&](const double* lo, const double* hi) {
        return sum_of_squared_gaps(
            d, [&](std::size_t j) { return nearest_gap(lo[j], hi[j], box_lo[j], box_hi[j]); });
    };
    auto farthest_to_box = [&](const double* lo, const double* hi) {
        return sum_of_squared_gaps(
            d, [&](std::size_t j) { return farthest_gap(lo[j], hi[j], box_lo[j], box_hi[j]); });
    };
    walk_leaves_within(
        tree, radius2, scratch.stack,
        [&](std::size_t node) { return nearest_to_box(tree.lo(node), tree.hi(node)); },
        [&](const KdNode& n) {
            // A source leaf wholly within reach needs no test per point.
            const auto source = static_cast<std::size_t>(&n - tree.nodes.data());
            if (farthest_to_box(tree.lo(source), tree.hi(source)) <= radius2) {
                for (std::uint32_t pos = n.begin; pos < n.end; ++pos) found.push_back(pos);
                return;
            }
            for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
                const double* p = tree.at(pos);
                if (nearest_to_box(p, p) <= radius2) found.push_back(pos);
            }
        });

    out.centre.assign(centre, centre + d);
    out.sectors = sector_count(d);
    out.rings_per_sector = slot_count / out.sectors;
    const std::size_t rings = out.rings_per_sector;
    const std::size_t count = found.size();
    std::vector<double>& ring_distance = scratch.ring_distance;
    std::vector<std::uint16_t>& slot_of = scratch.slot_of;
    ring_distance.resize(count);
    slot_of.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        ring_distance[i] = squared_distance(tree.at(found[i]), centre, d);
    double farthest[most_sectors] = {};
    for (std::size_t i = 0; i < count; ++i) {
        ring_distance[i] = std::sqrt(ring_distance[i]);
        const std::size_t s = sector_of(tree.at(found[i]), centre, d);
        slot_of[i] = static_cast<std::uint16_t>(s);
        farthest[s] = std::max(farthest[s], ring_distance[i]);
    }
    for (std::size_t s = 0; s < out.sectors; ++s)
        out.per_ring[s] = farthest[s] > 0.0 ? static_cast<double>(rings) / farthest[s] : 0.0;

    std::fill(out.first.begin(), out.first.end(), 0);
    std::fill(out.weight_before.begin(), out.weight_before.end(), 0);
    std::fill(out.outer_upto.begin(), out.outer_upto.end(), -infinity);
    std::fill(out.inner_from.begin(), out.inner_from.end(), infinity);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t s = slot_of[i];
        const auto r =
            std::min(static_cast<std::size_t>(ring_distance[i] * out.per_ring[s]), rings - 1);
        const std::size_t slot = s * rings + r;
        slot_of[i] = static_cast<std::uint16_t>(slot);
        ++out.first[slot + 1];
        out.weight_before[slot + 1] += tree.weight_at(found[i]);
        out.outer_upto[slot] = std::max(out.outer_upto[slot], ring_distance[i]);
        out.inner_from[slot] = std::min(out.inner_from[slot], ring_distance[i]);
    }
    for (std::size_t k = 0; k < slot_count; ++k) {
        out.first[k + 1] += out.first[k];
        out.weight_before[k + 1] += out.weight_before[k];
    }
    for (std::size_t s = 0; s < out.sectors; ++s) {
        for (std::size_t r = 1; r < rings; ++r)
            out.outer_upto[s * rings + r] =
                std::max(out.outer_upto[s * rings + r], out.outer_upto[s * rings + r - 1]);
        for (std::size_t r = rings - 1; r-- > 0;)
            out.inner_from[s * rings + r] =
                std::min(out.inner_from[s * rings + r], out.inner_from[s * rings + r + 1]);
    }

    out.points.dims = d;
    out.points.weighted = weighted;
    out.points.count = 0;
    out.points.reserve(count);
    out.points.count = count;
    std::vector<std::size_t>& next = scratch.next;
    next.assign(out.first.begin(), out.first.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = next[slot_of[i]]++;
        const double* p = tree.at(found[i]);
        for (std::size_t j = 0; j < d; ++j) out.points.coordinate(j)[slot] = p[j];
        if (weighted) out.points.weight[slot] = tree.weight[found[i]];
    }
}

void band_of(const Rings& rings, const double* q, double lo2, double hi2, Band& band) {
    const std::size_t d = rings.points.dims;
    const std::size_t split = std::min(d, sector_dims);
    const std::size_t per_sector = rings.rings_per_sector;
    double v[sector_dims] = {};
    double free2 = 0.0;  // |v|^2 over the coordinates the sectors do not split
    double vv = 0.0;
    for (std::size_t j = 0; j < d; ++j) {
        const double vj = q[j] - rings.centre[j];
        if (j < split) v[j] = vj;
        else free2 += vj * vj;
        vv += vj * vj;
    }
    const double length = std::sqrt(vv);
    band.certain = 0;
    for (std::size_t s = 0; s < rings.sectors; ++s) {
        // P and N: the largest and smallest v . u over unit vectors u of the
        // sector (u_j of the sector's sign on every split coordinate).
        double pos2 = free2, neg2 = free2, largest = -infinity, smallest = infinity;
        for (std::size_t j = 0; j < split; ++j) {
            const double a = (s >> j & 1) != 0 ? -v[j] : v[j];
            if (a > 0.0) pos2 += a * a;
            if (a < 0.0) neg2 += a * a;
            largest = std::max(largest, a);
            smallest = std::min(smallest, a);
        }
        const double p = pos2 > 0.0 ? std::sqrt(pos2) : largest;
        const double n = neg2 > 0.0 ? -std::sqrt(neg2) : smallest;
        auto slack = [&](double r) { return band_slack * (r + length) * (r + length); };
        // Every candidate of rings [0, k) lies inside lo2: the squared
        // distance r^2 - 2 r N + |v|^2 is convex in r, so over [0, R] it is
        // at most its value at 0 or at R, the farthest of them.
        const std::size_t base = s * per_sector;
        auto certain = [&](std::size_t k) {
            if (k == 0) return true;
            const double r = rings.outer_upto[base + k - 1];
            if (r < 0.0) return true;  // none
            return std::max(vv, r * r - 2.0 * r * n + vv) + slack(r) < lo2;
        };
        // Every candidate of rings [k, end) lies beyond hi2: r^2 - 2 r P + |v|^2
        // is smallest at r = P, and at least r^2 - 2 r P + |v|^2 at the
        // nearest candidate beyond P.
        auto beyond = [&](std::size_t k) {
            if (k == per_sector) return true;
            const double nearest = rings.inner_from[base + k];
            if (nearest == infinity) return true;  // none
            const double r = std::max(p, nearest);
            return r * r - 2.0 * r * p + vv - slack(r) > hi2;
        };
        // Start from where the bounds cross the window's edges in equal-width
        // rings, then step to the exact ends; both tests are monotone in k.
        auto ring_at = [&](double r) {
            const double k = r * rings.per_ring[s];
            return k >= 0.0 && k < static_cast<double>(per_sector) ? static_cast<std::size_t>(k)
                   : k >= 0.0                                      ? per_sector
                                                                   : 0;
        };
        std::size_t lo_ring = ring_at(n + std::sqrt(std::max(0.0, n * n + lo2 - vv)));
        while (lo_ring > 0 && !certain(lo_ring)) --lo_ring;
        while (lo_ring < per_sector && certain(lo_ring + 1)) ++lo_ring;
        std::size_t hi_ring =
            std::max(lo_ring, ring_at(p + std::sqrt(std::max(0.0, p * p + hi2 - vv))) + 1);
        hi_ring = std::min(hi_ring, per_sector);
        while (hi_ring < per_sector && !beyond(hi_ring)) ++hi_ring;
        while (hi_ring > lo_ring && beyond(hi_ring - 1)) --hi_ring;
        band.begin[s] = rings.first[base + lo_ring];
        band.end[s] = rings.first[base + hi_ring];
        band.certain += rings.weight_before[base + lo_ring] - rings.weight_before[base];
    }
}
