// The FCS file written from an events CSV: every column that holds numbers
// as a parameter of 64-bit floats, the two label parameters after them.
//
// A column is a parameter when the CSV reader would read it as numbers
// (every cell a number or missing): whole numbers and decimals alike become
// the doubles the reader gives (a whole number beyond 2^53 in magnitude
// rounded to the nearest double, as a double column would hold it; a missing
// cell NaN), stored as $DATATYPE D, least significant byte first, so that the
// values read back from the file are the reader's, bit for bit. EventNumberDP
// is such a column like any other, so the events keep the host's numbers.
// Columns with any cell that is no number (names, well labels, comments) are
// left out: an FCS parameter holds numbers only. Parameters keep the columns'
// order and names ($PnN; an empty name becomes "column N", N its place in
// the header, and a name that an earlier column has gets "-2", "-3", ...);
// $PnR is the smallest power of two at or above the column's largest value
// (at least 1, at most 2^53), $PnE 0,0, and $FIL names the CSV file.
//
// The CSV is read twice more for it: once for the columns' types and
// largest values, which the TEXT needs before the events, once for the
// events; both stream it chunk by chunk, so that memory holds a window of
// the file and not its columns.
#pragma once

#include <string>

#include "data/input_file.h"
#include "fcs_out/label_parameters.h"
#include "input_stamp.h"

// Reads the CSV `file` (opened, not yet read) and once more the file at its
// path, which must still be the one `stamp` describes, and writes the FCS
// file at `out_path` through a temporary file. Throws RunFailure naming the
// input when it no longer holds the run's events, and naming the FCS file
// when it cannot be written (also when the CSV has more columns than an FCS
// file may have parameters).
void write_from_csv(InputFile&& file, const InputStamp& stamp, const FcsOutRun& run,
                    const std::string& out_path);
