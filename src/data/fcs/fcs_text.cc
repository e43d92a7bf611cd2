#include "data/fcs/fcs_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "base/error_text.h"
#include "data/cell_value.h"
#include "run_failure.h"

namespace {

// Every keyword that the reader looks up besides the parameters' own.
constexpr std::array<std::string_view, 20> listed_names = {
    "$BYTEORD", "$DATATYPE",   "$MODE",     "$PAR",       "$TOT",    "$NEXTDATA", "$BEGINDATA",
    "$ENDDATA", "$BEGINSTEXT", "$ENDSTEXT", "$SPILLOVER", "$SPILL",  "SPILL",     "$CYT",
    "$DATE",    "$BTIM",       "$SRC",      "TUBE NAME",  "$WELLID", "WELL ID",
};

// The parameter keywords kept, $PnX for these letters X.
constexpr std::string_view parameter_letters = "NSBREG";

// Names longer than this are none of the keywords kept.
constexpr std::size_t longest_kept_name = 24;

constexpr std::uint8_t empty_flag = 1;
constexpr std::uint8_t undoubled_flag = 2;

bool is_padding_byte(char c) { return c == ' ' || c == '\0' || c == '\r' || c == '\n'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the keyword named `name` (upper case, trimmed) is kept: its table and
// place, or a null table when it is not kept.
struct SlotPlace {
    std::vector<FcsKeywordSlot> FcsText::*table = nullptr;
    std::size_t index = 0;
};

SlotPlace slot_place(std::string_view name) {
    for (std::size_t i = 0; i < listed_names.size(); ++i) {
        if (listed_names[i] == name) return {&FcsText::listed, i};
    }
    // $P, a parameter number without leading zeros, a letter.
    if (name.size() < 4 || name[0] != '$' || name[1] != 'P' || name[2] == '0') return {};
    std::uint64_t n = 0;
    std::size_t i = 2;
    while (i < name.size() && is_digit(name[i])) {
        n = n * 10 + static_cast<std::uint64_t>(name[i] - '0');
        if (n > fcs_max_parameters) return {};
        ++i;
    }
    if (i == 2 || i + 1 != name.size()) return {};
    const std::size_t letter = parameter_letters.find(name[i]);
    if (letter == std::string_view::npos) return {};
    return {&FcsText::parameter_keywords,
            static_cast<std::size_t>(n - 1) * parameter_letters.size() + letter};
}

// The name of the raw keyword bytes [begin, end) as it is looked up: doubled
// delimiters read as one, spaces around it removed, upper case. False when it
// is longer than any name kept (`out` is then incomplete).
bool kept_name_of(const char* data, std::size_t begin, std::size_t end, char delimiter,
                  std::string& out) {
    out.clear();
    while (begin < end && data[begin] == ' ') ++begin;
    while (end > begin && data[end - 1] == ' ') --end;
    for (std::size_t i = begin; i < end; ++i) {
        if (out.size() == longest_kept_name) return false;
        out.push_back(upper(data[i]));
        if (data[i] == delimiter && i + 1 < end && data[i + 1] == delimiter) ++i;
    }
    return true;
}

std::string full_name_of(const char* data, std::size_t begin, std::size_t end, char delimiter) {
    std::string name;
    while (begin < end && data[begin] == ' ') ++begin;
    while (end > begin && data[end - 1] == ' ') --end;
    name.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        name.push_back(upper(data[i]));
        if (data[i] == delimiter && i + 1 < end && data[i + 1] == delimiter) ++i;
    }
    return name;
}

// The bytes [begin, end) with each doubled delimiter read as one.
std::string unescaped(const char* data, std::size_t begin, std::size_t end, char delimiter) {
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        out.push_back(data[i]);
        if (data[i] == delimiter && i + 1 < end && data[i + 1] == delimiter) ++i;
    }
    return out;
}

// One field as the standard reads it: the bytes [begin, end) of the buffer,
// doubled delimiters included, ended by a single delimiter at `end` when
// `closed`, else by the end of the segment.
struct Field {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closed = false;
};

