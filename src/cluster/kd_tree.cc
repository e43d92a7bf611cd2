#include "cluster/kd_tree.h"

#include <algorithm>
#include <limits>

namespace {

void fit_box(KdTree& tree, std::size_t node, const PointSet& points,
             const std::vector<std::uint32_t>& index) {
    const std::size_t d = tree.dims;
    double* lo = &tree.box_lo[node * d];
    double* hi = &tree.box_hi[node * d];
    std::fill(lo, lo + d, std::numeric_limits<double>::infinity());
    std::fill(hi, hi + d, -std::numeric_limits<double>::infinity());
    for (std::uint32_t pos = tree.nodes[node].begin; pos < tree.nodes[node].end; ++pos) {
        const double* p = &points.coords[std::size_t{index[pos]} * d];
        for (std::size_t j = 0; j < d; ++j) {
            lo[j] = std::min(lo[j], p[j]);
            hi[j] = std::max(hi[j], p[j]);
        }
    }
}

}  // namespace

KdTree build_kd_tree(const PointSet& points, std::size_t leaf_size) {
    KdTree tree;
    const std::size_t d = points.dims;
    const std::size_t n = points.size();
    tree.dims = d;
    std::vector<std::uint32_t> index(n);
    for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<std::uint32_t>(i);

    leaf_size = std::max<std::size_t>(leaf_size, 1);
    std::size_t expected_nodes = 2 * (n / leaf_size + 1);
    tree.nodes.reserve(expected_nodes);
    tree.box_lo.reserve(expected_nodes * d);
    tree.box_hi.reserve(expected_nodes * d);

    // Depth first, left before right: leaves come in tree-position order.
    std::vector<std::size_t> stack{0};
    tree.nodes.push_back({0, static_cast<std::uint32_t>(n), -1, -1});
    while (!stack.empty()) {
        std::size_t node = stack.back();
        stack.pop_back();
        tree.box_lo.resize(tree.nodes.size() * d);
        tree.box_hi.resize(tree.nodes.size() * d);
        fit_box(tree, node, points, index);
        KdNode current = tree.nodes[node];
        if (current.end - current.begin <= leaf_size) continue;

        std::size_t widest = 0;
        double width = -1.0;
        for (std::size_t j = 0; j < d; ++j) {
            double w = tree.box_hi[node * d + j] - tree.box_lo[node * d + j];
            if (w > width) {
                width = w;
                widest = j;
            }
        }
        std::uint32_t mid = current.begin + (current.end - current.begin) / 2;
        std::nth_element(index.begin() + current.begin, index.begin() + mid,
                         index.begin() + current.end, [&](std::uint32_t a, std::uint32_t b) {
                             double ca = points.coords[std::size_t{a} * d + widest];
                             double cb = points.coords[std::size_t{b} * d + widest];
                             return ca < cb || (ca == cb && a < b);
                         });
        auto left = static_cast<std::int32_t>(tree.nodes.size());
        tree.nodes.push_back({current.begin, mid, -1, -1});
        auto right = static_cast<std::int32_t>(tree.nodes.size());
        tree.nodes.push_back({mid, current.end, -1, -1});
        tree.nodes[node].left = left;
        tree.nodes[node].right = right;
        stack.push_back(static_cast<std::size_t>(right));
        stack.push_back(static_cast<std::size_t>(left));
    }
    tree.box_lo.resize(tree.nodes.size() * d);
    tree.box_hi.resize(tree.nodes.size() * d);

    tree.point = std::move(index);
    if (!points.weight.empty()) {
        tree.weight.resize(n);
        for (std::size_t pos = 0; pos < n; ++pos) tree.weight[pos] = points.weight[tree.point[pos]];
    }
    tree.coords.resize(n * d);
    for (std::size_t pos = 0; pos < n; ++pos) {
        const double* p = &points.coords[std::size_t{tree.point[pos]} * d];
        std::copy(p, p + d, &tree.coords[pos * d]);
    }
    return tree;
}
