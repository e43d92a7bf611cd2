// The TEXT segments of an FCS data set: keyword-value pairs between
// delimiters, the delimiter being the segment's first byte. A delimiter inside
// a keyword or value is written twice. Keywords are case-insensitive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct FcsKeyword {
    std::string name;          // upper case, surrounding spaces removed
    std::string value;         // as written, doubled delimiters read as one
    std::uint64_t offset = 0;  // file offset of the keyword's first byte
};

struct FcsText {
    bool has_primary = false;  // the primary segment has been added
    char delimiter = '\0';
    // The primary segment's keywords in file order, then the supplemental one's.
    std::vector<FcsKeyword> keywords;
    // Positions in `keywords` of each name.
    std::unordered_map<std::string, std::vector<std::size_t>> positions;
};

// Adds the keywords of the segment `bytes`, which starts at file offset
// `offset` with the delimiter: the first segment added is the primary one and
// its first byte sets the delimiter; a supplemental segment must begin with
// the same one (the caller checks). The segment ends at the last delimiter; what follows it is
// padding when it is only spaces, NULs and line ends, and otherwise a last
// value whose closing delimiter lies just past the segment. Throws RunFailure
// naming `path`, `segment` and the byte offset for a keyword without a value.
void add_text_segment(FcsText& text, std::string_view bytes, std::uint64_t offset,
                      const std::string& segment, const std::string& path);

// The keyword `name` (upper case), or null when neither segment holds it. A
// keyword written more than once must have the same value each time; when it
// does not, throws RunFailure naming both places.
const FcsKeyword* find_keyword(const FcsText& text, const std::string& name,
                               const std::string& path);

// find_keyword for a keyword the data set cannot be read without: throws
// RunFailure naming it when neither segment holds it.
const FcsKeyword& required_keyword(const FcsText& text, const std::string& name,
                                   const std::string& path);

// Throws RunFailure "path: keyword NAME (byte N): what".
[[noreturn]] void keyword_failure(const FcsKeyword& keyword, const std::string& path,
                                  const std::string& what);

// The keyword's value as a whole number from 0 up (spaces around it
// ignored); throws through keyword_failure when it is not one.
std::uint64_t whole_number_value(const FcsKeyword& keyword, const std::string& path);

// The keyword's value as a finite decimal number (spaces around it ignored);
// throws through keyword_failure when it is not one.
double number_value(const FcsKeyword& keyword, const std::string& path);

// `text` as it stands in a report: in single quotes, on one line, cut when long.
std::string quoted_value(std::string_view text);