class FieldScanner {
  public:
    FieldScanner(const char* data, std::size_t begin, std::size_t end, char delimiter)
        : data_(data), pos_(begin), stop_(end), delimiter_(delimiter) {}

    bool next(Field& field) {
        if (pos_ >= stop_) return false;
        field.begin = pos_;
        field.closed = false;
        while (true) {
            const void* hit = std::memchr(data_ + pos_, delimiter_, stop_ - pos_);
            if (hit == nullptr) break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data_);
            if (at + 1 < stop_ && data_[at + 1] == delimiter_) {
                pos_ = at + 2;  // a doubled delimiter: one inside the field
                if (pos_ < stop_) continue;
                break;
            }
            field.end = at;
            field.closed = true;
            pos_ = at + 1;
            return true;
        }
        field.end = stop_;
        pos_ = stop_;
        return true;
    }

  private:
    const char* data_;
    std::size_t pos_;
    std::size_t stop_;
    char delimiter_;
};

// A name as the standard's keywords are written: spaces, '$', a letter, then
// letters and digits, spaces.
bool standard_form(const char* data, const Field& field) {
    std::size_t i = field.begin, end = field.end;
    while (i < end && data[i] == ' ') ++i;
    while (end > i && data[end - 1] == ' ') --end;
    if (end - i < 2 || data[i] != '$' || !is_letter(data[i + 1])) return false;
    for (i += 2; i < end; ++i) {
        if (!is_letter(data[i]) && !is_digit(data[i])) return false;
    }
    return true;
}

// The keywords the standard defines, but for those of a parameter, gate or
// region, which names_standard_keyword reads by their form.
constexpr std::array<std::string_view, 45> standard_names = {
    "$ABRT",          "$BEGINANALYSIS", "$BEGINDATA", "$BEGINSTEXT", "$BTIM",
    "$BYTEORD",       "$CELLS",         "$COM",       "$COMP",       "$CSMODE",
    "$CSVBITS",       "$CYT",           "$CYTSN",     "$DATATYPE",   "$DATE",
    "$ENDANALYSIS",   "$ENDDATA",       "$ENDSTEXT",  "$ETIM",       "$EXP",
    "$FIL",           "$GATE",          "$GATING",    "$INST",       "$LAST_MODIFIED",
    "$LAST_MODIFIER", "$LOST",          "$MODE",      "$NEXTDATA",   "$OP",
    "$ORIGINALITY",   "$PAR",           "$PLATEID",   "$PLATENAME",  "$PROJ",
    "$SMNO",          "$SPILL",         "$SPILLOVER", "$SRC",        "$SYS",
    "$TIMESTEP",      "$TOT",           "$TR",        "$UNICODE",    "$VOL",
};

// Whether `name` (upper case) is `prefix`, a number from 1 up, then one of
// `suffixes` (each a name's end, "" allowed).
bool indexed_name(std::string_view name, std::string_view prefix,
                  std::initializer_list<std::string_view> suffixes) {
    if (name.substr(0, prefix.size()) != prefix) return false;
    std::size_t i = prefix.size();
    if (i >= name.size() || name[i] < '1' || name[i] > '9') return false;
    while (i < name.size() && is_digit(name[i])) ++i;
    const std::string_view rest = name.substr(i);
    for (std::string_view suffix : suffixes) {
        if (rest == suffix) return true;
    }
    return false;
}

// Whether the field is, spaces around it aside, a keyword that the standard
// defines ($TOT, $P3N, $G2E, ...).
bool names_standard_keyword(const char* data, const Field& field, char delimiter) {
    std::string name;
    if (!kept_name_of(data, field.begin, field.end, delimiter, name) || name.size() < 3 ||
        name[0] != '$') {
        return false;
    }
    for (std::string_view standard : standard_names) {
        if (name == standard) return true;
    }
    const std::string_view n = name;
    if (indexed_name(
            n, "$P",
            {"B", "D", "E", "F", "G", "L", "N", "O", "P", "R", "S", "T", "V", "CALIBRATION"}))
        return true;
    if (indexed_name(n, "$G", {"E", "F", "N", "P", "R", "S", "T", "V"})) return true;
    if (indexed_name(n, "$R", {"I", "W"})) return true;
    if (indexed_name(n, "$PK", {""}) || indexed_name(n, "$PKN", {""})) return true;
    return indexed_name(n, "$CSV", {"FLAG"});
}

