#include "cluster/distinct_points.h"

#include <algorithm>
#include <cstring>

#include "parallel/for_each_index.h"

namespace {

// The bits of a coordinate, with -0.0 read as 0.0 so that equal values hash alike.
std::uint64_t coordinate_bits(double x) {
    if (x == 0.0) x = 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The finaliser of splitmix64: every input bit moves every output bit.
std::uint64_t mix(std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

// 32 bits of a mixed 64-bit hash: four bytes per point, which a hundred
// million of them make worth it; only the comparisons depend on it.
std::uint32_t point_hash(const double* p, std::size_t dims) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t j = 0; j < dims; ++j) h = mix(h ^ coordinate_bits(p[j]));
    return static_cast<std::uint32_t>(h >> 32);
}

bool equal_points(const double* a, const double* b, std::size_t dims) {
    for (std::size_t j = 0; j < dims; ++j) {
        if (a[j] != b[j]) return false;
    }
    return true;
}

// Points hashed per task, and points per bucket of the hash (its top bits):
// each bucket is deduplicated on its own, in a table that stays in the cache.
// Both depend on the number of points only, never on the threads.
constexpr std::size_t hash_chunk = 16384;
constexpr std::size_t points_per_bucket = 2048;
constexpr std::size_t bucket_grain = 4;
constexpr std::uint32_t empty_slot = UINT32_MAX;

}  // namespace

DistinctPoints fold_equal_points(const PointSet& points) {
    const std::size_t n = points.size();
    const std::size_t dims = points.dims;
    DistinctPoints out;
    if (n < 2) return out;
    auto at = [&](std::size_t i) { return &points.coords[i * dims]; };

    std::vector<std::uint32_t> hash(n);
    parallel_for_each_index((n + hash_chunk - 1) / hash_chunk, 1, [&](std::size_t c) {
        const std::size_t end = std::min(n, (c + 1) * hash_chunk);
        for (std::size_t i = c * hash_chunk; i < end; ++i) hash[i] = point_hash(at(i), dims);
    });

    // The points of each bucket, in ascending order.
    unsigned bucket_bits = 0;
    while ((std::size_t{1} << bucket_bits) * points_per_bucket < n) ++bucket_bits;
    const std::size_t buckets = std::size_t{1} << bucket_bits;
    auto bucket_of = [&](std::size_t i) {
        return bucket_bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash[i] >> (32 - bucket_bits));
    };
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++start[bucket_of(i) + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<std::uint32_t> order(n);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) order[next[bucket_of(i)]++] = static_cast<std::uint32_t>(i);
    }

    // Each point's first equal point; points met in ascending order, so the
    // first one of a group is the one the table keeps.
    std::vector<std::uint32_t> lead(n);
    std::vector<std::uint32_t> repeats(buckets, 0);
    parallel_for_each_index(buckets, bucket_grain, [&](std::size_t b) {
        // The table holds the bucket's distinct points: it starts at twice
        // an ordinary bucket and doubles while they fill half of it, so that
        // a bucket of many equal points (all of them, when every event is
        // the same) costs no table of its size.
        const std::size_t size = start[b + 1] - start[b];
        std::size_t slots = 1;
        while (slots < 2 * std::min(size, points_per_bucket)) slots *= 2;
        std::vector<std::uint32_t> table(slots, empty_slot);
        std::size_t stored = 0;
        auto insert = [&](std::uint32_t i) {
            std::size_t s = static_cast<std::size_t>(hash[i]) & (slots - 1);
            while (table[s] != empty_slot) s = (s + 1) & (slots - 1);
            table[s] = i;
        };
        std::uint32_t found = 0;
        for (std::size_t k = start[b]; k < start[b + 1]; ++k) {
            const std::uint32_t i = order[k];
            std::size_t s = static_cast<std::size_t>(hash[i]) & (slots - 1);
            for (;; s = (s + 1) & (slots - 1)) {
                const std::uint32_t j = table[s];
                if (j == empty_slot) {
                    lead[i] = i;
                    if (2 * (stored + 1) > slots) {
                        std::vector<std::uint32_t> old(slots * 2, empty_slot);
                        old.swap(table);
                        slots *= 2;
                        for (std::uint32_t kept : old) {
                            if (kept != empty_slot) insert(kept);
                        }
                        insert(i);
                    } else {
                        table[s] = i;
                    }
                    ++stored;
                    break;
                }
                if (hash[j] == hash[i] && equal_points(at(j), at(i), dims)) {
                    lead[i] = j;
                    ++found;
                    break;
                }
            }
        }
        repeats[b] = found;
    });
    std::size_t repeated = 0;
    for (std::uint32_t r : repeats) repeated += r;
    if (repeated == 0) return out;
    hash = {};
    order = {};

    // Distinct points numbered by first occurrence; a first member always
    // precedes the others, so its number is known when they come.
    std::vector<std::uint32_t>& id = lead;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < n; ++i) id[i] = id[i] == i ? count++ : id[id[i]];
    out.first.assign(std::size_t{count} + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++out.first[id[i] + 1];
    for (std::size_t k = 0; k < count; ++k) out.first[k + 1] += out.first[k];
    out.member.resize(n);
    {
        std::vector<std::uint32_t> next(out.first.begin(), out.first.end() - 1);
        for (std::size_t i = 0; i < n; ++i) out.member[next[id[i]]++] = static_cast<std::uint32_t>(i);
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
    for (const WeightedEdge& e : edges) all.push_back({first_member(e.a), first_member(e.b), e.weight});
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

void hold_equal_points_in_leaves(MergeTree& tree, const std::vector<std::uint32_t>& first,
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
        const std::uint32_t members = first[k + 1] - first[k];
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
