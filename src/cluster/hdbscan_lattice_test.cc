// The clustering ends, and is exact, on small inputs of few-level whole-number
// columns with far outliers: the 27 events that once kept the neighbour search
// going for ever, thousands of seeded inputs of that kind (duplicates, zeros
// of both signs, squeezed and standardised columns) against the brute-force
// reference on one and three threads, and the fuzz target's seed inputs. Each
// input runs under a watchdog that ends the test process, naming the input,
// when it has not finished within a time limit far above its cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../fuzz/clustering_entry.h"
#include "cluster/core_distances.h"
#include "cluster/distance.h"
#include "cluster/distinct_points.h"
#include "cluster/kd_tree.h"
#include "cluster/point_set.h"

namespace {

using fuzz_entries::ClusteringInput;

// Ends the process when one piece of work has run longer than the limit: a
// hang becomes a failure that names the input, not a stuck test.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

    // Work on `what` starts now; the limit runs from here.
    void start(std::string what) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            what_ = std::move(what);
            ++started_;
        }
        changed_.notify_one();
    }

  private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            const std::uint64_t seen = started_;
            if (!changed_.wait_for(lock, limit_, [&] { return stopping_ || started_ != seen; })) {
                std::fprintf(stderr, "watchdog: no end after %lld s:\n%s\n",
                             static_cast<long long>(limit_.count()), what_.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::uint64_t started_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// Each input takes milliseconds, under the sanitizers well under a second.
constexpr std::chrono::seconds time_limit{60};

// The 27 events of whole-number channels with 2-4 levels and one far DNA
// value, as conditioning leaves them (DAPI-A, EdU-A, pH3-A): the far value
// squeezes the other DNA levels into 2e-6 of each other around -0.196, so
// that triangle bounds on their core distances lose their last digits.
ClusteringInput far_dna_events() {
    const std::vector<std::vector<double>> rows = {
        {0x1.465655f120c57p+2, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a68be01e729p-3, 0x1.ac1b6d11df4d5p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a4b21300641p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a59ef98f6b5p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a4b21300641p-3, 0x1.002df58cd16c1p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a68be01e729p-3, 0x1.002df58cd16c1p+0, -0x1.09a9ebda89da6p+0},
        {-0x1.91a3c52c715cdp-3, 0x1.002df58cd16c1p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a59ef98f6b5p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a68be01e729p-3, 0x1.002df58cd16c1p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a3c52c715cdp-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a4b21300641p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a59ef98f6b5p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a59ef98f6b5p-3, -0x1.a0b83e7385292p-1, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a59ef98f6b5p-3, 0x1.ac1b6d11df4d5p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a4b21300641p-3, 0x1.002df58cd16c1p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a59ef98f6b5p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a3c52c715cdp-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a4b21300641p-3, -0x1.a0b83e7385292p-1, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a68be01e729p-3, -0x1.a0b83e7385292p-1, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a68be01e729p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a59ef98f6b5p-3, 0x1.002df58cd16c1p+0, -0x1.09a9ebda89da6p+0},
        {-0x1.91a59ef98f6b5p-3, 0x1.002df58cd16c1p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a3c52c715cdp-3, 0x1.002df58cd16c1p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a4b21300641p-3, 0x1.ac1b6d11df4d5p+0, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a4b21300641p-3, -0x1.a0b83e7385292p-1, -0x1.09a9ebda89da6p+0},
        {-0x1.91a68be01e729p-3, -0x1.a0b83e7385292p-1, 0x1.ed6023ba6db9fp-1},
        {-0x1.91a68be01e729p-3, -0x1.a0b83e7385292p-1, 0x1.ed6023ba6db9fp-1},
    };
    ClusteringInput in;
    in.matrix = ConditionedMatrix{rows.size(), 3, {}};
    for (const auto& row : rows)
        in.matrix.values.insert(in.matrix.values.end(), row.begin(), row.end());
    in.m = min_cluster_size(rows.size(), 3);
    return in;
}

// Core distances of the clusterable points, equal ones folded as the
// clustering folds them, by point, against all pairs of events: the m-th
// smallest squared distance, the point's own 0 counted.
std::string core_distance_problem(const ClusteringInput& in) {
    const PointSet points = clusterable_points(in.matrix);
    if (in.m < 2 || in.m > points.size()) return {};
    const DistinctPoints distinct = fold_equal_points(points);
    const PointSet& searched = distinct.folded() ? distinct.points : points;
    const std::vector<double> expected = [&] {
        std::vector<double> out(searched.size()), d2(points.size());
        for (std::size_t a = 0; a < searched.size(); ++a) {
            for (std::size_t b = 0; b < points.size(); ++b)
                d2[b] = squared_distance(&searched.coords[a * searched.dims],
                                         &points.coords[b * points.dims], points.dims);
            std::nth_element(d2.begin(), d2.begin() + static_cast<std::ptrdiff_t>(in.m - 1),
                             d2.end());
            out[a] = std::sqrt(d2[in.m - 1]);
        }
        return out;
    }();
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
        const std::vector<double> core = with_thread_limit(threads, [&] {
            const KdTree tree = build_kd_tree(searched, 4);
            const std::vector<double> by_position = core_distances(tree, in.m);
            std::vector<double> by_point(searched.size());
            for (std::size_t pos = 0; pos < tree.size(); ++pos)
                by_point[tree.point[pos]] = by_position[pos];
            return by_point;
        });
        for (std::size_t i = 0; i < core.size(); ++i) {
            if (core[i] != expected[i]) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "core distance of point %zu on %zu threads: %a, all pairs %a", i,
                              threads, core[i], expected[i]);
                return text;
            }
        }
    }
    return {};
}

