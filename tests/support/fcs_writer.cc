#include "fcs_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {

std::string escaped(const std::string& text, char delimiter) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == delimiter) out.push_back(c);
    }
    return out;
}

std::string segment_text(const std::vector<std::pair<std::string, std::string>>& keywords,
                         char delimiter, const std::vector<std::string>& verbatim = {}) {
    std::string text(1, delimiter);
    for (const auto& [name, value] : keywords) {
        bool as_is = false;
        for (const std::string& v : verbatim) as_is = as_is || v == name;
        text += escaped(name, delimiter);
        text.push_back(delimiter);
        text += as_is ? value : escaped(value, delimiter);
        text.push_back(delimiter);
    }
    return text;
}

std::uint64_t shifted(std::uint64_t offset, std::int64_t error) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + error);
}

std::string header_field(std::uint64_t value, bool blank) {
    if (blank) return std::string(8, ' ');
    if (value > 99'999'999) value = 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%8llu", static_cast<unsigned long long>(value));
    return buf;
}

void append_word(std::string& out, std::uint64_t value, unsigned width, bool big_endian) {
    for (unsigned i = 0; i < width; ++i) {
        const unsigned shift = 8 * (big_endian ? width - 1 - i : i);
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

unsigned stored_width(unsigned bits) {
    if (bits % 8 == 0) return bits / 8;
    return bits < 8 ? 1 : bits < 16 ? 2 : bits < 32 ? 4 : 8;
}

}  // namespace

void set_keyword(FcsDataSet& set, const std::string& name, const std::string& value) {
    for (auto& keyword : set.keywords) {
        if (keyword.first == name) {
            keyword.second = value;
            return;
        }
    }
    set.keywords.emplace_back(name, value);
}

void remove_keyword(FcsDataSet& set, const std::string& name) {
    std::erase_if(set.keywords, [&](const auto& keyword) { return keyword.first == name; });
}

std::string fcs_integers(const std::vector<unsigned>& widths, bool big_endian,
                         const std::vector<std::vector<std::uint64_t>>& events) {
    std::string out;
    for (const auto& event : events) {
        for (std::size_t p = 0; p < widths.size(); ++p) {
            append_word(out, event.at(p), widths[p], big_endian);
        }
    }
    return out;
}

std::string fcs_floats(bool big_endian, const std::vector<std::vector<float>>& events) {
    std::string out;
    for (const auto& event : events) {
        for (float v : event) append_word(out, std::bit_cast<std::uint32_t>(v), 4, big_endian);
    }
    return out;
}

std::string fcs_doubles(bool big_endian, const std::vector<std::vector<double>>& events) {
    std::string out;
    for (const auto& event : events) {
        for (double v : event) append_word(out, std::bit_cast<std::uint64_t>(v), 8, big_endian);
    }
    return out;
}

FcsDataSet fcs_list_mode(char type, bool big_endian, const std::vector<FcsChannel>& channels,
                         const std::vector<std::vector<double>>& events) {
    FcsDataSet set;
    set.keywords = {{"$BYTEORD", big_endian ? "4,3,2,1" : "1,2,3,4"},
                    {"$DATATYPE", std::string(1, type)},
                    {"$MODE", "L"},
                    {"$PAR", std::to_string(channels.size())},
                    {"$TOT", std::to_string(events.size())}};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const FcsChannel& c = channels[i];
        const std::string p = "$P" + std::to_string(i + 1);
        set.keywords.emplace_back(p + "N", c.name);
        set.keywords.emplace_back(p + "B", std::to_string(c.bits));
        if (!c.range.empty()) set.keywords.emplace_back(p + "R", c.range);
        if (!c.amplification.empty()) set.keywords.emplace_back(p + "E", c.amplification);
        if (!c.gain.empty()) set.keywords.emplace_back(p + "G", c.gain);
        if (!c.stain.empty()) set.keywords.emplace_back(p + "S", c.stain);
    }
    if (type == 'I') {
        std::vector<unsigned> widths;
        for (const FcsChannel& c : channels) widths.push_back(stored_width(c.bits));
        std::vector<std::vector<std::uint64_t>> raw;
        for (const auto& event : events) {
            std::vector<std::uint64_t> row;
            for (double v : event) row.push_back(static_cast<std::uint64_t>(v));
            raw.push_back(row);
        }
        set.data = fcs_integers(widths, big_endian, raw);
    } else if (type == 'F') {
        std::vector<std::vector<float>> rows;
        for (const auto& event : events) {
            std::vector<float> row;
            for (double v : event) row.push_back(static_cast<float>(v));
            rows.push_back(row);
        }
        set.data = fcs_floats(big_endian, rows);
    } else {
        set.data = fcs_doubles(big_endian, events);
    }
    return set;
}

