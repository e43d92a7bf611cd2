#include "data/csv_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "run_failure.h"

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

[[noreturn]] void fail_at(const CsvScanner& s, std::size_t line, std::size_t field,
                          const char* what) {
    throw RunFailure(s.path + ": line " + std::to_string(line) + ", field " +
                     std::to_string(field) + ": " + what);
}

// Keeps the unconsumed bytes, moves them to the front, grows the buffer when
// they fill it (one record larger than the buffer), and reads until the buffer
// is full or the file ends.
void fill_more(CsvScanner& s) {
    if (s.begin > 0) {
        std::memmove(s.buffer.get(), s.buffer.get() + s.begin, s.end - s.begin);
        s.end -= s.begin;
        s.begin = 0;
    }
    if (s.end == s.capacity) {
        std::size_t grown = s.capacity * 2;
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), s.buffer.get(), s.end);
        s.buffer = std::move(bigger);
        s.capacity = grown;
    }
    while (s.end < s.capacity) {
        ssize_t n = ::read(s.file.fd, s.buffer.get() + s.end, s.capacity - s.end);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunFailure(s.path + ": cannot read: " + std::strerror(errno));
        }
        if (n == 0) {
            s.eof = true;
            break;
        }
        s.end += static_cast<std::size_t>(n);
    }
}

// The common record: unquoted ASCII fields ended by commas and a line feed.
// Walks the candidate bits of 64-byte blocks directly, one bit per field, and
// stops at the start of the first field that needs a closer look (a quotation
// mark, a carriage return, a byte >= 0x80, the end of the buffered bytes);
// the general loop takes over from there. Returns true when it reached the
// line feed that ends the record (p is then past it).
bool scan_simple_fields(CsvScanner& s, char*& p, char* end, std::size_t line) {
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
        if (c == ',' || c == '\n') {
            s.fields.push_back({field_start, static_cast<std::size_t>(q - field_start), line, false});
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

enum class ParseResult { record, need_more, end_of_file };

// Parses one record starting at s.begin, or asks for more bytes (the caller
// refills and the record is parsed again from its start, so nothing here
// survives a refill).
ParseResult parse_record(CsvScanner& s) {
    char* const buf = s.buffer.get();
    char* const end = buf + s.end;
    char* p = buf + s.begin;

    // Empty lines outside quotes are no records.
    for (;;) {
        if (p == end) return s.eof ? ParseResult::end_of_file : ParseResult::need_more;
        if (*p == '\n') {
            ++p;
        } else if (*p == '\r') {
            if (p + 1 == end && !s.eof) return ParseResult::need_more;
            ++p;
            if (p < end && *p == '\n') ++p;
        } else {
            break;
        }
        ++s.line;
        s.begin = static_cast<std::size_t>(p - buf);
    }

    std::size_t line = s.line;
    s.fields.clear();
    s.record_line = line;
    if (scan_simple_fields(s, p, end, line)) {
        s.begin = static_cast<std::size_t>(p - buf);
        s.line = line + 1;
        return ParseResult::record;
    }
    SpecialBlocks blocks = special_blocks_at(p, end);
    for (;;) {
        const std::size_t field_no = s.fields.size() + 1;
        CsvField field;
        field.line = line;
        if (p < end && *p == '"') {
            char* q = p + 1;
            for (;;) {
                q = next_special(blocks, q);
                if (q == end) {
                    if (!s.eof) return ParseResult::need_more;
                    fail_at(s, field.line, field_no,
                            "the quoted field is not closed before the end of the file");
                }
                unsigned char c = static_cast<unsigned char>(*q);
                if (c == '"') {
                    if (q + 1 == end && !s.eof) return ParseResult::need_more;
                    if (q + 1 < end && q[1] == '"') {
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
                    int n = utf8_sequence_length(reinterpret_cast<unsigned char*>(q),
                                                 reinterpret_cast<unsigned char*>(end));
                    if (n < 0 && !s.eof) return ParseResult::need_more;
                    if (n <= 0) fail_at(s, line, field_no, "invalid UTF-8");
                    q += n;
                }
            }
            field.data = p + 1;
            field.size = static_cast<std::size_t>(q - (p + 1));
            p = q + 1;
            if (p == end) {
                if (!s.eof) return ParseResult::need_more;
            } else if (*p != ',' && *p != '\n' && *p != '\r') {
                fail_at(s, line, field_no, "text after the closing quotation mark");
            }
        } else {
            char* q = p;
            for (;;) {
                q = next_special(blocks, q);
                if (q == end) {
                    if (!s.eof) return ParseResult::need_more;
                    break;
                }
                unsigned char c = static_cast<unsigned char>(*q);
                if (c == ',' || c == '\n' || c == '\r') break;
                if (c == '"') fail_at(s, line, field_no,
                                      "quotation mark inside an unquoted field");
                int n = utf8_sequence_length(reinterpret_cast<unsigned char*>(q),
                                             reinterpret_cast<unsigned char*>(end));
                if (n < 0 && !s.eof) return ParseResult::need_more;
                if (n <= 0) fail_at(s, line, field_no, "invalid UTF-8");
                q += n;
            }
            field.data = p;
            field.size = static_cast<std::size_t>(q - p);
            p = q;
        }
        s.fields.push_back(field);

        if (p == end) break;  // the last record of a file without a final line end
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\n') {
            ++p;
        } else {  // '\r', perhaps followed by '\n'
            if (p + 1 == end && !s.eof) return ParseResult::need_more;
            ++p;
            if (p < end && *p == '\n') ++p;
        }
        ++line;
        break;
    }

    // The record is whole: undo doubled quotes in place (the text only shrinks).
    for (CsvField& f : s.fields) {
        if (!f.doubled_quotes) continue;
        char* w = f.data;
        for (char* r = f.data; r < f.data + f.size; ++r) {
            *w++ = *r;
            if (*r == '"') ++r;
        }
        f.size = static_cast<std::size_t>(w - f.data);
    }
    s.begin = static_cast<std::size_t>(p - buf);
    s.line = line;
    return ParseResult::record;
}

}  // namespace

CsvFile::~CsvFile() {
    if (fd >= 0) ::close(fd);
}

int utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
    unsigned char lead = p[0];
    int n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;       // no overlong three-byte forms
        else if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;       // no overlong four-byte forms
        else if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;  // a continuation byte, an overlong two-byte lead, or F5..FF
    }
    for (int i = 1; i < n; ++i) {
        if (p + i >= end) return -1;
        unsigned char c = p[i];
        if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return n;
}

void open_csv(CsvScanner& s, const std::string& path, std::size_t buffer_size) {
    s.path = path;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw RunFailure(path + ": cannot open: " + std::strerror(errno));
    s.file.fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) throw RunFailure(path + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw RunFailure(path + ": is a directory");
    s.capacity = buffer_size < 1 ? 1 : buffer_size;
    s.buffer.reset(new char[s.capacity]);
    s.begin = s.end = 0;
    s.eof = false;
    s.started = false;
    s.line = 1;
}

bool next_record(CsvScanner& s) {
    if (!s.started) {
        while (s.end - s.begin < 3 && !s.eof) fill_more(s);
        if (s.end - s.begin >= 3 && std::memcmp(s.buffer.get() + s.begin, "\xEF\xBB\xBF", 3) == 0)
            s.begin += 3;
        s.started = true;
    }
    for (;;) {
        switch (parse_record(s)) {
            case ParseResult::record: return true;
            case ParseResult::end_of_file: return false;
            case ParseResult::need_more: fill_more(s); break;
        }
    }
}
