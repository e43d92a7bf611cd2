#include "data/csv/csv_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/utf8.h"

namespace {

// Bytes that end or interrupt a field, or need a look inside a quoted one:
// comma, quotation mark, line feed, carriage return and every byte >= 0x80.
constexpr std::array<bool, 256> make_special_bytes() {
    std::array<bool, 256> t{};
    t[','] = t['"'] = t['\n'] = t['\r'] = true;
    for (std::size_t b = 0x80; b < 0x100; ++b) t[b] = true;
    return t;
}
constexpr std::array<bool, 256> special_bytes = make_special_bytes();

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t high = 0x8080808080808080ull;

std::uint64_t load_word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// High bit of each byte of `w` that may be special. Every special byte is
// below 0x2D (',' '"' LF CR) or at least 0x80, and bytes of numeric data
// (digits, '.', '-', 'e') are neither: (b - 0x2D) | b has its high bit set
// for every byte outside [0x2D, 0x7F]. A borrow from a flagged byte can also
// flag the byte above it (only a '-' right after it), so a flagged byte is a
// candidate that the byte table confirms; no special byte goes unflagged.
std::uint64_t candidate_byte_bits(std::uint64_t w) { return ((w - ones * 0x2D) | w) & high; }

// Bit i set when byte i of [p, min(p + 64, end)) is a candidate. Eight words
// are flagged at once and their high bits gathered into one byte each by a
// multiplication (the partial products never overlap, so nothing carries).
std::uint64_t candidate_mask(const char* p, const char* end) {
    std::uint64_t mask = 0;
    if (end - p >= 64) {
        for (int i = 0; i < 8; ++i) {
            std::uint64_t bits = candidate_byte_bits(load_word(p + 8 * i)) >> 7;
            mask |= ((bits * 0x0102040810204080ull) >> 56) << (8 * i);
        }
    } else {
        for (std::ptrdiff_t i = 0; i < end - p; ++i) {
            if (special_bytes[static_cast<unsigned char>(p[i])]) mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

// Finds special bytes 64 at a time: a field rarely ends a block, so the
// search ends with one bit scan instead of a loop over its bytes, and the
// branch that moves to the next block is taken about once per 64 bytes.
struct SpecialBlocks {
    char* base;  // the mask covers [base, base + 64)
    char* end;
    std::uint64_t mask;
};

SpecialBlocks special_blocks_at(char* p, char* end) { return {p, end, candidate_mask(p, end)}; }

// First special byte at or after `from` (from >= blocks.base), or end.
char* next_special(SpecialBlocks& blocks, char* from) {
    for (;;) {
        std::size_t offset = static_cast<std::size_t>(from - blocks.base);
        if (offset < 64) {
            std::uint64_t m = blocks.mask & (~std::uint64_t{0} << offset);
            if (m != 0) {
                char* candidate = blocks.base + std::countr_zero(m);
                if (special_bytes[static_cast<unsigned char>(*candidate)]) return candidate;
                from = candidate + 1;
                continue;
            }
            from = blocks.base + 64;
        }
        if (from >= blocks.end) return blocks.end;
        blocks.base = from;
        blocks.mask = candidate_mask(from, blocks.end);
    }
}

CsvScan fail(CsvError& error, std::size_t line, std::size_t field, const char* what) {
    error = {line, field, what};
    return CsvScan::failed;
}

// The one UTF-8 step of both field scanners, at a byte >= 0x80: the length of
// its valid sequence (2 to 4), 0 when it is invalid (also when the file ends
// inside it), -1 when the buffered bytes end inside it.
int utf8_step(const char* q, const char* end, bool at_eof) {
    int n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(q),
                                 reinterpret_cast<const unsigned char*>(end));
    return n < 0 && at_eof ? 0 : n;
}

// What the field scanners of one record share: the special-byte blocks, the
// end of the buffered bytes and where to report a fault.
struct FieldScan {
    SpecialBlocks blocks;
    char* end;
    bool at_eof;
    CsvError& error;
    std::size_t limit = std::numeric_limits<std::size_t>::max();  // of the field being scanned
};

constexpr const char* too_long = "the field is longer than any event number or value";

// Whether the field's bytes [from, to) already run past the limit; the fault
// is then recorded.
bool over_limit(FieldScan& s, const char* from, const char* to, std::size_t line,
                std::size_t field_no) {
    if (static_cast<std::size_t>(to - from) <= s.limit) return false;
    s.error = {line, field_no, too_long, s.limit};
    return true;
}

// An unquoted field that begins at p and ends at a comma, a line break or the
// end of the file; `field_end` is set to the first byte past it. A quotation
// mark inside it is a fault.
CsvScan scan_plain_field(FieldScan& s, char* p, std::size_t line, std::size_t field_no,
                         char*& field_end) {
    char* q = p;
    for (;;) {
        q = next_special(s.blocks, q);
        if (over_limit(s, p, q, line, field_no)) return CsvScan::failed;
        if (q == s.end) {
            if (!s.at_eof) return CsvScan::need_more;
            break;
        }
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == ',' || c == '\n' || c == '\r') break;
        if (c == '"')
            return fail(s.error, line, field_no, "quotation mark inside an unquoted field");
        const int n = utf8_step(q, s.end, s.at_eof);
        if (n < 0) return CsvScan::need_more;
        if (n == 0) return fail(s.error, line, field_no, "invalid UTF-8");
        q += n;
    }
    field_end = q;
    return CsvScan::record;
}

// A quoted field whose opening quotation mark is at p. Commas and line breaks
// inside it belong to the value (`line` follows the breaks); two quotation
// marks stand for one. On record, `field` holds the text between the marks
// and `after` points past the closing one, at a separator, a line break or
// the end of the file.
CsvScan scan_quoted_field(FieldScan& s, char* p, std::size_t& line, std::size_t field_no,
                          CsvField& field, char*& after) {
    char* q = p + 1;
    for (;;) {
        q = next_special(s.blocks, q);
        if (over_limit(s, p + 1, q, field.line, field_no)) return CsvScan::failed;
        if (q == s.end) {
            if (!s.at_eof) return CsvScan::need_more;
            return fail(s.error, field.line, field_no,
                        "the quoted field is not closed before the end of the file");
        }
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == '"') {
            if (q + 1 == s.end && !s.at_eof) return CsvScan::need_more;
            if (q + 1 < s.end && q[1] == '"') {
                field.doubled_quotes = true;
                q += 2;
                continue;
            }
            break;
        }
        if (c == ',') {
            ++q;
        } else if (c == '\r') {
            ++line;
            ++q;
        } else if (c == '\n') {
            if (q[-1] != '\r') ++line;  // q[-1] is at worst the opening quote
            ++q;
        } else {
            const int n = utf8_step(q, s.end, s.at_eof);
            if (n < 0) return CsvScan::need_more;
            if (n == 0) return fail(s.error, line, field_no, "invalid UTF-8");
            q += n;
        }
    }
    field.data = p + 1;
    field.size = static_cast<std::size_t>(q - (p + 1));
    after = q + 1;
    if (after == s.end) {
        if (!s.at_eof) return CsvScan::need_more;
    } else if (*after != ',' && *after != '\n' && *after != '\r') {
        return fail(s.error, line, field_no, "text after the closing quotation mark");
    }
    return CsvScan::record;
}

// Appends the fields of one record to its list through a pointer held in a
// register; fields past the keep limit are only counted. `visit`: the record
// has an each_field function (a separate instance, so that the common scan
// pays nothing for it).
template <bool visit>
struct FieldWriter {
    CsvRecord& record;
    CsvField* next;
    CsvField* room_end;  // end of the room that may be written without a check
    bool full;           // the keep limit is reached: fields are only counted
    std::size_t dropped = 0;

