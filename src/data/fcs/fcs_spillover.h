// The spillover matrix that an FCS file carries for compensation:
// $SPILLOVER (FCS3.1), or SPILL or $SPILL as FCS3.0 instruments write it. Its
// value is n, the n parameter names ($PnN), then the n x n spillover
// coefficients row by row, all separated by commas; row i holds how much of
// the first-named dye's light each listed detector sees.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/fcs/fcs_parameters.h"
#include "data/fcs/fcs_text.h"

struct FcsSpillover {
    FcsKeyword keyword;               // the keyword it was read from
    std::vector<std::size_t> params;  // the parameters listed, in matrix order
    std::vector<double> values;       // n x n coefficients, row-major
};

// The keywords that may hold the matrix, in the order they are looked for.
inline constexpr const char* spillover_keywords[] = {"$SPILLOVER", "$SPILL", "SPILL"};

// Parameters that a matrix may list: its n x n values are decomposed, which
// takes n^3 / 3 steps and 8 n^2 bytes (2,048: under a second, 32 MiB).
inline constexpr std::size_t fcs_max_spillover_parameters = 2048;

// What a report about the matrix ends with.
inline constexpr const char* uncompensated_hint =
    "; --no-compensation reads the file uncompensated";

// Reads the matrix from the first of $SPILLOVER, $SPILL and SPILL that the
// file has; nullopt when it has none, or when the matrix lists no parameter
// (n of 0). Names are matched to $PnN exactly, or else with spaces around
// them ignored. Throws RunFailure naming the keyword and what is wrong (a
// count that is not a whole number, fields missing or left over, a value that
// is not a number, a name that no parameter has or that stands twice, more
// than fcs_max_spillover_parameters), with uncompensated_hint. Reads the
// value where the TEXT holds it: memory beyond the TEXT is the matrix's own.
std::optional<FcsSpillover> read_spillover(const FcsText& text,
                                           const std::vector<FcsParameter>& params,
                                           const std::string& path);