bool has_text(const char* data, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (data[i] != ' ') return true;
    }
    return false;
}

// Whether the bytes at `begin` (up to `end`) begin as a standard keyword: '$'
// and a letter after any spaces.
bool begins_standard_name(const char* data, std::size_t begin, std::size_t end) {
    while (begin < end && data[begin] == ' ') ++begin;
    return end - begin >= 2 && data[begin] == '$' && is_letter(data[begin + 1]);
}

// A keyword about to be kept: its span is final once the next one is known
// (a value that turns out to hold an undoubled delimiter grows first).
struct Pending {
    bool valid = false;
    FcsKeywordSpan span;
};

FcsKeyword keyword_at(const FcsText& text, const FcsKeywordSpan& span,
                      std::size_t value_bytes = SIZE_MAX);

// Reads the keywords of one segment of `text`: [begin, end) of its bytes,
// after the segment's first delimiter. Adding a segment (keeping) counts them
// and keeps the places of those looked up; visiting hands each to a function
// and changes nothing of the TEXT.
class SegmentParser {
  public:
    // Keeping: the segment is the last one added to `text`.
    SegmentParser(FcsText& text, std::size_t begin, std::size_t end, const std::string& segment,
                  const std::string& path)
        : keep_(&text),
          source_(text),
          departures_(text.departures),
          data_(text.bytes.data()),
          begin_(begin),
          end_(end),
          delimiter_(text.delimiter),
          segment_file_offset_(text.segments.back().file_offset),
          segment_begin_(text.segments.back().begin),
          segment_(segment),
          path_(path) {}

    // Visiting segment `index` of `text`, read whole before.
    SegmentParser(const FcsText& text, std::size_t index,
                  const std::function<void(const FcsTextEntry&)>& visit)
        : visit_(&visit),
          source_(text),
          departures_(scratch_),
          data_(text.bytes.data()),
          begin_(static_cast<std::size_t>(text.segments[index].begin) + 1),
          end_(index + 1 < text.segments.size()
                   ? static_cast<std::size_t>(text.segments[index + 1].begin)
                   : text.bytes.size()),
          delimiter_(text.delimiter),
          segment_file_offset_(text.segments[index].file_offset),
          segment_begin_(text.segments[index].begin),
          segment_(no_name_),
          path_(no_name_) {}

    void parse() {
        const std::uint64_t padding_before = departures_.padding_bytes;
        parse_fields();
        if (departures_.padding_bytes != padding_before) ++departures_.padded_segments;
    }

  private:
    void parse_fields() {
        survey();
        FieldScanner scanner(data_, begin_, end_, delimiter_);
        std::size_t taken = 0;
        auto fetch = [&](Field& field) {
            if (taken == fields_) return false;
            scanner.next(field);
            ++taken;
            if (taken == fields_ && empty_last_value_) field.end = last_end_;
            return true;
        };
        Pending pending;
        Field keyword;
        if (!fetch(keyword)) return;
        while (true) {
            split_empty_values(keyword, pending);
            Field value;
            if (!fetch(value)) {
                if (empty_last_value_) {
                    emit(pending);
                    pending.span =
                        span_of(keyword.begin, keyword.end + 1, keyword.end + 1, empty_flag);
                    pending.valid = true;
                    break;
                }
                throw RunFailure(
                    path_ + ": " + segment_ + ": keyword " +
                    quoted_value(unescaped(data_, keyword.begin, keyword.end, delimiter_)) +
                    " at byte " + std::to_string(file_offset(keyword.begin)) + " has no value");
            }
            if (pending.valid && !standard_form(data_, keyword) &&
                (fields_do_not_pair_ ? standard_form(data_, value)
                                     : names_standard_keyword(data_, value, delimiter_))) {
                // A field where a keyword should stand that reads as none,
                // before one that reads as a standard keyword (when the
                // fields do not pair up), or is one the standard defines:
                // it is the rest of the previous value, after a delimiter
                // that was not doubled.
                pending.span.value_end = static_cast<std::uint32_t>(keyword.end);
                pending.span.flags |= undoubled_flag;
                keyword = value;
                continue;
            }
            if (taken == fields_ && !value.closed) {
                // The last value, its closing delimiter missing: read up to
                // the segment's end, padding there passed over.
                std::size_t content_end = value.end;
                while (content_end > value.begin && is_padding_byte(data_[content_end - 1]))
                    --content_end;
                departures_.padding_bytes += value.end - content_end;
                value.end = content_end;
                departures_.unclosed =
                    FcsKeywordPlace{full_name_of(data_, keyword.begin, keyword.end, delimiter_),
                                    file_offset(keyword.begin)};
            }
            emit(pending);
            pending.span = span_of(keyword.begin, value.begin, value.end, 0);
            pending.valid = true;
            if (!fetch(keyword)) break;
        }
        emit(pending);
    }

