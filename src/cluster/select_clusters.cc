#include "cluster/select_clusters.h"

#include <algorithm>

std::vector<std::uint32_t> select_clusters(const CondensedTree& tree,
                                           const std::vector<std::uint32_t>& lowest_row) {
    const std::size_t count = tree.parent.size();
    std::vector<std::vector<std::uint32_t>> children(count);
    for (std::size_t c = 1; c < count; ++c)
        children[static_cast<std::size_t>(tree.parent[c])].push_back(static_cast<std::uint32_t>(c));

    std::vector<double> stability = tree.stability;
    std::vector<char> chosen(count, 0);
    // Children always have higher numbers than their parent.
    for (std::size_t c = count; c-- > 1;) {
        auto& kids = children[c];
        std::sort(kids.begin(), kids.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return lowest_row[a] < lowest_row[b]; });
        double below = 0.0;
        for (std::uint32_t k : kids) below += stability[k];
        if (below > stability[c]) {
            stability[c] = below;
        } else {
            chosen[c] = 1;
        }
    }
    // A chosen cluster stays selected only when no ancestor was chosen too.
    std::vector<char> covered(count, 0);
    std::vector<std::uint32_t> selected;
    for (std::size_t c = 1; c < count; ++c) {
        bool ancestor = covered[static_cast<std::size_t>(tree.parent[c])] != 0;
        if (chosen[c] && !ancestor) selected.push_back(static_cast<std::uint32_t>(c));
        covered[c] = ancestor || chosen[c];
    }
    return selected;
}
