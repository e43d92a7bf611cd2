#include "cluster/kd_tree.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "parallel/for_each_index.h"

#include <tbb/task_arena.h>

namespace {

// Subtrees at least this large build their two halves side by side, and boxes
// of ranges at least this large are fitted in blocks side by side; smaller
// ones stay on their thread, where a task would cost more than it saves.
constexpr std::size_t parallel_subtree = 8192;
constexpr std::size_t box_block = 16384;
// Splits of at least this many points select their median side by side.
constexpr std::size_t parallel_select = std::size_t{1} << 17;

// How many internal nodes a subtree of `count` points has. A node splits into
// halves of count / 2 and count - count / 2 points, so the tree's shape, and
// with it every node's number, follows from the point count alone.
class InternalCounts {
  public:
    InternalCounts(std::size_t n, std::size_t leaf_size) : leaf_size_(leaf_size) { fill(n); }

    // Only counts met while filling are asked for; a read-only lookup, safe
    // from several threads at once.
    std::size_t of(std::size_t count) const {
        return count <= leaf_size_ ? 0 : internal_.find(count)->second;
    }

  private:
    std::size_t fill(std::size_t count) {
        if (count <= leaf_size_) return 0;
        auto known = internal_.find(count);
        if (known != internal_.end()) return known->second;
        const std::size_t internal = 1 + fill(count / 2) + fill(count - count / 2);
        internal_.emplace(count, internal);
        return internal;
    }

    std::size_t leaf_size_;
    std::map<std::size_t, std::size_t> internal_;  // a few sizes per depth
};

// A point's sort key on one axis, with its point index (equal keys are
// ordered by it) and where its coordinates were before the split.
struct SplitKey {
    double key;
    std::uint32_t point;
    std::uint32_t from;
    bool operator<(const SplitKey& other) const {
        return key < other.key || (key == other.key && point < other.point);
    }
};

// Builds the tree over `tree.coords`, which holds the points' coordinates in
// position order throughout: every split moves them along with their indices,
// so each node's fitting and splitting reads memory in order.
struct Builder {
    KdTree& tree;
    std::vector<std::uint32_t>& index;
    const InternalCounts& internal;
    std::size_t leaf_size;
    // Scratch for the splits, by position: a node uses its own range of
    // them, so subtrees built side by side never share any, and the memory
    // is touched once instead of once per level.
    // Left uninitialised: each range is first written by the tasks that use
    // it, side by side, instead of all of it on one thread here.
    std::unique_ptr<SplitKey[]> keys{new SplitKey[index.size()]};
    std::unique_ptr<double[]> moved{new double[index.size() * tree.dims]};
    // Where the side-by-side selection of a large split moves its keys.
    std::unique_ptr<SplitKey[]> spare{
        new SplitKey[index.size() >= parallel_select ? index.size() : 0]};

    // Runs body(from, to) over [begin, end) in blocks, side by side when the
    // range is long.
    template <typename Body>
    static void blocks_of(std::size_t begin, std::size_t end, Body body) {
        const std::size_t count = end - begin;
        if (count < 2 * box_block) {
            body(begin, end);
            return;
        }
        parallel_for_each_index((count + box_block - 1) / box_block, 1, [&](std::size_t b) {
            body(begin + b * box_block, std::min(end, begin + (b + 1) * box_block));
        });
    }

    // Smallest and largest coordinates of the points at positions [begin, end),
    // block by block and the blocks joined in order.
    void fit_box(std::size_t node, std::size_t begin, std::size_t end) {
        const std::size_t d = tree.dims;
        double* lo = &tree.box_lo[node * d];
        double* hi = &tree.box_hi[node * d];
        auto fit = [&](std::size_t from, std::size_t to, double* l, double* h) {
            std::fill(l, l + d, std::numeric_limits<double>::infinity());
            std::fill(h, h + d, -std::numeric_limits<double>::infinity());
            for (std::size_t pos = from; pos < to; ++pos) {
                const double* p = tree.at(pos);
                for (std::size_t j = 0; j < d; ++j) {
                    l[j] = std::min(l[j], p[j]);
                    h[j] = std::max(h[j], p[j]);
                }
            }
        };
        const std::size_t count = end - begin;
        if (count < 2 * box_block) {
            fit(begin, end, lo, hi);
            return;
        }
        const std::size_t blocks = (count + box_block - 1) / box_block;
        std::vector<double> block_lo(blocks * d), block_hi(blocks * d);
        blocks_of(begin, end, [&](std::size_t from, std::size_t to) {
            const std::size_t b = (from - begin) / box_block;
            fit(from, to, &block_lo[b * d], &block_hi[b * d]);
        });
        std::copy_n(block_lo.data(), d, lo);
        std::copy_n(block_hi.data(), d, hi);
        for (std::size_t b = 1; b < blocks; ++b) {
            for (std::size_t j = 0; j < d; ++j) {
                lo[j] = std::min(lo[j], block_lo[b * d + j]);
                hi[j] = std::max(hi[j], block_hi[b * d + j]);
            }
        }
    }