    // The first pass: how many fields there are, and what the last one is.
    void survey() {
        FieldScanner scanner(data_, begin_, end_, delimiter_);
        Field field, last;
        std::size_t count = 0;
        while (scanner.next(field)) {
            last = field;
            ++count;
        }
        fields_ = count;
        if (count == 0) return;
        std::size_t content_end = last.end;
        while (content_end > last.begin && is_padding_byte(data_[content_end - 1])) --content_end;
        const bool keyword_place = count % 2 == 1;
        FcsTextDepartures& departures = departures_;
        if (!last.closed) {
            if (content_end == last.begin) {
                // Padding after the last delimiter.
                --fields_;
                departures.padding_bytes += last.end - last.begin;
            } else if (keyword_place && content_end - last.begin >= 2 &&
                       data_[content_end - 1] == delimiter_ &&
                       data_[content_end - 2] == delimiter_) {
                // The segment ends in a doubled delimiter after a keyword: an
                // empty value, the last delimiter closing it.
                empty_last_value_ = true;
                last_end_ = content_end - 2;
                departures.padding_bytes += last.end - content_end;
            }
        } else if (keyword_place && content_end == last.begin) {
            // Padding closed by a delimiter of its own.
            --fields_;
            departures.padding_bytes += last.end - last.begin + 1;
        }
        // Empty values written as a doubled delimiter are the writer's habit
        // when its last value is written so; without that sign, a doubled
        // delimiter in a keyword is taken as an empty value only before a
        // standard keyword.
        empty_values_everywhere_ = empty_last_value_;
        fields_do_not_pair_ = (fields_ + (empty_last_value_ ? 1 : 0)) % 2 == 1;
    }

    // A doubled delimiter inside a field where a keyword stands: by the
    // standard one delimiter in the keyword, but writers that leave values
    // empty write the delimiter after the keyword and the one after the
    // empty value, so that the next keyword follows. Splits those off
    // `keyword` as keywords with an empty value.
    void split_empty_values(Field& keyword, Pending& pending) {
        for (std::size_t i = keyword.begin; i + 1 < keyword.end; ++i) {
            if (data_[i] != delimiter_) continue;
            // data_[i + 1] is the delimiter too: a field holds none alone.
            const bool split =
                has_text(data_, keyword.begin, i) && has_text(data_, i + 2, keyword.end) &&
                (empty_values_everywhere_ || begins_standard_name(data_, i + 2, keyword.end));
            if (split) {
                emit(pending);
                pending.span = span_of(keyword.begin, i + 1, i + 1, empty_flag);
                pending.valid = true;
                keyword.begin = i + 2;
            }
            ++i;
        }
    }

    FcsKeywordSpan span_of(std::size_t name_begin, std::size_t value_begin, std::size_t value_end,
                           std::uint8_t flags) const {
        FcsKeywordSpan span;
        span.name_begin = static_cast<std::uint32_t>(name_begin);
        span.value_begin = static_cast<std::uint32_t>(value_begin);
        span.value_end = static_cast<std::uint32_t>(value_end);
        span.flags = flags;
        return span;
    }

