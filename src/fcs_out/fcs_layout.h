// The segments of a written FCS 3.1 file ahead of its events: the HEADER, the
// primary TEXT and, when the keywords would take the primary TEXT past what
// the HEADER's eight digits reach, a supplemental TEXT, laid out so that the
// DATA segment follows them and the offsets of each stand where the standard
// puts them.
//
// The file is: HEADER (58 bytes: "FCS3.1", four spaces, six offsets of eight
// digits), the primary TEXT from byte 58, then a supplemental TEXT if any,
// then the DATA segment, then the eight ASCII zeros of an unused CRC. The
// primary TEXT begins with $BEGINANALYSIS, $ENDANALYSIS ($BEGINANALYSIS 0:
// no ANALYSIS segment), $BEGINSTEXT, $ENDSTEXT (0 and 0 without a
// supplemental TEXT), $BEGINDATA, $ENDDATA and $NEXTDATA (0: one data set),
// each offset written without padding, the lengths worked out until they
// hold. The HEADER gives the DATA offsets as well, or 0 and 0 when the
// segment ends past 99,999,999 (the keywords then alone give them); a DATA
// segment without events ends one byte before it begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FcsOutKeyword {
    std::string name;
    std::string value;  // not empty
};

// The keywords besides the offset keywords: `fixed` stay in the primary
// TEXT, `movable` go to the supplemental TEXT when the primary TEXT would not
// fit the HEADER with them.
struct FcsOutText {
    std::vector<FcsOutKeyword> fixed;
    std::vector<FcsOutKeyword> movable;
};

// What the HEADER's offsets can name: eight digits.
inline constexpr std::uint64_t header_offset_limit = 99'999'999;

struct FcsOutLayout {
    std::string head;  // the bytes before the DATA segment
    char delimiter = '/';
    std::uint64_t data_begin = 0;
    std::uint64_t data_end = 0;  // data_begin - 1 for no events
    bool supplemental = false;   // the movable keywords are in a supplemental TEXT
    std::size_t dropped = 0;     // movable keywords left out (see lay_out_fcs)
};

// The eight bytes after the DATA segment.
inline constexpr const char* fcs_crc_field = "00000000";

// Lays out `text` before a DATA segment of `data_bytes` bytes. The delimiter
// is the first of / | \ ! ~ ^ # % & * @ ; : + = ? (then any other ASCII
// character but the space) that no keyword or value holds; when each is held
// somewhere, the first that no name holds and no value begins with, doubled
// where it stands inside a value as the standard says (a doubled delimiter in
// a name can read as an empty value, and one at a value's start joins the
// name); failing that too, the first that no fixed keyword holds so, and the
// movable keywords that hold it so are left out (`dropped`), as is a movable
// keyword that the reader would not read back as written
// (reads_back_as_pair: a name not of the standard's form whose value names a
// standard keyword, which only the first keyword of a TEXT may be). `offset_limit`
// is what the HEADER can name (a test may make it smaller to reach the
// supplemental TEXT with small files). Throws RunFailure naming `path` when
// the fixed keywords alone take the primary TEXT past the limit, or no
// delimiter is left.
FcsOutLayout lay_out_fcs(const FcsOutText& text, std::uint64_t data_bytes, const std::string& path,
                         std::uint64_t offset_limit = header_offset_limit);
