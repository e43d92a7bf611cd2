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
};

// Throws RunFailure naming `span` when it ends before it begins or past the
// end of a file of `file_size` bytes.
void check_span(const FcsSpan& span, std::uint64_t file_size, const std::string& path);

// Locates the events of the data set that starts at file offset `base`.
// Offsets: for FCS3.0 and 3.1, $BEGINDATA/$ENDDATA when they are given and not
// both 0 (they hold offsets above 99,999,999, which the HEADER cannot, and
// win where the two disagree); otherwise the HEADER's. The segment must not
// overlap `others` (the HEADER and TEXT segments) and must hold $TOT events
// (required from FCS3.0 on; an FCS2.0 file without it holds as many as fit).
// An end offset one byte off either way is taken as the $TOT events say, when
// the file holds them. Throws RunFailure naming the keyword or segment and
// the byte offsets at fault.
FcsDataSegment locate_data_segment(const FcsHeader& header, const FcsText& text,
                                   const std::vector<FcsParameter>& params, std::uint64_t base,
                                   std::uint64_t file_size, const std::vector<FcsSpan>& others,
                                   const std::string& path);
