// The FCS file written from an FCS input: every event as stored, every
// parameter and keyword of the input's first data set carried over, the two
// label parameters appended.
//
// The DATA keeps the input's data type, byte order and each parameter's
// stored word, byte for byte, so that the project's reader (and any other)
// reads the same values from it as from the input: integers with their $PnB,
// $PnR, $PnE and $PnG, floats and doubles as they are. The label parameters
// take the input's type: 32-bit floats for F data, 64-bit for D, and for I
// data integers of the input's width when every parameter has the same one
// of 16 bits or more, else 16 bits.
//
// Keywords: $BYTEORD (1,2,3,4 or 4,3,2,1, as FCS 3.1 writes the two orders),
// $DATATYPE, $MODE, $PAR, $TOT and the offsets are written anew; of each
// input parameter $PnN, $PnB, $PnE and $PnR are written in the parameter
// block, as read: $PnB of an integer whose width is no whole number of bytes
// (10 or 12 bits in a 16-bit word, in old FCS 2.0 files) as the word's width,
// its value cleared above the bits it had, which reads the same; $PnE of
// float data as 0,0 (the standard's value; the reader takes floats as
// stored), of a linear integer channel as 0,0, of a logarithmic one with f2
// of 0 as f2 1 (what 0 means there); a missing $PnE as 0,0, a missing $PnR
// of float data as 262144, a missing $PnN (FCS 2.0) as Pn. $ORIGINALITY is
// Appended. Every other keyword of the TEXT and supplemental TEXT is carried
// in its order, its name as written: the spillover matrix, the instrument's,
// the parameters' other keywords ($PnS, $PnG, $PnV, ...). Left out: keywords
// with an empty value or name (FCS 3.1 allows neither), a keyword's
// repetitions after its first, parameter keywords of parameters beyond $PAR,
// the few that the TEXT cannot hold as they are (fcs_layout.h), and the
// ANALYSIS segment (its offsets 0).
#pragma once

#include <string>

#include "data/input_file.h"
#include "fcs_out/label_parameters.h"

// Reads the FCS input `file` (opened, its first bytes those of an FCS file)
// again and writes the FCS file at `out_path` through a temporary file.
// Throws RunFailure naming the input when it no longer holds the run's
// events, and naming the FCS file when it cannot be written.
void write_from_fcs(const InputFile& file, const FcsOutRun& run, const std::string& out_path);
