#include "data/fcs/fcs_text.h"

#include <cmath>
#include <cstring>

#include "data/cell_value.h"
#include "base/error_text.h"
#include "run_failure.h"

namespace {

struct Field {
    std::string bytes;
    std::uint64_t offset = 0;
};

bool is_padding(std::string_view bytes) {
    for (char c : bytes) {
        if (c != ' ' && c != '\0' && c != '\r' && c != '\n') return false;
    }
    return true;
}

std::string keyword_name(std::string_view raw) {
    std::size_t begin = 0, end = raw.size();
    while (begin < end && raw[begin] == ' ') ++begin;
    while (end > begin && raw[end - 1] == ' ') --end;
    std::string name(raw.substr(begin, end - begin));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

std::string byte_place(const std::string& path, const FcsKeyword& keyword) {
    return path + ": keyword " + error_text(keyword.name, 60) + " (byte " +
           std::to_string(keyword.offset) + ")";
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

void add_text_segment(FcsText& text, std::string_view bytes, std::uint64_t offset,
                      const std::string& segment, const std::string& path) {
    if (bytes.empty()) return;
    if (!text.has_primary) {
        text.has_primary = true;
        text.delimiter = bytes[0];
    }
    const char delimiter = text.delimiter;

    // Split into fields: a delimiter ends a field unless the next byte is one
    // too, in which case the pair stands for one delimiter inside the field.
    std::vector<Field> fields;
    std::size_t pos = 1;
    bool last_closed = true;
    const char* const data = bytes.data();
    while (pos < bytes.size()) {
        Field field;
        field.offset = offset + pos;
        last_closed = false;
        while (pos < bytes.size()) {
            const void* hit = std::memchr(data + pos, delimiter, bytes.size() - pos);
            if (hit == nullptr) {
                field.bytes.append(data + pos, bytes.size() - pos);
                pos = bytes.size();
                break;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
            field.bytes.append(data + pos, at - pos);
            if (at + 1 < bytes.size() && data[at + 1] == delimiter) {
                field.bytes.push_back(delimiter);
                pos = at + 2;
                continue;
            }
            pos = at + 1;
            last_closed = true;
            break;
        }
        fields.push_back(std::move(field));
    }
    // Bytes after the last delimiter: padding, or a last value that the
    // segment's end offset cut off before its closing delimiter.
    if (!fields.empty() && !last_closed && is_padding(fields.back().bytes)) fields.pop_back();
    if (fields.size() % 2 != 0) {
        const Field& last = fields.back();
        if (is_padding(last.bytes)) {
            fields.pop_back();
        } else {
            throw RunFailure(path + ": " + segment + ": keyword " + quoted_value(last.bytes) +
                             " at byte " + std::to_string(last.offset) + " has no value");
        }
    }
    text.keywords.reserve(text.keywords.size() + fields.size() / 2);
    for (std::size_t k = 0; k + 1 < fields.size(); k += 2) {
        FcsKeyword keyword;
        keyword.name = keyword_name(fields[k].bytes);
        keyword.value = std::move(fields[k + 1].bytes);
        keyword.offset = fields[k].offset;
        text.positions[keyword.name].push_back(text.keywords.size());
        text.keywords.push_back(std::move(keyword));
    }
}

const FcsKeyword* find_keyword(const FcsText& text, const std::string& name,
                               const std::string& path) {
    auto it = text.positions.find(name);
    if (it == text.positions.end()) return nullptr;
    const FcsKeyword& first = text.keywords[it->second.front()];
    for (std::size_t k : it->second) {
        const FcsKeyword& other = text.keywords[k];
        if (other.value != first.value) {
            throw RunFailure(byte_place(path, first) + ": written again at byte " +
                             std::to_string(other.offset) + " with another value (" +
                             quoted_value(first.value) + ", then " + quoted_value(other.value) +
                             ")");
        }
    }
    return &first;
}

const FcsKeyword& required_keyword(const FcsText& text, const std::string& name,
                                   const std::string& path) {
    const FcsKeyword* keyword = find_keyword(text, name, path);
    if (keyword == nullptr) {
        throw RunFailure(path + ": the TEXT segment has no " + name +
                         " keyword, which reading the data needs");
    }
    return *keyword;
}

void keyword_failure(const FcsKeyword& keyword, const std::string& path, const std::string& what) {
    throw RunFailure(byte_place(path, keyword) + ": " + what);
}

std::uint64_t whole_number_value(const FcsKeyword& keyword, const std::string& path) {
    const CellValue v = classify_cell(keyword.value);
    if (v.kind != CellKind::integer || v.integer < 0) {
        keyword_failure(keyword, path, quoted_value(keyword.value) + " is not a whole number");
    }
    return static_cast<std::uint64_t>(v.integer);
}

double number_value(const FcsKeyword& keyword, const std::string& path) {
    const CellValue v = classify_cell(keyword.value);
    if ((v.kind != CellKind::integer && v.kind != CellKind::floating) ||
        !std::isfinite(v.floating)) {
        keyword_failure(keyword, path, quoted_value(keyword.value) + " is not a number");
    }
    return v.floating;
}
