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

// Byte classes: bytes that end or interrupt an unquoted field, and bytes that
// need a look inside a quoted one (line breaks are counted there).
constexpr std::uint8_t special_unquoted = 1;
constexpr std::uint8_t special_quoted = 2;

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> t{};
    t[','] = special_unquoted;
    t['"'] = special_unquoted | special_quoted;
    t['\n'] = special_unquoted | special_quoted;
    t['\r'] = special_unquoted | special_quoted;
    for (int b = 0x80; b < 0x100; ++b) t[b] = special_unquoted | special_quoted;
    return t;
}
constexpr std::array<std::uint8_t, 256> byte_classes = make_byte_classes();

std::uint64_t load_word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// First byte in [p, end) of class `cls`, or end. Eight bytes at a time: every
// special byte is below 0x2D (',' '"' LF CR) or at least 0x80, and most bytes
// of numeric data (digits, '.', '-', 'e') are neither, so a word with no byte
// outside [0x2D, 0x7F] is skipped whole. Otherwise the lowest flagged byte is
// exact (borrows only run upwards) and is looked up in the table.
template <std::uint8_t cls>
char* find_special(char* p, char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t w = load_word(p);
        std::uint64_t candidates = ((w - ones * 0x2D) | w) & high;
        if (candidates == 0) {
            p += 8;
            continue;
        }
        p += std::countr_zero(candidates) / 8;
        if (byte_classes[static_cast<unsigned char>(*p)] & cls) return p;
        ++p;
    }
    while (p < end && !(byte_classes[static_cast<unsigned char>(*p)] & cls)) ++p;
    return p;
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
    for (;;) {
        const std::size_t field_no = s.fields.size() + 1;
        CsvField field;
        field.line = line;
        if (p < end && *p == '"') {
            char* q = p + 1;
            for (;;) {
                q = find_special<special_quoted>(q, end);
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
                if (c == '\r') {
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
                q = find_special<special_unquoted>(q, end);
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
