#include "fcs_out/fcs_layout.h"

#include <array>
#include <cstddef>

#include "base/error_text.h"
#include "run_failure.h"

namespace {

constexpr std::string_view preferred_delimiters = "/|\\!~^#%&*@;:+=?";

// The bytes that each keyword name or value holds, and those it begins with.
struct ByteUse {
    std::array<bool, 256> anywhere{};
    std::array<bool, 256> first{};
};

void note_bytes(ByteUse& use, const std::string& text) {
    if (!text.empty()) use.first[static_cast<unsigned char>(text[0])] = true;
    for (char c : text) use.anywhere[static_cast<unsigned char>(c)] = true;
}

ByteUse byte_use(const std::vector<FcsOutKeyword>& keywords) {
    ByteUse use;
    for (const FcsOutKeyword& k : keywords) {
        note_bytes(use, k.name);
        note_bytes(use, k.value);
    }
    return use;
}

// The candidates in order of preference.
std::vector<char> candidates() {
    std::vector<char> order(preferred_delimiters.begin(), preferred_delimiters.end());
    for (int c = 1; c < 127; ++c) {
        if (c != ' ' && preferred_delimiters.find(static_cast<char>(c)) == std::string_view::npos)
            order.push_back(static_cast<char>(c));
    }
    return order;
}

bool begins_with(const FcsOutKeyword& k, char c) {
    return (!k.name.empty() && k.name[0] == c) || (!k.value.empty() && k.value[0] == c);
}

void append_escaped(std::string& out, const std::string& text, char delimiter) {
    for (char c : text) {
        out.push_back(c);
        if (c == delimiter) out.push_back(c);
    }
}

void append_pair(std::string& out, const std::string& name, const std::string& value,
                 char delimiter) {
    append_escaped(out, name, delimiter);
    out.push_back(delimiter);
    append_escaped(out, value, delimiter);
    out.push_back(delimiter);
}

void append_field(std::string& out, std::uint64_t value) {
    std::string digits = std::to_string(value);
    out.append(8 - digits.size(), ' ');
    out += digits;
}

struct Offsets {
    std::uint64_t stext_begin = 0, stext_end = 0, data_begin = 0, data_end = 0;
    bool operator==(const Offsets&) const = default;
};

std::string primary_text(const Offsets& at, const std::vector<FcsOutKeyword>& fixed,
                         const std::vector<const FcsOutKeyword*>& movable, bool with_movable,
                         char delimiter) {
    std::string text(1, delimiter);
    const std::pair<const char*, std::uint64_t> offsets[] = {
        {"$BEGINANALYSIS", 0},
        {"$ENDANALYSIS", 0},
        {"$BEGINSTEXT", at.stext_begin},
        {"$ENDSTEXT", at.stext_end},
        {"$BEGINDATA", at.data_begin},
        {"$ENDDATA", at.data_end},
        {"$NEXTDATA", 0},
    };
    for (const auto& [name, value] : offsets) {
        append_pair(text, name, std::to_string(value), delimiter);
    }
    for (const FcsOutKeyword& k : fixed) append_pair(text, k.name, k.value, delimiter);
    if (with_movable) {
        for (const FcsOutKeyword* k : movable) append_pair(text, k->name, k->value, delimiter);
    }
    return text;
}

}  // namespace

FcsOutLayout lay_out_fcs(const FcsOutText& text, std::uint64_t data_bytes, const std::string& path,
                         std::uint64_t offset_limit) {
    const std::string failure = "cannot write the FCS file '" + error_text(path, 200) + "': ";
    FcsOutLayout layout;

    // The delimiter.
    const ByteUse fixed_use = byte_use(text.fixed);
    ByteUse use = byte_use(text.movable);
    for (std::size_t b = 0; b < 256; ++b) {
        use.anywhere[b] = use.anywhere[b] || fixed_use.anywhere[b];
        use.first[b] = use.first[b] || fixed_use.first[b];
    }
    const std::vector<char> order = candidates();
    bool chosen = false;
    bool drop_movable = false;
    const bool* const tables[] = {use.anywhere.data(), use.first.data(), fixed_use.first.data()};
    for (const bool* table : tables) {
        for (char c : order) {
            if (!table[static_cast<unsigned char>(c)]) {
                layout.delimiter = c;
                chosen = true;
                break;
            }
        }
        if (chosen) {
            drop_movable = table == fixed_use.first.data();
            break;
        }
    }
    if (!chosen) {
        throw RunFailure(failure +
                         "its parameters' keywords and values begin with every ASCII "
                         "character, so no TEXT delimiter can stand between them");
    }
    std::vector<const FcsOutKeyword*> movable;
    movable.reserve(text.movable.size());
    for (const FcsOutKeyword& k : text.movable) {
        if (drop_movable && begins_with(k, layout.delimiter)) {
            ++layout.dropped;
        } else {
            movable.push_back(&k);
        }
    }

    // The offsets, until the lengths that their digits give hold.
    const char d = layout.delimiter;
    std::string stext;
    Offsets at;
    std::string primary;
    for (;;) {
        primary = primary_text(at, text.fixed, movable, !layout.supplemental, d);
        const std::uint64_t text_end = 58 + primary.size() - 1;
        if (!layout.supplemental && text_end > offset_limit && !movable.empty()) {
            layout.supplemental = true;
            stext.assign(1, d);
            for (const FcsOutKeyword* k : movable) append_pair(stext, k->name, k->value, d);
            continue;
        }
        Offsets next;
        std::uint64_t after = text_end + 1;
        if (layout.supplemental) {
            next.stext_begin = after;
            next.stext_end = after + stext.size() - 1;
            after = next.stext_end + 1;
        }
        next.data_begin = after;
        next.data_end = after + data_bytes - 1;  // data_begin - 1 when there are no events
        if (next == at) {
            if (text_end > offset_limit) {
                throw RunFailure(failure + "the TEXT keywords of its parameters take " +
                                 std::to_string(primary.size()) +
                                 " bytes, more than an FCS HEADER can name (it reaches byte " +
                                 std::to_string(offset_limit) + ")");
            }
            break;
        }
        at = next;
    }

    const bool data_in_header = at.data_end <= offset_limit && at.data_begin <= offset_limit;
    std::string& head = layout.head;
    head.reserve(58 + primary.size() + stext.size());
    head = "FCS3.1    ";
    append_field(head, 58);
    append_field(head, 58 + primary.size() - 1);
    append_field(head, data_in_header ? at.data_begin : 0);
    append_field(head, data_in_header ? at.data_end : 0);
    append_field(head, 0);
    append_field(head, 0);
    head += primary;
    head += stext;
    layout.data_begin = at.data_begin;
    layout.data_end = at.data_end;
    return layout;
}
