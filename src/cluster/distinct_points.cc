#include "cluster/distinct_points.h"

#include <algorithm>
#include <cstring>

#include "parallel/equal_rows.h"

namespace {

// The bits of a coordinate, with -0.0 read as 0.0 so that equal values hash alike.
std::uint64_t coordinate_bits(double x) {
    if (x == 0.0) x = 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// 32 bits of a mixed 64-bit hash: four bytes per point, which a hundred
// million of them make worth it; only the comparisons depend on it.
std::uint32_t point_hash(const double* p, std::size_t dims) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t j = 0; j < dims; ++j) h = hash_mix(h ^ coordinate_bits(p[j]));
    return static_cast<std::uint32_t>(h >> 32);
}

bool equal_points(const double* a, const double* b, std::size_t dims) {
    for (std::size_t j = 0; j < dims; ++j) {
        if (a[j] != b[j]) return false;
    }
    return true;
}

}  // namespace

DistinctPoints fold_equal_points(const PointSet& points) {
    const std::size_t n = points.size();
    const std::size_t dims = points.dims;
    DistinctPoints out;
    if (n < 2) return out;
    auto at = [&](std::size_t i) { return &points.coords[i * dims]; };

    EqualRows equal = find_equal_rows(
        n, [&](std::size_t i) { return point_hash(at(i), dims); },
        [&](std::size_t i, std::size_t j) { return equal_points(at(i), at(j), dims); });
    if (equal.repeated == 0) return out;
    std::vector<std::uint32_t>& lead = equal.lead;

    // Distinct points numbered by first occurrence; a first member always
    // precedes the others, so its number is known when they come.
    std::vector<std::uint32_t>& id = lead;
    const std::uint32_t count = number_kinds(id);
    out.first.assign(std::size_t{count} + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++out.first[id[i] + 1];
    for (std::size_t k = 0; k < count; ++k) out.first[k + 1] += out.first[k];
    out.member.resize(n);
    {
        std::vector<std::uint32_t> next(out.first.begin(), out.first.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            out.member[next[id[i]]++] = static_cast<std::uint32_t>(i);
    }

    PointSet& distinct = out.points;
    distinct.dims = dims;
    distinct.coords.reserve(std::size_t{count} * dims);
    distinct.rows.reserve(count);
    distinct.weight.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t f = out.member[out.first[k]];
        distinct.coords.insert(distinct.coords.end(), at(f), at(f) + dims);
        distinct.rows.push_back(points.rows[f]);
        std::uint32_t events = 0;
        for (std::uint32_t m = out.first[k]; m < out.first[k + 1]; ++m) {
            events += points.weight.empty() ? 1 : points.weight[out.member[m]];
        }
        distinct.weight.push_back(events);
    }
    return out;
}

std::vector<WeightedEdge> spanning_tree_of_all_points(const std::vector<WeightedEdge>& edges,
                                                      const KdTree& tree,
                                                      const std::vector<double>& core,
                                                      const DistinctPoints& distinct,
                                                      std::size_t count) {
    std::vector<WeightedEdge> all;
    all.reserve(count == 0 ? 0 : count - 1);
    auto first_member = [&](std::uint32_t pos) {
        const std::uint32_t k = tree.point[pos];
        return distinct.folded() ? distinct.member[distinct.first[k]] : k;
    };
    for (const WeightedEdge& e : edges)
        all.push_back({first_member(e.a), first_member(e.b), e.weight});
    if (!distinct.folded()) return all;
    for (std::uint32_t pos = 0; pos < tree.size(); ++pos) {
        const std::uint32_t k = tree.point[pos];
        const std::uint32_t lead = distinct.member[distinct.first[k]];
        for (std::uint32_t m = distinct.first[k] + 1; m < distinct.first[k + 1]; ++m) {
            all.push_back({lead, distinct.member[m], core[pos]});
        }
    }
    return all;
}

void hold_equal_points_in_leaves(MergeTree& tree, const std::vector<std::uint32_t>& weight,
                                 const std::vector<double>& core) {
    const std::size_t leaves = tree.points;
    const std::size_t nodes = tree.node_count();
    // Where each leaf stands among its parent's children; none for the root.
    constexpr std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> parent(leaves, none), slot(leaves, none);
    for (std::size_t k = leaves; k < nodes; ++k) {
        for (std::uint32_t j = tree.first_child[k]; j < tree.first_child[k + 1]; ++j) {
            const std::uint32_t c = tree.children[j];
            if (c < leaves) {
                parent[c] = static_cast<std::uint32_t>(k);
                slot[c] = j;
            }
        }
    }
    for (std::uint32_t k = 0; k < leaves; ++k) {
        const std::uint32_t members = weight[k];
        tree.size[k] = members;
        // Members that join only one another at their core distance, below
        // the point's first join (whose weight is never below it).
        if (members < 2 || (parent[k] != none && tree.weight[parent[k]] <= core[k])) continue;
        const auto pile = static_cast<std::uint32_t>(tree.node_count());
        tree.weight.push_back(core[k]);
        tree.size.push_back(members);
        tree.children.push_back(k);
        tree.first_child.push_back(static_cast<std::uint32_t>(tree.children.size()));
        if (parent[k] != none) {
            tree.children[slot[k]] = pile;
        } else {
            tree.root = pile;
        }
    }
    // Sizes again from the back: a node's children come after it.
    for (std::size_t k = nodes; k-- > leaves;) {
        std::uint32_t sum = 0;
        for (const std::uint32_t* c = tree.children_begin(k); c != tree.children_end(k); ++c)
            sum += tree.size[*c];
        tree.size[k] = sum;
    }
}
