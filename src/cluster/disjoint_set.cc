#include "cluster/disjoint_set.h"

DisjointSet::DisjointSet(std::size_t n) : parent_(n) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::uint32_t>(i);
}

const std::vector<std::uint32_t>& DisjointSet::flatten() {
    // A parent is smaller than its member, so it already points at its root.
    for (std::uint32_t& p : parent_) p = parent_[p];
    return parent_;
}
