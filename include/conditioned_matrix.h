// The parameters as clustering sees them: n rows (events, input order) by d
// columns (parameters, selection order), every value finite or NaN (missing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ConditionedMatrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;  // row-major: values[i * cols + j]

    double at(std::size_t i, std::size_t j) const { return values[i * cols + j]; }
    double& at(std::size_t i, std::size_t j) { return values[i * cols + j]; }
};

// The conditioned events as clustering takes them: the matrix of every
// event's row, or, when events repeat, of their distinct rows only (in the
// order of their first event), each standing for its events. A row of the
// matrix is then the very row that each of its events would have.
struct ConditionedEvents {
    ConditionedMatrix matrix;
    std::size_t events = 0;
    std::vector<std::uint32_t> row_of_event;  // per event its matrix row; empty: row i is event i
    std::vector<std::uint32_t> weight;        // per matrix row its events; empty: one each
};
