// Where the events of an FCS data set lie: the DATA segment's offsets from
// the HEADER or from $BEGINDATA/$ENDDATA, checked against the file, the
// other segments and the number of events ($TOT) times the event's width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_parameters.h"
#include "data/fcs/fcs_text.h"

// A segment's first and last byte as file offsets, and its name for reports.
struct FcsSpan {
    std::string name;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

struct FcsDataSegment {
    std::uint64_t begin = 0;        // file offset of the first event
    std::uint64_t events = 0;       // $TOT
    std::uint64_t event_bytes = 0;  // the sum of the parameters' word widths
    // How the offsets departed from the standard and how they were read, one
    // sentence each, for the run's notes.
    std::vector<std::string> notes;
};

// Throws RunFailure naming `span` when it ends before it begins or past the
// end of a file of `file_size` bytes.
void check_span(const FcsSpan& span, std::uint64_t file_size, const std::string& path);

// Locates the events of the data set that starts at file offset `base`.
// Two pairs of offsets may say where they lie: the HEADER's, and
// $BEGINDATA/$ENDDATA (given and not both 0), which hold offsets above
// 99,999,999 that the HEADER cannot. A pair fits when its segment lies inside
// the file, overlaps none of `others` (the HEADER and TEXT segments) and holds
// $TOT events (required from FCS3.0 on; an FCS2.0 file without it holds as
// many as fit). It fits with a tolerance when it is one byte longer (an end
// offset that counted one past the last byte, also one past the end of the
// file) or one byte shorter than the events and the file holds them. The
// pair read is the first that fits exactly, else the first that fits with
// a tolerance, the keywords' pair first for FCS3.0 and 3.1 and the HEADER's
// first for FCS2.0; a tolerance taken, or a pair passed over, is told in the
// notes. Throws RunFailure naming the keyword, or the pairs and the size the
// events need, when none fits.
FcsDataSegment locate_data_segment(const FcsHeader& header, const FcsText& text,
                                   const std::vector<FcsParameter>& params, std::uint64_t base,
                                   std::uint64_t file_size, const std::vector<FcsSpan>& others,
                                   const std::string& path);