FcsImage build_fcs(const std::vector<FcsDataSet>& sets) {
    FcsImage image;
    std::uint64_t base = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const FcsDataSet& set = sets[s];
        const bool last = s + 1 == sets.size();
        std::uint64_t text_end = 0, stext_begin = 0, stext_end = 0, data_begin = 0, data_end = 0,
                      next = 0;
        std::string text, stext;
        // The offsets depend on the TEXT's length, which depends on them: a
        // few rounds settle it.
        for (int round = 0; round < 8; ++round) {
            std::vector<std::pair<std::string, std::string>> keywords = set.keywords;
            if (set.offset_keywords) {
                keywords.emplace_back("$BEGINDATA",
                                      std::to_string(shifted(data_begin, set.keyword_begin_error)));
                keywords.emplace_back("$ENDDATA",
                                      std::to_string(shifted(data_end, set.keyword_end_error)));
                keywords.emplace_back("$BEGINSTEXT", std::to_string(stext_begin));
                keywords.emplace_back("$ENDSTEXT", std::to_string(stext_end));
                keywords.emplace_back("$NEXTDATA", std::to_string(next));
            }
            keywords.insert(keywords.end(), set.last_keywords.begin(), set.last_keywords.end());
            text = segment_text(keywords, set.delimiter, set.verbatim);
            if (!set.close_text) text.pop_back();
            text += set.text_padding;
            stext = set.supplemental.empty() ? std::string()
                                             : segment_text(set.supplemental, set.delimiter);
            const std::uint64_t new_text_end = set.text_at + text.size() - 1;
            const std::uint64_t new_stext_begin = stext.empty() ? 0 : new_text_end + 1;
            const std::uint64_t new_stext_end = stext.empty() ? 0 : new_text_end + stext.size();
            const std::uint64_t after = new_text_end + 1 + stext.size() + set.gap_before_data;
            const std::uint64_t data_size = set.data_hole + set.data.size();
            const std::uint64_t new_data_begin = data_size == 0 ? 0 : after;
            const std::uint64_t new_data_end =
                data_size == 0
                    ? 0
                    : static_cast<std::uint64_t>(static_cast<std::int64_t>(after + data_size - 1) +
                                                 set.data_end_error);
            const std::uint64_t new_next = last ? 0 : after + data_size + set.trailer.size();
            const bool settled = new_text_end == text_end && new_stext_begin == stext_begin &&
                                 new_stext_end == stext_end && new_data_begin == data_begin &&
                                 new_data_end == data_end && new_next == next;
            text_end = new_text_end;
            stext_begin = new_stext_begin;
            stext_end = new_stext_end;
            data_begin = new_data_begin;
            data_end = new_data_end;
            next = new_next;
            if (settled) break;
        }
        const bool blanks = set.header_data == FcsHeaderData::blanks;
        const bool zeros = set.header_data == FcsHeaderData::zeros;
        std::string head =
            set.version + "    " + header_field(set.text_at, false) +
            header_field(text_end, false) +
            header_field(zeros ? 0 : shifted(data_begin, set.header_begin_error), blanks) +
            header_field(zeros ? 0 : shifted(data_end, set.header_end_error), blanks) +
            header_field(0, false) + header_field(0, false);
        if (set.text_at < head.size()) throw std::logic_error("TEXT inside the HEADER");
        head.append(set.text_at - head.size(), ' ');
        image.pieces.emplace_back(base, head + text + stext);
        const std::uint64_t after = set.text_at + text.size() + stext.size() + set.gap_before_data;
        image.pieces.emplace_back(base + after + set.data_hole, set.data + set.trailer);
        image.size = base + after + set.data_hole + set.data.size() + set.trailer.size();
        base = image.size;
    }
    return image;
}

std::string fcs_bytes(const std::vector<FcsDataSet>& sets) {
    const FcsImage image = build_fcs(sets);
    std::string bytes(image.size, '\0');
    for (const auto& [offset, piece] : image.pieces) bytes.replace(offset, piece.size(), piece);
    return bytes;
}

void write_fcs_file(const std::string& path, const std::vector<FcsDataSet>& sets) {
    const FcsImage image = build_fcs(sets);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    bool ok = ::ftruncate(fd, static_cast<off_t>(image.size)) == 0;
    for (const auto& [offset, piece] : image.pieces) {
        std::size_t done = 0;
        while (ok && done < piece.size()) {
            const ssize_t n = ::pwrite(fd, piece.data() + done, piece.size() - done,
                                       static_cast<off_t>(offset + done));
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace testing_support
