#include "cluster/candidate_rings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cluster/distance.h"
#include "cluster/leaves_within.h"

void gather_rings(const KdTree& tree, const double* box_lo, const double* box_hi, double radius2,
                  const double* centre, RingScratch& scratch, Rings& out) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const bool weighted = !tree.weight.empty();
    const std::size_t d = tree.dims;
    // First the tree positions of the candidates; their distances to the
    // centre, the rings and the copies follow in loops of their own, which
    // keep no square root waiting for another.
    std::vector<std::uint32_t>& found = scratch.found;
    found.clear();
    auto nearest_to_box = [&](const double* lo, const double* hi) {
        return sum_of_squared_gaps(d, [&](std::size_t j) { return nearest_gap(lo[j], hi[j], box_lo[j], box_hi[j]); });
    };
    auto farthest_to_box = [&](const double* lo, const double* hi) {
        return sum_of_squared_gaps(d, [&](std::size_t j) { return farthest_gap(lo[j], hi[j], box_lo[j], box_hi[j]); });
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

    const std::size_t count = found.size();
    std::vector<double>& ring_distance = scratch.ring_distance;
    ring_distance.resize(count);
    for (std::size_t i = 0; i < count; ++i) ring_distance[i] = squared_distance(tree.at(found[i]), centre, d);
    double farthest = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        ring_distance[i] = std::sqrt(ring_distance[i]);
        farthest = std::max(farthest, ring_distance[i]);
    }

    std::vector<std::uint16_t>& ring_of = scratch.ring_of;
    ring_of.resize(count);
    const double per_ring = farthest > 0.0 ? static_cast<double>(ring_count) / farthest : 0.0;
    std::fill(out.first.begin(), out.first.end(), 0);
    std::fill(out.weight_before.begin(), out.weight_before.end(), 0);
    std::fill(out.inner.begin(), out.inner.end(), infinity);
    std::fill(out.outer.begin(), out.outer.end(), -infinity);
    for (std::size_t i = 0; i < count; ++i) {
        auto r = static_cast<std::size_t>(ring_distance[i] * per_ring);
        r = std::min(r, ring_count - 1);
        ring_of[i] = static_cast<std::uint16_t>(r);
        ++out.first[r + 1];
        out.weight_before[r + 1] += tree.weight_at(found[i]);
        out.inner[r] = std::min(out.inner[r], ring_distance[i]);
        out.outer[r] = std::max(out.outer[r], ring_distance[i]);
    }
    for (std::size_t r = 0; r < ring_count; ++r) {
        out.first[r + 1] += out.first[r];
        out.weight_before[r + 1] += out.weight_before[r];
    }

    out.points.dims = d;
    out.points.weighted = weighted;
    out.points.count = 0;
    out.points.reserve(count);
    out.points.count = count;
    std::vector<std::size_t>& next = scratch.next;
    next.assign(out.first.begin(), out.first.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = next[ring_of[i]]++;
        const double* p = tree.at(found[i]);
        for (std::size_t j = 0; j < d; ++j) out.points.coordinate(j)[slot] = p[j];
        if (weighted) out.points.weight[slot] = tree.weight[found[i]];
    }
}