    explicit FieldWriter(CsvRecord& r)
        : record(r),
          next(r.fields.items.get() + r.fields.count),
          room_end(room_for(r)),
          full(r.fields.count >= r.keep_limit) {}

    static CsvField* room_for(CsvRecord& r) {
        return r.fields.items.get() + std::min(r.fields.capacity, r.keep_limit);
    }

    void put(const CsvField& field) {
        if constexpr (visit) record.each_field(record.each_field_context, fields_so_far(), field);
        if (next != room_end) {
            *next++ = field;
        } else if (full) {
            ++dropped;
        } else {
            grow_and_put(field);
        }
    }

    void grow_and_put(const CsvField& field) {
        CsvFieldList& list = record.fields;
        list.count = static_cast<std::size_t>(next - list.items.get());
        if (list.count >= record.keep_limit) {
            full = true;
            ++dropped;
            return;
        }
        const std::size_t grown = std::max<std::size_t>(16, list.capacity * 2);
        std::unique_ptr<CsvField[]> bigger(new CsvField[grown]);
        std::copy(list.items.get(), list.items.get() + list.count, bigger.get());
        list.items = std::move(bigger);
        list.capacity = grown;
        next = list.items.get() + list.count;
        room_end = room_for(record);
        *next++ = field;
    }

    std::size_t fields_so_far() const {
        return static_cast<std::size_t>(next - record.fields.items.get()) + dropped;
    }

