// Candidate points of a neighbour search stored by coordinate, and the one
// distance kernel that measures them from a query while counting them
// against selection windows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Points stored by coordinate, for vectorisable distance loops, with the
// number of events each stands for when they are weighted.
struct Candidates {
    std::size_t dims = 0;
    bool weighted = false;  // else every candidate is one event
    std::size_t count = 0;
    std::size_t capacity = 0;
    std::vector<double> by_coordinate;  // coordinate j of candidate c at [j * capacity + c]
    std::vector<std::int64_t> weight;   // weight of candidate c at [c], when weighted

    void reserve(std::size_t wanted) {
        if (weighted && weight.size() < capacity) weight.resize(capacity);
        if (wanted <= capacity) return;
        std::size_t bigger = std::max<std::size_t>({1024, capacity * 2, wanted});
        std::vector<double> moved(dims * bigger);
        for (std::size_t j = 0; j < dims; ++j)
            std::copy_n(by_coordinate.data() + j * capacity, count, moved.data() + j * bigger);
        by_coordinate.swap(moved);
        if (weighted) weight.resize(bigger);
        capacity = bigger;
    }
    void add(const double* p, std::int64_t w) {
        if (count == capacity) reserve(count + 1);
        for (std::size_t j = 0; j < dims; ++j) by_coordinate[j * capacity + count] = p[j];
        if (weighted) weight[count] = w;
        ++count;
    }
    double* coordinate(std::size_t j) { return by_coordinate.data() + j * capacity; }
    const double* coordinate(std::size_t j) const { return by_coordinate.data() + j * capacity; }
};

// A selection window in squared distance and what a pass counted against it.
struct Window {
    double lo2 = 0.0;
    double hi2 = std::numeric_limits<double>::infinity();
    std::int64_t below = 0;      // weight of the candidates under the window
    std::int64_t not_above = 0;  // weight of those under or in it

    bool holds(std::size_t m) const {
        const auto wanted = static_cast<std::int64_t>(m);
        return below < wanted && not_above >= wanted;
    }
};

// The window between squared distances lo2 and hi2, from distances lo and hi,
// widened by far more than the rounding of squaring them.
inline Window window_between(double lo, double hi) {
    Window w;
    w.lo2 = lo * lo * (1.0 - 1e-12);
    w.hi2 = hi * hi * (1.0 + 1e-12);
    return w;
}

// Where the squared distances inside a window are gathered, with their
// candidates' weights when the candidates are weighted.
struct Shell {
    double* dist2 = nullptr;
    std::int64_t* weight = nullptr;
};

// Squared distances from q to candidates [begin, end) into out[0 .. end - begin)
// (the same sums, in the same coordinate order, as squared_distance()),
// counting their weights against both windows in the same pass and gathering
// those inside the first window into `shell`; returns how many it gathered.
std::size_t measure(const Candidates& c, std::size_t begin, std::size_t end, const double* q,
                    double* out, Window& first, Window& second, Shell shell);

// Gathers the squared distances dist2[0 .. end - begin) that measure() gave
// for candidates [begin, end) and that lie inside `w` into `shell`; returns
// how many it gathered.
std::size_t gather_window(const Candidates& c, std::size_t begin, std::size_t end,
                          const double* dist2, const Window& w, Shell shell);

// The smallest of values[0 .. count) at which the weights of the values up to
// it add up to `target` (at least 1 and at most their total weight). With
// unit weights (`weights` null) the target-th smallest. Reorders both arrays.
double select_weighted(double* values, std::int64_t* weights, std::size_t count,
                       std::int64_t target);
