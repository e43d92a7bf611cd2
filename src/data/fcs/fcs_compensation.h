// Compensation: the events' true values are the observed ones times the
// inverse of the spillover matrix. With the observed values of the listed
// parameters as a row o, and the matrix S, the compensated row is o S^-1.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/fcs/fcs_spillover.h"

struct FcsCompensation {
    std::vector<std::size_t> params;  // the parameters compensated, in matrix order
    std::vector<double> inverse;      // n x n, row-major: the spillover matrix's inverse
};

// The inverse of the n x n row-major `matrix`, by LU decomposition with
// partial pivoting (the largest remaining entry of each column, the first of
// equals), or nullopt when the matrix is singular: when a pivot is at most
// n * 2^-52 times the largest coefficient's magnitude, or an entry of the
// inverse is not finite. Plain double arithmetic in a fixed order, so the
// result is the same on every machine.
std::optional<std::vector<double>> inverse_matrix(const std::vector<double>& matrix, std::size_t n);

// The compensated values of the parameter at matrix position `j` for `count`
// events: out[i] = sum over k of observed[k][row + i] * inverse[k][j], summed
// in the order of k. `observed` holds one array per matrix parameter, in
// matrix order. Allocates nothing, so it may run inside a parallel loop.
void compensate_column(const FcsCompensation& compensation, std::size_t j,
                       const std::vector<double*>& observed, std::size_t row, std::size_t count,
                       double* out);

// The compensation for `spillover`. Throws RunFailure naming its keyword when
// the matrix is singular, with uncompensated_hint.
FcsCompensation compensation_for(const FcsSpillover& spillover, const std::string& path);
