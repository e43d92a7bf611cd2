// The TEXT segments of an FCS data set: keyword-value pairs between
// delimiters, the delimiter being the segment's first byte. A delimiter inside
// a keyword or value is written twice. Keywords are case-insensitive.
//
// Besides the standard's form, the segment is read as instruments write it:
// padding after the last value; a last value without its closing delimiter;
// empty values, written as a doubled delimiter right after the keyword (before
// a standard keyword, or anywhere when the segment's last value is written
// so); and values holding the delimiter undoubled, where a field standing as
// a keyword reads as none before one that reads as a standard keyword (when
// the fields do not pair up) or that the standard defines (when they do).
// What was read so is counted in FcsTextDepartures, and each keyword read so
// is marked, so that the keywords the events depend on can refuse it
// (check_exact).
//
// Memory: the segments' bytes, and for the keywords this reader looks up
// (fcs_text.cc lists them; $PnN, $PnS, $PnB, $PnR, $PnE and $PnG for n up
// to fcs_max_parameters) their first place and the first place that gives
// another value. Any other keyword is counted and passed over, so that a
// TEXT of millions of keywords costs little more than its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Parameters that a data set may have: $PAR above this is refused.
inline constexpr std::uint64_t fcs_max_parameters = 100'000;

struct FcsKeyword {
    std::string name;          // upper case, surrounding spaces removed
    std::string value;         // as written, doubled delimiters read as one
    std::uint64_t offset = 0;  // file offset of the keyword's first byte
    // Read through a tolerance: the value was empty (a doubled delimiter
    // after the keyword), or holds the delimiter undoubled.
    bool empty = false;
    bool undoubled = false;
};

// A keyword named in a note: its name as read and its file offset.
struct FcsKeywordPlace {
    std::string name;
    std::uint64_t offset = 0;
};

// What the segments held that the standard does not allow, and how it was read.
struct FcsTextDepartures {
    std::uint64_t padding_bytes = 0;          // after the last value, inside a segment
    std::uint64_t padded_segments = 0;        // segments that hold such padding
    std::optional<FcsKeywordPlace> unclosed;  // the keyword whose value ends a segment unclosed
    std::uint64_t empty_values = 0;           // keywords read with an empty value
    std::optional<FcsKeywordPlace> first_empty;
    std::uint64_t undoubled_values = 0;  // values read with an undoubled delimiter
    std::optional<FcsKeywordPlace> first_undoubled;
    std::string first_undoubled_value;
};

// A keyword's place in FcsText::bytes: its name from name_begin to
// value_begin - 1 (the delimiter after it), its value from value_begin to
// value_end; absent while name_begin is `none`.
struct FcsKeywordSpan {
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    std::uint32_t name_begin = none;
    std::uint32_t value_begin = 0;
    std::uint32_t value_end = 0;
    std::uint8_t flags = 0;  // fcs_text.cc: empty, undoubled
};

// Of one keyword name: its first place, and the first later place that gives
// another value.
struct FcsKeywordSlot {
    FcsKeywordSpan first;
    FcsKeywordSpan other;
};

struct FcsText {
    bool has_primary = false;  // the primary segment has been added
    char delimiter = '\0';
    std::uint64_t keyword_count = 0;  // keyword-value pairs of every segment added
    FcsTextDepartures departures;

    // The segments' bytes one after another, and where each begins in them
    // and in the file.
    struct Segment {
        std::uint64_t begin = 0;
        std::uint64_t file_offset = 0;
    };
    std::string bytes;
    std::vector<Segment> segments;
    // The keywords looked up: those of a fixed list, by their place in it,
    // and the parameters' keywords, by (n - 1) * 6 + the letter's place in "NSBREG".
    std::vector<FcsKeywordSlot> listed;
    std::vector<FcsKeywordSlot> parameter_keywords;
};

// Adds the keywords of the segment `bytes`, which starts at file offset
// `offset` with the delimiter: the first segment added is the primary one and
// its first byte sets the delimiter; a supplemental segment must begin with
// the same one (the caller checks). Throws RunFailure naming `path`,
// `segment` and the byte offset for a keyword without a value, and when the
// segments together exceed 4 GiB.
void add_text_segment(FcsText& text, std::string bytes, std::uint64_t offset,
                      const std::string& segment, const std::string& path);

// The keyword `name` (upper case), or nullopt when no segment holds it. A
// keyword written more than once must have the same value each time; when it
// does not, throws RunFailure naming both places. `name` must be one that the
// TEXT keeps (std::logic_error otherwise).
std::optional<FcsKeyword> find_keyword(const FcsText& text, std::string_view name,
                                       const std::string& path);

// find_keyword without copying the value, which is given instead as the
// segment's bytes (doubled delimiters as written; `value` is left empty):
// for a value as large as a spillover matrix.
struct FcsRawKeyword {
    FcsKeyword keyword;
    std::string_view bytes;
};
std::optional<FcsRawKeyword> find_raw_keyword(const FcsText& text, std::string_view name,
                                              const std::string& path);

// The keyword's first value, whatever a later one says: for what the report
// shows, which must not end the run.
std::optional<FcsKeyword> first_keyword(const FcsText& text, std::string_view name);

// A keyword as for_each_keyword gives it: as find_keyword would (its name in
// upper case), and its name as written, doubled delimiters read as one and
// spaces around it removed.
struct FcsTextEntry {
    FcsKeyword keyword;
    std::string written_name;
};

// Calls `visit` with every keyword of the segments added, in the order in
// which they stand (the primary segment's first), read as adding the
// segments read them (empty values and undoubled delimiters as marked there);
// a keyword written more than once comes each time. The segments' bytes are
// read again for it: nothing more is kept of the keywords the TEXT passes over.
void for_each_keyword(const FcsText& text, const std::function<void(const FcsTextEntry&)>& visit);

// Whether the keyword `name` with `value` (both as written in a segment whose
// delimiter is `delimiter`, doubled where they hold it), standing after
// another keyword in a segment whose fields pair up, reads back as that
// keyword and value: false when the name is not of the standard's form ($, a
// letter, letters and digits) and the value names a keyword the standard
// defines, which this reader takes for the rest of the value before, written
// with its delimiter undoubled.
bool reads_back_as_pair(std::string_view name, std::string_view value, char delimiter);

// find_keyword for a keyword the data set cannot be read without: throws
// RunFailure naming it when no segment holds it.
FcsKeyword required_keyword(const FcsText& text, std::string_view name, const std::string& path);

// Throws RunFailure "path: keyword NAME (byte N): what".
[[noreturn]] void keyword_failure(const FcsKeyword& keyword, const std::string& path,
                                  const std::string& what);

// For a keyword that the events depend on: throws through keyword_failure
// when its value was read through a tolerance (empty, or holding an
// undoubled delimiter), which leaves it uncertain.
void check_exact(const FcsKeyword& keyword, const std::string& path);

// The keyword's value as a whole number from 0 up (spaces around it
// ignored); throws through keyword_failure when it is not one or was not
// written exactly.
std::uint64_t whole_number_value(const FcsKeyword& keyword, const std::string& path);

// The keyword's value as a finite decimal number (spaces around it ignored);
// throws through keyword_failure when it is not one or was not written exactly.
double number_value(const FcsKeyword& keyword, const std::string& path);

// `text` as it stands in a report: in single quotes, on one line, cut when long.
std::string quoted_value(std::string_view text);

// One sentence per kind of departure the segments held, for the run's notes.
std::vector<std::string> text_notes(const FcsText& text);