    // Settles the list's count and the record's field count.
    void finish() {
        record.fields.count = static_cast<std::size_t>(next - record.fields.items.get());
        record.field_count = record.fields.count + dropped;
    }
};

// The common record: unquoted ASCII fields ended by commas and a line feed.
// Walks the candidate bits of 64-byte blocks directly, one bit per field, and
// stops at the start of the first field that needs a closer look (a quotation
// mark, a carriage return, a byte >= 0x80, the end of the buffered bytes);
// the field scanners take over from there. Returns true when it reached the
// line feed that ends the record (p is then past it).
template <bool visit>
bool scan_simple_fields(FieldWriter<visit>& out, char*& p, char* end, std::size_t line) {
    char* field_start = p;
    char* base = p;
    std::uint64_t m = candidate_mask(base, end);
    for (;;) {
        while (m == 0) {
            base += 64;
            if (end - base < 64) {
                p = field_start;
                return false;
            }
            m = candidate_mask(base, end);
        }
        char* q = base + std::countr_zero(m);
        m &= m - 1;
        char c = *q;
        if (static_cast<std::size_t>(q - field_start) > out.record.field_limit) {
            p = field_start;  // the field scanners check it against its limit
            return false;
        }
        if (c == ',' || c == '\n') {
            out.put({field_start, static_cast<std::size_t>(q - field_start), line, false});
            field_start = q + 1;
            if (c == '\n') {
                p = field_start;
                return true;
            }
        } else if (special_bytes[static_cast<unsigned char>(c)]) {
            p = field_start;
            return false;
        }
    }
}

}  // namespace

CsvScan skip_empty_lines(CsvCursor& at, const char* stop, const char* end, bool at_eof) {
    char* p = at.p;
    for (;;) {
        if (p == end) return at_eof ? CsvScan::end : CsvScan::need_more;
        if (p >= stop) return CsvScan::end;
        if (*p == '\n') {
            ++p;
        } else if (*p == '\r') {
            if (p + 1 == end && !at_eof) return CsvScan::need_more;
            ++p;
            if (p < end && *p == '\n') ++p;
        } else {
            return CsvScan::record;
        }
        at.p = p;
        ++at.line;
    }
}

namespace {

template <bool visit>
CsvScan scan_fields_of_record(CsvCursor& at, char* end, bool at_eof, CsvRecord& record,
                              CsvError& error) {
    char* p = at.p;
    std::size_t line = at.line;
    record.fields.count = 0;
    record.doubled_quotes = false;
    record.line = line;
    record.begin = p;
    FieldWriter<visit> out(record);
    if (scan_simple_fields(out, p, end, line)) {
        out.finish();
        at = {p, line + 1};
        return CsvScan::record;
    }
    FieldScan s{special_blocks_at(p, end), end, at_eof, error};
    for (;;) {
        const std::size_t field_no = out.fields_so_far() + 1;
        s.limit = record.limited != nullptr && field_no <= record.keep_limit &&
                          record.limited[field_no - 1] != 0
                      ? record.field_limit
                      : std::numeric_limits<std::size_t>::max();
        CsvField field;
        field.line = line;
        char* after = p;
        CsvScan scanned;
        if (p < end && *p == '"') {
            scanned = scan_quoted_field(s, p, line, field_no, field, after);
        } else {
            scanned = scan_plain_field(s, p, line, field_no, after);
            field.data = p;
            field.size = static_cast<std::size_t>(after - p);
        }
        if (scanned != CsvScan::record) return scanned;
        record.doubled_quotes |= field.doubled_quotes;
        out.put(field);
        p = after;

        if (p == end) break;  // the last record of a file without a final line end
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\n') {
            ++p;
        } else {  // '\r', perhaps followed by '\n'
            if (p + 1 == end && !at_eof) return CsvScan::need_more;
            ++p;
            if (p < end && *p == '\n') ++p;
        }
        ++line;
        break;
    }
    out.finish();
    at = {p, line};
    return CsvScan::record;
}

}  // namespace

CsvScan scan_record(CsvCursor& at, char* end, bool at_eof, CsvRecord& record, CsvError& error) {
    return record.each_field != nullptr
               ? scan_fields_of_record<true>(at, end, at_eof, record, error)
               : scan_fields_of_record<false>(at, end, at_eof, record, error);
}

void undo_doubled_quotes(CsvField& f) {
    if (!f.doubled_quotes) return;
    char* w = f.data;
    for (char* r = f.data; r < f.data + f.size; ++r) {
        *w++ = *r;
        if (*r == '"') ++r;
    }
    f.size = static_cast<std::size_t>(w - f.data);
    f.doubled_quotes = false;
}

std::string_view unquote_into(const CsvField& field, std::string& out) {
    out.clear();
    for (const char* r = field.data; r < field.data + field.size; ++r) {
        out.push_back(*r);
        if (*r == '"') ++r;
    }
    return out;
}
