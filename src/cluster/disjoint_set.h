// Disjoint sets of the indices 0..n-1, as the spanning tree and the merge tree
// join points into groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The root of every set is its smallest member, and every member's parent is
// no larger than the member itself: joins hang the larger root under the
// smaller one, and path halving only moves a parent to a smaller ancestor.
// That makes the roots of all members computable in one ascending pass.
class DisjointSet {
  public:
    explicit DisjointSet(std::size_t n);

    std::size_t size() const { return parent_.size(); }

    // The root of x's set, halving the path on the way.
    std::uint32_t find(std::uint32_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }

    // Joins the sets whose roots are ra and rb (ra != rb) and returns the
    // root of the union, the smaller of the two.
    std::uint32_t join_roots(std::uint32_t ra, std::uint32_t rb) {
        const std::uint32_t low = ra < rb ? ra : rb;
        const std::uint32_t high = ra < rb ? rb : ra;
        parent_[high] = low;
        return low;
    }

    // Points every member straight at its root, in one ascending pass, and
    // returns the roots: root_of[x] is the smallest member of x's set.
    const std::vector<std::uint32_t>& flatten();

  private:
    std::vector<std::uint32_t> parent_;
};
