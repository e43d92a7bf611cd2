// Compensation: the events' true values are the observed ones times the
// inverse of the spillover matrix. With the observed values of the listed
// parameters as a row o, and the matrix S, the compensated row is o S^-1.
//
// The matrix is decomposed once (LU, about n^3 / 3 steps); of its inverse
// only the columns of the parameters compensated are solved for (n^2 steps
// each), and each event then takes n steps per compensated parameter. So a
// matrix over a thousand parameters costs a fraction of a second.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/fcs/fcs_spillover.h"

// The LU decomposition with partial pivoting of an n x n matrix: L below the
// diagonal (its diagonal of ones left out) and U from it up, in one n x n
// row-major array; row_of[i] is the original row now at position i.
struct FcsLu {
    std::size_t n = 0;
    std::vector<double> lu;
    std::vector<std::size_t> row_of;
};

// The decomposition of the n x n row-major `matrix` (the largest remaining
// entry of each column as its pivot, the first of equals), or nullopt when
// the matrix is singular: when a pivot is at most n * 2^-52 times the largest
// coefficient's magnitude. Plain double arithmetic in a fixed order, so the
// result is the same on every machine.
std::optional<FcsLu> lu_decomposition(std::vector<double> matrix, std::size_t n);

// Column c of the inverse: the solution x of L U x = P e_c.
std::vector<double> inverse_column(const FcsLu& lu, std::size_t c);

// The whole inverse, row-major, or nullopt when the matrix is singular (as
// lu_decomposition judges it, or an entry of the inverse is not finite).
std::optional<std::vector<double>> inverse_matrix(const std::vector<double>& matrix, std::size_t n);

struct FcsCompensation {
    std::vector<std::size_t> params;  // the parameters of the matrix, in matrix order
    // Per matrix position: the inverse's column, for the positions that are
    // compensated; empty for the others.
    std::vector<std::vector<double>> inverse_columns;
};

// The compensated values of the parameter at matrix position `j` (one of
// those solved for) for `count` events: out[i] = sum over k of
// observed[k][row + i] * inverse[k][j], summed in the order of k. `observed`
// holds one array per matrix parameter, in matrix order. Allocates nothing,
// so it may run inside a parallel loop.
void compensate_column(const FcsCompensation& compensation, std::size_t j,
                       const std::vector<double*>& observed, std::size_t row, std::size_t count,
                       double* out);

// The compensation for `spillover` (its values decomposed where they are),
// its inverse solved for the parameters of `compensated` (parameter indices,
// those the matrix does not list passed over). Throws RunFailure naming its
// keyword when the matrix is singular, with uncompensated_hint.
FcsCompensation compensation_for(FcsSpillover spillover,
                                 const std::vector<std::size_t>& compensated,
                                 const std::string& path);
