#include "reference_hdbscan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "run_failure.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr std::size_t none = static_cast<std::size_t>(-1);

// One cluster of the condensed tree. Row numbers index the clusterable rows.
struct RefCluster {
    std::vector<std::size_t> rows;  // rows held at birth, ascending
    double birth = 0.0;             // lambda at which the cluster was born
    double stability = 0.0;
    std::vector<std::size_t> children;
    bool selected = false;
};

// Euclidean distance, summed over the columns in order.
double distance(const ConditionedMatrix& matrix, std::size_t a, std::size_t b) {
    double sum = 0.0;
    for (std::size_t j = 0; j < matrix.cols; ++j) {
        const double diff = matrix.at(a, j) - matrix.at(b, j);
        sum += diff * diff;
    }
    return std::sqrt(sum);
}

// lambda - birth, but 0 when both are the same (infinite) level.
double lambda_diff(double lambda, double birth) { return lambda == birth ? 0.0 : lambda - birth; }

bool row_has_nan(const ConditionedMatrix& matrix, std::size_t i) {
    for (std::size_t j = 0; j < matrix.cols; ++j) {
        if (std::isnan(matrix.at(i, j))) return true;
    }
    return false;
}

}  // namespace

std::vector<int> reference_hdbscan_labels(const ConditionedMatrix& matrix, std::size_t m) {
    std::vector<int> labels(matrix.rows, -1);
    std::vector<std::size_t> source;  // matrix row of each clusterable row
    for (std::size_t i = 0; i < matrix.rows; ++i) {
        if (row_has_nan(matrix, i)) {
            labels[i] = -3;
        } else {
            source.push_back(i);
        }
    }
    const std::size_t n = source.size();
    if (m < 2) {
        throw RunFailure("clustering: minimum cluster size " + std::to_string(m) + " is below 2");
    }
    if (m > n) {
        throw RunFailure("clustering: minimum cluster size " + std::to_string(m) +
                         " is above the " + std::to_string(n) + " clusterable events");
    }
    auto dist = [&](std::size_t a, std::size_t b) {
        return distance(matrix, source[a], source[b]);
    };

    // Core distance: the m-th smallest distance from a, its own 0 counting first.
    std::vector<double> core(n);
    std::vector<double> from_a(n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) from_a[b] = dist(a, b);
        std::nth_element(from_a.begin(), from_a.begin() + static_cast<long>(m - 1), from_a.end());
        core[a] = from_a[m - 1];
    }
    auto reach = [&](std::size_t a, std::size_t b) {
        return std::max({core[a], core[b], dist(a, b)});
    };

    // Minimum spanning tree by Prim, kept as an adjacency list.
    std::vector<std::vector<std::pair<std::size_t, double>>> tree(n);
    {
        std::vector<bool> in_tree(n, false);
        std::vector<double> best(n, infinity);
        std::vector<std::size_t> best_from(n, none);
        std::size_t current = 0;
        in_tree[0] = true;
        for (std::size_t step = 1; step < n; ++step) {
            std::size_t pick = none;
            for (std::size_t v = 0; v < n; ++v) {
                if (in_tree[v]) continue;
                const double w = reach(current, v);
                if (best_from[v] == none || w < best[v]) {
                    best[v] = w;
                    best_from[v] = current;
                }
                if (pick == none || best[v] < best[pick]) pick = v;
            }
            in_tree[pick] = true;
            tree[pick].emplace_back(best_from[pick], best[pick]);
            tree[best_from[pick]].emplace_back(pick, best[pick]);
            current = pick;
        }
    }

    // Condensed tree. Clusters are processed in creation order; children are
    // always created after their parent.
    std::vector<RefCluster> clusters(1);
    for (std::size_t r = 0; r < n; ++r) clusters[0].rows.push_back(r);
    std::vector<char> in_group(n, 0);
    std::vector<std::size_t> part_of(n, none);
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        std::vector<std::size_t> group = clusters[c].rows;
        const double birth = clusters[c].birth;
        double stability = 0.0;
        for (;;) {
            for (std::size_t r : group) in_group[r] = 1;
            // The largest tree weight inside the group; a group has at least
            // m >= 2 rows and is connected, so there is one.
            double w = -1.0;
            for (std::size_t r : group) {
                for (const auto& [other, weight] : tree[r]) {
                    if (in_group[other]) w = std::max(w, weight);
                }
            }
            const double lambda = w == 0.0 ? infinity : 1.0 / w;

            // The parts: components of the group over the edges lighter than w,
            // found in ascending order of their lowest row.
            std::vector<std::vector<std::size_t>> parts;
            for (std::size_t r : group) part_of[r] = none;
            for (std::size_t start : group) {
                if (part_of[start] != none) continue;
                std::vector<std::size_t> part{start};
                part_of[start] = parts.size();
                for (std::size_t k = 0; k < part.size(); ++k) {
                    for (const auto& [other, weight] : tree[part[k]]) {
                        if (in_group[other] && weight < w && part_of[other] == none) {
                            part_of[other] = parts.size();
                            part.push_back(other);
                        }
                    }
                }
                std::sort(part.begin(), part.end());
                parts.push_back(std::move(part));
            }
            for (std::size_t r : group) in_group[r] = 0;

            std::vector<std::size_t> big;  // indices into parts
            for (std::size_t p = 0; p < parts.size(); ++p) {
                if (parts[p].size() >= m) big.push_back(p);
            }
            if (big.size() >= 2) {
                // The cluster ends: big parts become children, the rest leave.
                stability += static_cast<double>(group.size()) * lambda_diff(lambda, birth);
                for (std::size_t p : big) {
                    RefCluster child;
                    child.rows = parts[p];
                    child.birth = lambda;
                    clusters[c].children.push_back(clusters.size());
                    clusters.push_back(std::move(child));
                }
                break;
            }
            if (big.size() == 1) {
                // The big part carries the cluster on; the rest leave it.
                const std::size_t leaving = group.size() - parts[big[0]].size();
                stability += static_cast<double>(leaving) * lambda_diff(lambda, birth);
                group = parts[big[0]];
                continue;
            }
            // Nothing big enough is left: every row leaves and the cluster ends.
            stability += static_cast<double>(group.size()) * lambda_diff(lambda, birth);
            break;
        }
        clusters[c].stability = stability;
    }

    // Excess of mass over every cluster but the root, children before parents.
    auto lowest_row = [&](std::size_t c) { return clusters[c].rows.front(); };
    for (std::size_t c = clusters.size() - 1; c >= 1; --c) {
        std::vector<std::size_t> children = clusters[c].children;
        std::sort(children.begin(), children.end(),
                  [&](std::size_t x, std::size_t y) { return lowest_row(x) < lowest_row(y); });
        double children_sum = 0.0;
        for (std::size_t child : children) children_sum += clusters[child].stability;
        if (children_sum > clusters[c].stability) {
            clusters[c].selected = false;
            clusters[c].stability = children_sum;
        } else {
            clusters[c].selected = true;
            std::vector<std::size_t> below = clusters[c].children;
            while (!below.empty()) {
                const std::size_t d = below.back();
                below.pop_back();
                clusters[d].selected = false;
                below.insert(below.end(), clusters[d].children.begin(), clusters[d].children.end());
            }
        }
    }

    // Labels, the selected clusters numbered by their lowest row.
    std::vector<std::size_t> chosen;
    for (std::size_t c = 1; c < clusters.size(); ++c) {
        if (clusters[c].selected) chosen.push_back(c);
    }
    std::sort(chosen.begin(), chosen.end(),
              [&](std::size_t x, std::size_t y) { return lowest_row(x) < lowest_row(y); });
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        for (std::size_t r : clusters[chosen[k]].rows) labels[source[r]] = static_cast<int>(k);
    }
    return labels;
}

bool same_partition(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) return false;
    std::map<int, int> a_to_b, b_to_a;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] < 0 || b[i] < 0) && a[i] != b[i]) return false;
        if (a[i] < 0) continue;
        const auto ia = a_to_b.emplace(a[i], b[i]).first;
        const auto ib = b_to_a.emplace(b[i], a[i]).first;
        if (ia->second != b[i] || ib->second != a[i]) return false;
    }
    return true;
}