TEST(HdbscanLatticeTest, FarDnaValueAmongFewLevelsEnds) {
    Watchdog watchdog(time_limit);
    const ClusteringInput in = far_dna_events();
    ASSERT_EQ(in.m, 9u);
    watchdog.start("the 27 events with one far DNA value");
    EXPECT_EQ(core_distance_problem(in), "");
    EXPECT_EQ(fuzz_entries::clustering_problem(in), "");
    // And with leaves small enough for the points to be searched in several
    // groups, each by its own window.
    const PointSet points = clusterable_points(in.matrix);
    const DistinctPoints distinct = fold_equal_points(points);
    for (const std::size_t leaf : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        const KdTree tree = build_kd_tree(distinct.points, leaf);
        const std::vector<double> core = core_distances(tree, in.m);
        for (double c : core) EXPECT_TRUE(std::isfinite(c) && c > 0.0);
    }
}

// Seeded random bytes through the fuzz target's decoder: 1 to 4 columns of
// 1 to 4 levels, far values in about one value of 30 (or none, or many),
// 2 to 150 rows, every form and minimum size the decoder knows.
std::vector<std::uint8_t> random_input_bytes(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto below = [&](std::uint64_t n) { return static_cast<std::uint8_t>(rng() % n); };
    std::vector<std::uint8_t> bytes;
    const std::uint8_t shape = below(256);
    bytes.push_back(shape);
    bytes.push_back(below(256));
    const std::size_t d = 1 + shape % 4;
    for (std::size_t j = 0; j < 2 * d; ++j) bytes.push_back(below(256));
    const std::size_t rows = 2 + rng() % 149;
    const std::uint64_t far_in = std::uint64_t{1} << (rng() % 7);  // one value in 1 .. 64 is far
    const bool any_far = rng() % 8 != 0;
    const bool missing = rng() % 16 == 0;
    for (std::size_t i = 0; i < rows * d; ++i) {
        if (any_far && rng() % (far_in * 8) == 0) {
            bytes.push_back(static_cast<std::uint8_t>(fuzz_entries::first_far_byte + below(8)));
        } else if (missing && rng() % 40 == 0) {
            bytes.push_back(fuzz_entries::missing_byte);
        } else {
            bytes.push_back(below(fuzz_entries::missing_byte));
        }
    }
    return bytes;
}

TEST(HdbscanLatticeTest, FewLevelsWithFarValuesAgreeWithReference) {
    constexpr std::size_t cases = 4000;
    Watchdog watchdog(time_limit);
    std::size_t failures = 0, clustered = 0, with_far = 0;
    for (std::size_t k = 0; k < cases && failures < 5; ++k) {
        const std::uint64_t seed = 0x1a77'1ce0'0000 + k;
        const std::vector<std::uint8_t> bytes = random_input_bytes(seed);
        const ClusteringInput in = fuzz_entries::clustering_input(bytes.data(), bytes.size());
        const std::string what =
            "seed " + std::to_string(seed) + ", " + fuzz_entries::describe_clustering_input(in);
        watchdog.start(what);
        std::string problem = core_distance_problem(in);
        if (problem.empty()) problem = fuzz_entries::clustering_problem(in);
        if (!problem.empty()) {
            ADD_FAILURE() << problem << "\n" << what;
            ++failures;
        }
        clustered += in.m >= 2 && in.m <= in.matrix.rows;
        with_far += std::any_of(in.matrix.values.begin(), in.matrix.values.end(),
                                [](double x) { return std::fabs(x) >= 1e6; });
    }
    // The inputs reach real clusterings and far values.
    EXPECT_GT(clustered, cases / 2);
    EXPECT_GT(with_far, cases / 4);
}

// The fuzz target's seed inputs, the 27 events among them in the decoder's
// bytes, pass its checks here too.
TEST(HdbscanLatticeTest, FuzzSeedInputsAgreeWithReference) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(CELLCYCLE_SOURCE_DIR) / "fuzz" / "corpus" / "clustering";
    Watchdog watchdog(time_limit);
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        const ClusteringInput in = fuzz_entries::clustering_input(bytes.data(), bytes.size());
        watchdog.start(entry.path().string());
        EXPECT_EQ(core_distance_problem(in), "") << entry.path();
        EXPECT_EQ(fuzz_entries::clustering_problem(in), "") << entry.path();
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

}  // namespace
