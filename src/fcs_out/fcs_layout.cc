/*
 * Builds all the bytes that come before the events: it picks a delimiter, drops the movable
 * keywords that cannot stand with it, settles the offsets and joins HEADER, primary TEXT and
 * supplemental TEXT. The order matters, since the delimiter decides which keywords stay and how
 * many bytes doubling adds. The offsets are written inside the text whose length they depend on,
 * so the primary TEXT is built again from the offsets of the pass before until they no longer
 * change. Both failures are thrown before the head is put together.
 */
#include "fcs_out/fcs_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/error_text.h"
#include "data/fcs/fcs_text.h"
#include "run_failure.h"

namespace {

constexpr std::string_view preferred_delimiters = "/|\\!~^#%&*@;:+=?";

// Which bytes the keywords use: anywhere, in a name, at a value's start.
struct ByteUse {
    std::array<bool, 256> anywhere{};
    std::array<bool, 256> in_name{};
    std::array<bool, 256> value_first{};

    void add(const FcsOutKeyword& k) {
        for (char c : k.name) anywhere[byte(c)] = in_name[byte(c)] = true;
        for (char c : k.value) anywhere[byte(c)] = true;
        if (!k.value.empty()) value_first[byte(k.value[0])] = true;
    }
    // Whether `c` may stand between the keywords doubled where they hold it:
    // a doubled delimiter is one inside a value, but in a name it may read
    // as an empty value, and at a value's start it joins the name.
    bool doubles(char c) const { return !in_name[byte(c)] && !value_first[byte(c)]; }
    // A plain char may be signed, so the byte 0xE9 could index as a negative number; through
    // unsigned char it is 233, within the 256 entries.
    static std::size_t byte(char c) { return static_cast<unsigned char>(c); }
};

// The candidates in order of preference.
std::vector<char> candidates() {
    std::vector<char> order(preferred_delimiters.begin(), preferred_delimiters.end());
    // NUL, the space and DEL (127) are never offered, which leaves 109 characters after the 16
    // preferred ones.
    for (int c = 1; c < 127; ++c) {
        if (c != ' ' && preferred_delimiters.find(static_cast<char>(c)) == std::string_view::npos)
            order.push_back(static_cast<char>(c));
    }
    return order;
}

// Whether a keyword stands in the way of `c` as a delimiter (see ByteUse).
bool blocks(const FcsOutKeyword& k, char c) {
    // The opposite of ByteUse::doubles for a single keyword. The two must agree: level 2 picks the
    // delimiter with one and drops keywords with the other.
    return k.name.find(c) != std::string::npos || (!k.value.empty() && k.value[0] == c);
}

// With '/' as the delimiter, "G1/2" is written as "G1//2".
void append_escaped(std::string& out, const std::string& text, char delimiter) {
    for (char c : text) {
        out.push_back(c);
        if (c == delimiter) out.push_back(c);
    }
}

// Writes no delimiter ahead of the name: the caller puts the text's first one, and each pair ends
// with the one that the next name follows. $PAR with 1 becomes "$PAR/1/".
void append_pair(std::string& out, const std::string& name, const std::string& value,
                 char delimiter) {
    append_escaped(out, name, delimiter);
    out.push_back(delimiter);
    append_escaped(out, value, delimiter);
    out.push_back(delimiter);
}

// Right-aligns the number in eight bytes. It must have at most eight digits: the subtraction is
// unsigned, so a ninth digit would wrap it to a huge count of spaces.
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

    // The delimiter: one that no keyword holds, else one that the keywords
    // hold only inside values, else one that the fixed keywords allow, the
    // movable ones that hold it as they may not left out.
    ByteUse fixed_use, use;
    for (const FcsOutKeyword& k : text.fixed) fixed_use.add(k);
    // A copy, so that `fixed_use` still describes the fixed keywords alone for level 2.
    use = fixed_use;
    for (const FcsOutKeyword& k : text.movable) use.add(k);
    const std::vector<char> order = candidates();
    int level = 0;
    for (; level < 3; ++level) {
        // A value "G1/2" rules out '/' at level 0, which goes on to '|'. Level 1 is reached only
        // when every candidate is held somewhere.
        const auto fits = [&](char c) {
            if (level == 0) return !use.anywhere[ByteUse::byte(c)];
            return level == 1 ? use.doubles(c) : fixed_use.doubles(c);
        };
        const auto found = std::find_if(order.begin(), order.end(), fits);
        if (found != order.end()) {
            layout.delimiter = *found;
            break;
        }
    }
    if (level == 3) {
        throw RunFailure(failure +
                         "its parameters' keywords hold every ASCII character in their names "
                         "or at their values' start, so no TEXT delimiter can stand between them");
    }
    std::vector<const FcsOutKeyword*> movable;
    movable.reserve(text.movable.size());
    std::string name, value;
    for (const FcsOutKeyword& k : text.movable) {
        name.clear();
        value.clear();
        append_escaped(name, k.name, layout.delimiter);
        append_escaped(value, k.value, layout.delimiter);
        // Levels 0 and 1 leave no keyword that blocks the delimiter, so only level 2 has to ask.
        // The second test takes the doubled forms, as they would stand in the TEXT.
        if ((level == 2 && blocks(k, layout.delimiter)) ||
            !reads_back_as_pair(name, value, layout.delimiter)) {
            ++layout.dropped;
        } else {
            // Points into `text.movable`, which the caller keeps alive during the call.
            movable.push_back(&k);
        }
    }

    // The offsets, until the lengths that their digits give hold.
    const char d = layout.delimiter;
    std::string stext;
    Offsets at;
    std::string primary;
    // For $PAR 1, $TOT 1, $P1N A and a movable $CYT Instrument without events, the first pass
    // writes zeros: 132 bytes, so DATA would begin at 190 and end at 189. Those digits lengthen
    // the text to 136 bytes and move DATA to 194 and 193. The third pass gives the same offsets
    // and ends the loop.
    for (;;) {
        primary = primary_text(at, text.fixed, movable, !layout.supplemental, d);
        const std::uint64_t text_end = 58 + primary.size() - 1;
        // Happens at most once, and is not undone if later passes are shorter. Without movable
        // keywords there is nothing to move out, and the limit is judged below.
        if (!layout.supplemental && text_end > offset_limit && !movable.empty()) {
            layout.supplemental = true;
            // Holds no offsets, so its length is fixed and it is built just once.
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
            // Judged only once the offsets have settled, when the movable keywords, if there were
            // any, are already out of the primary TEXT.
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

    // Both ends are tested because an empty segment ends before it begins: an end of 99,999,999
    // fits, but its begin of 100,000,000 has nine digits, too many for append_field.
    const bool data_in_header = at.data_end <= offset_limit && at.data_begin <= offset_limit;
    std::string& head = layout.head;
    head.reserve(58 + primary.size() + stext.size());
    head = "FCS3.1    ";
    // The ten bytes above and six fields of eight make the 58 bytes at which the primary TEXT
    // begins.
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
