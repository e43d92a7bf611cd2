// What an FCS file's first data set says before its events are read: the
// HEADER, the TEXT (with a supplemental segment), the events' layout and the
// DATA segment's place. The reader reads the events from it; writers that
// pass a file's events on read it again through the same steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/fcs/fcs_data_segment.h"
#include "data/fcs/fcs_decode.h"
#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_text.h"
#include "data/input_file.h"

struct FcsDataSetHead {
    FcsHeader header;
    FcsText text;
    FcsEventLayout layout;
    FcsDataSegment segment;
    // What the supplemental TEXT offsets departed in, one sentence each (the
    // TEXT's own departures are in `text`, the DATA offsets' in `segment`).
    std::vector<std::string> notes;
};

// Reads the HEADER and TEXT segments of the opened `file` (a supplemental TEXT
// segment too, when $BEGINSTEXT/$ENDSTEXT name one that begins with the
// delimiter), the data format and parameters, and locates the DATA segment,
// counting the bytes read in `bytes_read` (and calling the input's read hook
// after each). Throws RunFailure naming the file, the segment or keyword and
// the byte offset at fault.
FcsDataSetHead read_data_set(const InputFile& file, std::uint64_t& bytes_read);
