// How an FCS data set stores its events: list mode, the data type and the
// byte order ($MODE, $DATATYPE, $BYTEORD).
#pragma once

#include <string>

#include "data/fcs/fcs_text.h"

enum class FcsDataType {
    integer,       // I: unsigned integers of $PnB bits
    single_float,  // F: IEEE 754 binary32
    double_float,  // D: IEEE 754 binary64
};

enum class FcsByteOrder { little_endian, big_endian };

struct FcsDataFormat {
    FcsDataType type = FcsDataType::integer;
    FcsByteOrder byte_order = FcsByteOrder::little_endian;
};

// Reads the three keywords. $MODE must be L (list mode: one event after
// another, its values in parameter order); $DATATYPE I, F or D (A, ASCII
// text, is refused); $BYTEORD the bytes 1 to n in ascending order (least
// significant byte first, as 1,2,3,4 or 1,2) or in descending order (4,3,2,1
// or 2,1). Throws RunFailure naming the keyword for anything else.
FcsDataFormat read_data_format(const FcsText& text, const std::string& path);