    std::uint64_t file_offset(std::size_t at) const {
        return segment_file_offset_ + (at - segment_begin_);
    }

    void emit(Pending& pending) {
        if (!pending.valid) return;
        pending.valid = false;
        const FcsKeywordSpan& span = pending.span;
        if (visit_ != nullptr) {
            FcsTextEntry entry;
            entry.keyword = keyword_at(source_, span);
            std::size_t begin = span.name_begin, end = span.value_begin - 1;
            while (begin < end && data_[begin] == ' ') ++begin;
            while (end > begin && data_[end - 1] == ' ') --end;
            entry.written_name = unescaped(data_, begin, end, delimiter_);
            (*visit_)(entry);
            return;
        }
        ++keep_->keyword_count;
        const std::size_t name_end = span.value_begin - 1;
        FcsTextDepartures& departures = departures_;
        if ((span.flags & empty_flag) != 0 && departures.empty_values++ == 0) {
            departures.first_empty =
                FcsKeywordPlace{full_name_of(data_, span.name_begin, name_end, delimiter_),
                                file_offset(span.name_begin)};
        }
        if ((span.flags & undoubled_flag) != 0 && departures.undoubled_values++ == 0) {
            departures.first_undoubled =
                FcsKeywordPlace{full_name_of(data_, span.name_begin, name_end, delimiter_),
                                file_offset(span.name_begin)};
            departures.first_undoubled_value =
                unescaped(data_, span.value_begin, span.value_end, delimiter_);
        }
        if (!kept_name_of(data_, span.name_begin, name_end, delimiter_, name_)) return;
        const SlotPlace place = slot_place(name_);
        if (place.table == nullptr) return;
        std::vector<FcsKeywordSlot>& table = (*keep_).*place.table;
        if (place.index >= table.size()) table.resize(place.index + 1);
        FcsKeywordSlot& slot = table[place.index];
        if (slot.first.name_begin == FcsKeywordSpan::none) {
            slot.first = span;
        } else if (slot.other.name_begin == FcsKeywordSpan::none &&
                   unescaped(data_, span.value_begin, span.value_end, delimiter_) !=
                       unescaped(data_, slot.first.value_begin, slot.first.value_end, delimiter_)) {
            slot.other = span;
        }
    }

    FcsText* keep_ = nullptr;
    const std::function<void(const FcsTextEntry&)>* visit_ = nullptr;
    const FcsText& source_;
    FcsTextDepartures scratch_;  // what visiting counts, thrown away
    FcsTextDepartures& departures_;
    const char* data_;
    std::size_t begin_;
    std::size_t end_;
    char delimiter_;
    std::uint64_t segment_file_offset_;
    std::uint64_t segment_begin_;  // the segment's first byte in the TEXT's bytes
    const std::string no_name_;
    const std::string& segment_;
    const std::string& path_;
    std::size_t fields_ = 0;
    std::size_t last_end_ = 0;  // with empty_last_value_: where the last keyword ends
    bool empty_last_value_ = false;
    bool empty_values_everywhere_ = false;
    bool fields_do_not_pair_ = false;
    std::string name_;  // scratch for kept_name_of
};

std::string byte_place(const std::string& path, const FcsKeyword& keyword) {
    return path + ": keyword " + error_text(keyword.name, 60) + " (byte " +
           std::to_string(keyword.offset) + ")";
}

// The keyword at `span`; its value copied up to `value_bytes` of the segment.
FcsKeyword keyword_at(const FcsText& text, const FcsKeywordSpan& span, std::size_t value_bytes) {
    FcsKeyword keyword;
    const std::size_t name_end = span.value_begin - 1;
    keyword.name = full_name_of(text.bytes.data(), span.name_begin, name_end, text.delimiter);
    const std::size_t length = span.value_end - span.value_begin;
    const std::size_t value_end = span.value_begin + std::min(length, value_bytes);
    keyword.value = unescaped(text.bytes.data(), span.value_begin, value_end, text.delimiter);
    const FcsText::Segment* segment = &text.segments.front();
    for (const FcsText::Segment& s : text.segments) {
        if (s.begin <= span.name_begin) segment = &s;
    }
    keyword.offset = segment->file_offset + (span.name_begin - segment->begin);
    keyword.empty = (span.flags & empty_flag) != 0;
    keyword.undoubled = (span.flags & undoubled_flag) != 0;
    return keyword;
}