    // Puts the points of [begin, end) in the order of keys[begin, end)
    // (their old positions in `from`), coordinates and indices alike.
    void reorder(std::size_t begin, std::size_t end) {
        const std::size_t d = tree.dims;
        double* coords = tree.coords.data();
        blocks_of(begin, end, [&](std::size_t from, std::size_t to) {
            std::copy(coords + from * d, coords + to * d, moved.get() + from * d);
        });
        blocks_of(begin, end, [&](std::size_t from, std::size_t to) {
            for (std::size_t pos = from; pos < to; ++pos) {
                const SplitKey& k = keys[pos];
                std::copy_n(moved.get() + std::size_t{k.from} * d, d, coords + pos * d);
                index[pos] = k.point;
            }
        });
    }

    // Moves the points of [begin, end) so that the (mid - begin) smallest by
    // coordinate `axis` (equal ones by their index) come first. Which points
    // go to each side follows from the points alone; the order inside a side
    // is the standard library's, until each leaf puts its points in index
    // order.
    void split_at_median(std::size_t begin, std::size_t mid, std::size_t end, std::size_t axis) {
        const std::size_t d = tree.dims;
        blocks_of(begin, end, [&](std::size_t from, std::size_t to) {
            for (std::size_t pos = from; pos < to; ++pos)
                keys[pos] = {tree.coords[pos * d + axis], index[pos],
                             static_cast<std::uint32_t>(pos)};
        });
        select_smallest(begin, mid, end);
        reorder(begin, end);
    }

    // Puts the (mid - begin) smallest keys of [begin, end) first. A large
    // range with threads to spare is narrowed down side by side: two keys of
    // a sorted sample bracket the median, blocks count the keys below and
    // above them and move them to their side, and only the keys between are
    // selected among. The sides hold the same keys either way; only their
    // order inside differs, which no later step depends on.
    void select_smallest(std::size_t begin, std::size_t mid, std::size_t end) {
        SplitKey* const all = keys.get();
        const std::size_t count = end - begin;
        if (count < parallel_select || tbb::this_task_arena::max_concurrency() < 2) {
            std::nth_element(all + begin, all + mid, all + end);
            return;
        }
        constexpr std::size_t samples = 4096, margin = 64;
        const std::size_t step = count / samples;
        std::vector<SplitKey> sample(samples);
        for (std::size_t k = 0; k < samples; ++k) sample[k] = all[begin + k * step];
        std::sort(sample.begin(), sample.end());
        const std::size_t place = (mid - begin) / step;
        const SplitKey lo = sample[place > margin ? place - margin : 0];
        const SplitKey hi = sample[std::min(samples - 1, place + margin)];
        const std::size_t blocks = (count + box_block - 1) / box_block;
        std::vector<std::size_t> below(blocks + 1, 0), above(blocks + 1, 0);
        auto block_range = [&](std::size_t b) {
            return std::pair{begin + b * box_block, std::min(end, begin + (b + 1) * box_block)};
        };
        parallel_for_each_index(blocks, 1, [&](std::size_t b) {
            const auto [from, to] = block_range(b);
            std::size_t less = 0, more = 0;
            for (std::size_t pos = from; pos < to; ++pos) {
                less += all[pos] < lo;
                more += hi < all[pos];
            }
            below[b + 1] = less;
            above[b + 1] = more;
        });
        for (std::size_t b = 0; b < blocks; ++b) {
            below[b + 1] += below[b];
            above[b + 1] += above[b];
        }
        const std::size_t rank = mid - begin, less = below[blocks], more = above[blocks];
        if (!(less <= rank && rank < count - more)) {
            std::nth_element(all + begin, all + mid, all + end);
            return;
        }
        // Below first, then between, then above, each in block order.
        SplitKey* const out = spare.get() + begin;
        const std::size_t between = count - less - more;
        parallel_for_each_index(blocks, 1, [&](std::size_t b) {
            const auto [from, to] = block_range(b);
            std::size_t at_below = below[b], at_above = less + between + above[b];
            std::size_t at_between = less + (from - begin) - below[b] - above[b];
            for (std::size_t pos = from; pos < to; ++pos) {
                const SplitKey& key = all[pos];
                if (key < lo) out[at_below++] = key;
                else if (hi < key) out[at_above++] = key;
                else out[at_between++] = key;
            }
        });
        blocks_of(begin, end, [&](std::size_t from, std::size_t to) {
            std::copy(spare.get() + from, spare.get() + to, all + from);
        });
        std::nth_element(all + begin + less, all + mid, all + begin + less + between);
    }

