// The parameters of an FCS data set, read from $PAR and the keywords of each
// parameter n: $PnN (short name), $PnS (stain name), $PnB (bits), $PnR
// (range), $PnE (amplification) and $PnG (gain).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/fcs/fcs_data_format.h"
#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_text.h"

struct FcsParameter {
    std::string name;                  // $PnN ("" when an FCS2.0 file gives none)
    std::optional<std::string> stain;  // $PnS
    unsigned bits = 0;                 // $PnB
    unsigned word_bytes = 0;           // bytes of one stored value in the DATA segment
    // Integer data only.
    double range = 0.0;          // $PnR
    std::uint64_t mask = 0;      // the bits of a stored value that count
    double decades = 0.0;        // $PnE f1: 0 for a linear channel
    double log_zero = 1.0;       // $PnE f2, 0 read as 1: the value of channel 0
    std::optional<double> gain;  // $PnG, which divides a linear channel
};

// The bits of a stored integer that count: the lowest b bits, b being the
// smaller of `bits` and the number of bits that the values 0 to `range` - 1
// need (the smallest b with 2^b >= range). So a $PnR of 1024 or of 1000 keeps
// the lowest 10 bits, one of 1025 the lowest 11; bits above them (flags that
// some instruments store there) are cleared.
std::uint64_t range_mask(double range, unsigned bits);

// Bytes that a value of `bits` bits takes in the DATA segment: bits / 8 for
// a whole number of bytes; otherwise (10 or 12 bits in older FCS2.0 files)
// the smallest word of 1, 2, 4 or 8 bytes that holds it.
unsigned word_bytes_for(unsigned bits);

// Reads the parameters 1 to $PAR. Required: $PAR and $PnB; $PnN from FCS3.0
// on; $PnR for integer data. $PnB must be 32 for F data and 64 for D data,
// 1 to 64 for I data. $PnE ("f1,f2", both from 0 up; absent means 0,0) and
// $PnG (above 0) are read for integer data only: float data is taken as
// stored. Throws RunFailure naming the keyword at fault.
std::vector<FcsParameter> read_parameters(const FcsText& text, FcsVersion version, FcsDataType type,
                                          const std::string& path);
