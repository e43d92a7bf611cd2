// A small FCS writer for the tests: data sets described by their keywords and
// DATA bytes, laid out with a HEADER whose offsets (and the offset keywords)
// it computes, so that a table of cases needs only a few lines per case.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// How the HEADER gives the DATA offsets.
enum class FcsHeaderData {
    offsets,  // the offsets themselves (0 when above 99,999,999)
    zeros,    // 0 and 0, leaving them to $BEGINDATA/$ENDDATA
    blanks,   // eight spaces each
};

struct FcsDataSet {
    std::string version = "FCS3.1";
    char delimiter = '/';
    // TEXT keywords in order, values as meant (the writer doubles delimiters).
    // The offset keywords are added by the writer (see below).
    std::vector<std::pair<std::string, std::string>> keywords;
    // Keywords of a supplemental TEXT segment; none when empty.
    std::vector<std::pair<std::string, std::string>> supplemental;
    std::string data;  // the DATA segment's bytes
    // Zero bytes at the DATA segment's start, before `data`, left as a hole
    // in a written file (a large segment that costs no disk).
    std::uint64_t data_hole = 0;

    FcsHeaderData header_data = FcsHeaderData::offsets;
    // $BEGINDATA/$ENDDATA, $BEGINSTEXT/$ENDSTEXT and $NEXTDATA in the TEXT.
    bool offset_keywords = true;
    std::uint64_t text_at = 256;        // the TEXT segment's first byte
    std::string text_padding;           // bytes after the TEXT's last delimiter, inside it
    std::uint64_t gap_before_data = 0;  // bytes (holes in a written file) before DATA
    std::int64_t data_end_error = 0;    // added to every DATA end offset written
    std::string trailer = "00000000";   // after the DATA segment (the CRC field)

    // Departures from the standard, as instruments write them:
    // keywords written after the offset keywords, last in the TEXT;
    std::vector<std::pair<std::string, std::string>> last_keywords;
    // the names of keywords whose values are written as they are, delimiters
    // undoubled (so that "" writes an empty value as a doubled delimiter);
    std::vector<std::string> verbatim;
    // no delimiter after the last value (before text_padding);
    bool close_text = true;
    // errors added to the HEADER's DATA offsets alone, and to $BEGINDATA and
    // $ENDDATA alone.
    std::int64_t header_begin_error = 0;
    std::int64_t header_end_error = 0;
    std::int64_t keyword_begin_error = 0;
    std::int64_t keyword_end_error = 0;
};

// Sets `name` to `value`, replacing an earlier value or appending.
void set_keyword(FcsDataSet& set, const std::string& name, const std::string& value);
void remove_keyword(FcsDataSet& set, const std::string& name);

// One parameter of fcs_list_mode: the keywords written for it, "" for none.
struct FcsChannel {
    std::string name;            // $PnN
    unsigned bits = 32;          // $PnB, and the stored width (rounded up to 1, 2, 4 or 8 bytes)
    std::string range = "1024";  // $PnR
    std::string amplification = "0,0";  // $PnE
    std::string gain;                   // $PnG
    std::string stain;                  // $PnS
};

// Events encoded as the DATA segment: integers of the given widths in bytes,
// float32 or float64, least or most significant byte first.
std::string fcs_integers(const std::vector<unsigned>& widths, bool big_endian,
                         const std::vector<std::vector<std::uint64_t>>& events);
std::string fcs_floats(bool big_endian, const std::vector<std::vector<float>>& events);
std::string fcs_doubles(bool big_endian, const std::vector<std::vector<double>>& events);

// A list-mode data set with every required keyword: $DATATYPE `type` (I, F
// or D), $BYTEORD 1,2,3,4 or 4,3,2,1, $MODE L, $PAR, $TOT and each channel's
// keywords; `events` are written as the data type stores them (whole numbers
// for I).
FcsDataSet fcs_list_mode(char type, bool big_endian, const std::vector<FcsChannel>& channels,
                         const std::vector<std::vector<double>>& events);

// The file: the data sets one after another, chained by $NEXTDATA. Holes
// (gap_before_data) are kept as pieces apart, so that a written file can be
// sparse.
struct FcsImage {
    std::vector<std::pair<std::uint64_t, std::string>> pieces;  // file offset, bytes
    std::uint64_t size = 0;
};
FcsImage build_fcs(const std::vector<FcsDataSet>& sets);

// The file's bytes (holes as zeros).
std::string fcs_bytes(const std::vector<FcsDataSet>& sets);

// Writes the file at `path`, holes left unwritten.
void write_fcs_file(const std::string& path, const std::vector<FcsDataSet>& sets);

}  // namespace testing_support