    // A leaf's points in index order, so that positions follow from the
    // points alone on every platform.
    void order_leaf(std::size_t begin, std::size_t end) {
        for (std::size_t pos = begin; pos < end; ++pos)
            keys[pos] = {0.0, index[pos], static_cast<std::uint32_t>(pos)};
        std::sort(keys.get() + begin, keys.get() + end);
        bool in_order = true;
        for (std::size_t pos = begin; pos < end; ++pos)
            in_order = in_order && keys[pos].from == pos;
        if (!in_order) reorder(begin, end);
    }

    // Builds node `node` over positions [begin, end). Nodes are numbered as a
    // depth-first build that numbers both children when it splits a node
    // would number them: before this node `internal_before` internal nodes
    // were split, each numbering two children after the root.
    void build(std::size_t node, std::uint32_t begin, std::uint32_t end,
               std::size_t internal_before) {
        tree.nodes[node] = {begin, end, -1, -1};
        fit_box(node, begin, end);
        const std::size_t count = end - begin;
        if (count <= leaf_size) {
            order_leaf(begin, end);
            return;
        }

        const std::size_t d = tree.dims;
        std::size_t widest = 0;
        double width = -1.0;
        for (std::size_t j = 0; j < d; ++j) {
            double w = tree.box_hi[node * d + j] - tree.box_lo[node * d + j];
            if (w > width) {
                width = w;
                widest = j;
            }
        }
        const std::uint32_t mid = begin + static_cast<std::uint32_t>(count / 2);
        split_at_median(begin, mid, end, widest);
        const std::size_t left = 1 + 2 * internal_before;
        const std::size_t right = left + 1;
        tree.nodes[node].left = static_cast<std::int32_t>(left);
        tree.nodes[node].right = static_cast<std::int32_t>(right);
        const std::size_t left_before = internal_before + 1;
        const std::size_t right_before = left_before + internal.of(mid - begin);
        if (count < parallel_subtree) {
            build(left, begin, mid, left_before);
            build(right, mid, end, right_before);
            return;
        }
        // The halves are disjoint ranges of positions and of nodes.
        parallel_for_each_index(2, 1, [&](std::size_t half) {
            if (half == 0) build(left, begin, mid, left_before);
            else build(right, mid, end, right_before);
        });
    }
};

}  // namespace

KdTree build_kd_tree(const PointSet& points, std::size_t leaf_size) {
    KdTree tree;
    const std::size_t d = points.dims;
    const std::size_t n = points.size();
    tree.dims = d;
    leaf_size = std::max<std::size_t>(leaf_size, 1);
    std::vector<std::uint32_t> index(n);
    for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<std::uint32_t>(i);
    tree.coords.resize(n * d);
    Builder::blocks_of(0, n, [&](std::size_t from, std::size_t to) {
        std::copy(points.coords.begin() + static_cast<std::ptrdiff_t>(from * d),
                  points.coords.begin() + static_cast<std::ptrdiff_t>(to * d),
                  tree.coords.begin() + static_cast<std::ptrdiff_t>(from * d));
    });

    // Splits at the median of the widest side; depth first, left before
    // right, so leaves come in tree-position order.
    const InternalCounts internal(n, leaf_size);
    const std::size_t node_count = 1 + 2 * internal.of(n);
    tree.nodes.resize(node_count);
    tree.box_lo.resize(node_count * d);
    tree.box_hi.resize(node_count * d);
    Builder{tree, index, internal, leaf_size}.build(0, 0, static_cast<std::uint32_t>(n), 0);

    tree.point = std::move(index);
    if (!points.weight.empty()) {
        tree.weight.resize(n);
        Builder::blocks_of(0, n, [&](std::size_t from, std::size_t to) {
            for (std::size_t pos = from; pos < to; ++pos)
                tree.weight[pos] = points.weight[tree.point[pos]];
        });
    }
    return tree;
}