const FcsKeywordSlot* slot_of(const FcsText& text, std::string_view name) {
    const SlotPlace place = slot_place(name);
    if (place.table == nullptr) {
        throw std::logic_error("the TEXT reader keeps no keyword " + std::string(name));
    }
    const std::vector<FcsKeywordSlot>& table = text.*place.table;
    if (place.index >= table.size() || table[place.index].first.name_begin == FcsKeywordSpan::none)
        return nullptr;
    return &table[place.index];
}

std::string delimiter_text(char delimiter) {
    const auto byte = static_cast<unsigned char>(delimiter);
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + delimiter + "'";
    static const char* const hex = "0123456789ABCDEF";
    return std::string("(byte 0x") + hex[byte >> 4] + hex[byte & 15] + ")";
}

std::string count_of(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string quoted_value(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    quoted.append(error_text(text, 60));
    quoted.push_back('\'');
    return quoted;
}

void add_text_segment(FcsText& text, std::string bytes, std::uint64_t offset,
                      const std::string& segment, const std::string& path) {
    if (bytes.empty()) return;
    if (!text.has_primary) {
        text.has_primary = true;
        text.delimiter = bytes[0];
    }
    const std::size_t begin = text.bytes.size();
    // Places in the segments are kept in 32 bits.
    if (bytes.size() >= FcsKeywordSpan::none - begin) {
        throw RunFailure(path + ": " + segment + " (" + std::to_string(bytes.size()) +
                         " bytes): the TEXT segments together hold more than 4 GiB, more "
                         "than this reader reads");
    }
    if (text.bytes.empty()) {
        text.bytes = std::move(bytes);
    } else {
        text.bytes += bytes;
    }
    text.segments.push_back({begin, offset});
    SegmentParser(text, begin + 1, text.bytes.size(), segment, path).parse();
}

// Throws RunFailure when the slot holds a second value, naming both places.
void check_one_value(const FcsText& text, const FcsKeywordSlot& slot, const std::string& path) {
    if (slot.other.name_begin == FcsKeywordSpan::none) return;
    // The values as the report quotes them, from their first bytes.
    constexpr std::size_t quoted_bytes = 256;
    const FcsKeyword first = keyword_at(text, slot.first, quoted_bytes);
    const FcsKeyword other = keyword_at(text, slot.other, quoted_bytes);
    throw RunFailure(byte_place(path, first) + ": written again at byte " +
                     std::to_string(other.offset) + " with another value (" +
                     quoted_value(first.value) + ", then " + quoted_value(other.value) + ")");
}

std::optional<FcsKeyword> find_keyword(const FcsText& text, std::string_view name,
                                       const std::string& path) {
    const FcsKeywordSlot* slot = slot_of(text, name);
    if (slot == nullptr) return std::nullopt;
    check_one_value(text, *slot, path);
    return keyword_at(text, slot->first);
}

std::optional<FcsRawKeyword> find_raw_keyword(const FcsText& text, std::string_view name,
                                              const std::string& path) {
    const FcsKeywordSlot* slot = slot_of(text, name);
    if (slot == nullptr) return std::nullopt;
    check_one_value(text, *slot, path);
    FcsRawKeyword raw;
    raw.keyword = keyword_at(text, slot->first, 0);
    raw.bytes =
        std::string_view(text.bytes)
            .substr(slot->first.value_begin, slot->first.value_end - slot->first.value_begin);
    return raw;
}

std::optional<FcsKeyword> first_keyword(const FcsText& text, std::string_view name) {
    const FcsKeywordSlot* slot = slot_of(text, name);
    if (slot == nullptr) return std::nullopt;
    return keyword_at(text, slot->first);
}

void for_each_keyword(const FcsText& text, const std::function<void(const FcsTextEntry&)>& visit) {
    for (std::size_t k = 0; k < text.segments.size(); ++k) SegmentParser(text, k, visit).parse();
}

bool reads_back_as_pair(std::string_view name, std::string_view value, char delimiter) {
    const std::string fields = std::string(name) + std::string(value);
    const Field name_field{0, name.size(), true};
    const Field value_field{name.size(), fields.size(), true};
    return standard_form(fields.data(), name_field) ||
           !names_standard_keyword(fields.data(), value_field, delimiter);
}

FcsKeyword required_keyword(const FcsText& text, std::string_view name, const std::string& path) {
    std::optional<FcsKeyword> keyword = find_keyword(text, name, path);
    if (!keyword) {
        throw RunFailure(path + ": the TEXT segment has no " + std::string(name) +
                         " keyword, which reading the data needs");
    }
    return std::move(*keyword);
}

void keyword_failure(const FcsKeyword& keyword, const std::string& path, const std::string& what) {
    throw RunFailure(byte_place(path, keyword) + ": " + what);
}

void check_exact(const FcsKeyword& keyword, const std::string& path) {
    if (keyword.empty) {
        keyword_failure(keyword, path,
                        "has an empty value (a doubled delimiter right after it), which the "
                        "events cannot be read without");
    }
    if (keyword.undoubled) {
        keyword_failure(keyword, path,
                        "its value " + quoted_value(keyword.value) +
                            " holds the TEXT's delimiter without doubling it, so where it ends "
                            "is not certain; the events cannot be read without it");
    }
}

std::uint64_t whole_number_value(const FcsKeyword& keyword, const std::string& path) {
    check_exact(keyword, path);
    const CellValue v = classify_cell(keyword.value);
    if (v.kind != CellKind::integer || v.integer < 0) {
        keyword_failure(keyword, path, quoted_value(keyword.value) + " is not a whole number");
    }
    return static_cast<std::uint64_t>(v.integer);
}

double number_value(const FcsKeyword& keyword, const std::string& path) {
    check_exact(keyword, path);
    const CellValue v = classify_cell(keyword.value);
    if ((v.kind != CellKind::integer && v.kind != CellKind::floating) ||
        !std::isfinite(v.floating)) {
        keyword_failure(keyword, path, quoted_value(keyword.value) + " is not a number");
    }
    return v.floating;
}

std::vector<std::string> text_notes(const FcsText& text) {
    const FcsTextDepartures& d = text.departures;
    std::vector<std::string> notes;
    if (d.padding_bytes > 0) {
        notes.push_back(std::string(d.padded_segments == 1 ? "the TEXT segment ends"
                                                           : "the TEXT segments end") +
                        " in " + count_of(d.padding_bytes, "byte", "bytes") +
                        " of padding (spaces, NULs or line ends) after the last value; passed "
                        "over");
    }
    if (d.unclosed) {
        notes.push_back(
            "the TEXT segment ends without the delimiter that closes its last value "
            "(keyword " +
            error_text(d.unclosed->name, 60) + " at byte " + std::to_string(d.unclosed->offset) +
            "); the value was read up to the segment's end");
    }
    if (d.first_empty) {
        notes.push_back(count_of(d.empty_values, "keyword has", "keywords have") +
                        " an empty value, written as a doubled delimiter after the keyword (the "
                        "first: " +
                        error_text(d.first_empty->name, 60) + " at byte " +
                        std::to_string(d.first_empty->offset) + "); read as empty");
    }
    if (d.first_undoubled) {
        notes.push_back(count_of(d.undoubled_values, "value holds", "values hold") +
                        " the TEXT's delimiter " + delimiter_text(text.delimiter) +
                        " without doubling it (the first: keyword " +
                        error_text(d.first_undoubled->name, 60) + " at byte " +
                        std::to_string(d.first_undoubled->offset) + ", read as " +
                        quoted_value(d.first_undoubled_value) +
                        "); each was read as one value up to the next keyword");
    }
    return notes;
}
