/*
 * Copies the first data set of an FCS input into a new FCS file and appends two label values to
 * each event. write_from_fcs has the input parsed again, checks its event count against the run's
 * phases, and then collects the output keywords and an EventPlan side by side. lay_out_fcs turns
 * the keywords and the DATA size into the head, so both must be final before the first byte is
 * written. After that the events stream through in chunks, with write_events applying the plan to
 * each one.
 */
#include "fcs_out/from_fcs.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error_text.h"
#include "data/fcs/fcs_data_set.h"
#include "data/fcs/fcs_select.h"
#include "fcs_out/input_check.h"
#include "output/result_file.h"
#include "run_failure.h"

namespace {

// The DATA segment is read and written this many bytes at a time.
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// Whether the upper-case `name` is a parameter's keyword: $P, a number
// without leading zeros, then at least one more character. Sets `n` and
// `rest` when it is.
bool parameter_keyword(std::string_view name, std::uint64_t& n, std::string_view& rest) {
    // The shortest match has four characters, such as $P1N. Asking for 1 to 9 in third place turns
    // away $PAR as well as numbers with a leading zero.
    if (name.size() < 4 || name[0] != '$' || name[1] != 'P' || name[2] < '1' || name[2] > '9')
        return false;
    std::size_t i = 2;
    n = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        // Tested before each further digit is taken in, so n cannot overflow however long the run
        // of digits is.
        if (n > fcs_max_parameters) return false;
        n = n * 10 + static_cast<std::uint64_t>(name[i] - '0');
        ++i;
    }
    // Digits alone, as in $P12, name no parameter keyword; n has been changed by then although the
    // result is false.
    if (i == name.size()) return false;
    rest = name.substr(i);
    return true;
}

// The keywords written anew, which the input's do not give.
bool written_anew(std::string_view name, std::uint64_t params) {
    static constexpr std::string_view anew[] = {
        "$BEGINANALYSIS", "$ENDANALYSIS", "$BEGINSTEXT",  "$ENDSTEXT", "$BEGINDATA",
        "$ENDDATA",       "$NEXTDATA",    "$BYTEORD",     "$DATATYPE", "$MODE",
        "$PAR",           "$TOT",         "$ORIGINALITY",
    };
    for (std::string_view a : anew) {
        if (name == a) return true;
    }
    for (const char* label : label_keyword_names) {
        if (name == label) return true;
    }
    std::uint64_t n = 0;
    std::string_view rest;
    if (!parameter_keyword(name, n, rest)) return false;
    // The labels become parameters params + 1 and params + 2. In a file of 10 parameters a stray
    // $P11S would otherwise be carried over beside the $P11S of the gate label.
    if (n > params) return true;
    // Just these four are rebuilt in the parameter block; the others, such as $PnS or $PnG, return
    // false here and are carried over.
    return rest == "N" || rest == "B" || rest == "E" || rest == "R";
}

// The keyword's first value, trimmed, or `otherwise` (the reader has
// checked the keywords it depends on for repetitions already).
std::string value_or(const FcsText& text, const std::string& name, const std::string& otherwise) {
    const std::optional<FcsKeyword> keyword = first_keyword(text, name);
    if (!keyword) return otherwise;
    std::string value = trimmed(keyword->value);
    // A value of nothing but spaces is empty after trimming and counts as missing.
    return value.empty() ? otherwise : value;
}

// $PnE as written: see the header.
std::string amplification(const FcsText& text, const FcsParameter& p, const std::string& key) {
    if (p.decades == 0.0) return "0,0";
    const std::string value = value_or(text, key, "0,0");
    const std::size_t comma = value.find(',');
    // f1 keeps the input's own spelling instead of being formatted from p.decades. With log_zero
    // at 1, a value of "4.0, 0" is written as "4.0,1".
    const std::string f1 = trimmed(std::string_view(value).substr(0, comma));
    const std::string f2 = trimmed(std::string_view(value).substr(comma + 1));
    std::string written = f1;
    written.append(",").append(p.log_zero == 1.0 ? std::string("1") : f2);
    return written;
}

// A parameter whose stored word holds bits that its $PnB did not give: the
// word is written with only the bits of `mask` kept.
struct MaskedWord {
    std::size_t offset = 0;
    unsigned bytes = 0;
    std::uint64_t mask = 0;
};

// What write_events needs for each event, worked out once before the copy. Each string in `labels`
// must be out_bytes - in_bytes long, because that many bytes are copied from it.
struct EventPlan {
    std::size_t in_bytes = 0;
    std::size_t out_bytes = 0;
    std::vector<MaskedWord> masked;
    std::array<std::string, label_kinds> labels;
    bool big_endian = false;
};

void mask_word(unsigned char* word, const MaskedWord& m, bool big_endian) {
    // i counts from the least significant byte, and the index mirrors it for big-endian words.
    // With a mask of 0x03FF over two bytes, the low byte keeps all its bits and the high byte,
    // first in a big-endian word, keeps its lowest two.
    for (unsigned i = 0; i < m.bytes; ++i) {
        const auto keep = static_cast<unsigned char>(m.mask >> (8 * i));
        word[big_endian ? m.bytes - 1 - i : i] &= keep;
    }
}

// The events [first, first + count) of `in` into `out`.
void write_events(const EventPlan& plan, const unsigned char* in, std::size_t count,
                  const std::vector<std::optional<Phase>>& phases, std::size_t first,
                  unsigned char* out) {
    const std::size_t label_size = plan.out_bytes - plan.in_bytes;
    for (std::size_t e = 0; e < count; ++e) {
        unsigned char* event = out + e * plan.out_bytes;
        std::memcpy(event, in + e * plan.in_bytes, plan.in_bytes);
        // Masking works on the copy in `out`, after the memcpy, and leaves the input buffer as
        // read.
        for (const MaskedWord& m : plan.masked) mask_word(event + m.offset, m, plan.big_endian);
        // `phases` covers the whole run while e counts within the chunk, hence first + e.
        std::memcpy(event + plan.in_bytes, plan.labels[label_kind(phases[first + e])].data(),
                    label_size);
    }
}

}  // namespace

void write_from_fcs(const InputFile& file, const FcsOutRun& run, const std::string& out_path) {
    const std::string& path = file.path;
    const std::vector<std::optional<Phase>>& phases = *run.phases;
    std::uint64_t bytes_read = 0;
    const FcsDataSetHead set = read_data_set(file, bytes_read);
    const FcsText& text = set.text;
    const FcsEventLayout& layout = set.layout;
    const std::vector<FcsParameter>& params = layout.params;
    const FcsDataType type = layout.format.type;
    const std::uint64_t events = set.segment.events;
    // write_events looks up a phase for each event without a bounds check, so the counts must
    // agree before anything is copied.
    if (events != phases.size()) throw_events_changed(path, events, phases.size(), out_path);

    LabelFormat format;
    format.type = type;
    format.byte_order = layout.format.byte_order;
    format.word_bytes = type == FcsDataType::double_float ? 8 : 4;
    // Integer labels take the parameters' common width: all 32-bit words give 4 bytes, while a mix
    // of 16 and 32 bits, or 8 bits throughout, gives 2.
    if (type == FcsDataType::integer) {
        const unsigned width = params.front().word_bytes;
        const bool same = std::all_of(params.begin(), params.end(),
                                      [&](const FcsParameter& p) { return p.word_bytes == width; });
        format.word_bytes = same && width >= 2 ? width : 2;
    }

    EventPlan plan;
    plan.in_bytes = layout.event_bytes;
    // Two label words follow the stored event: ten 32-bit floats take 40 bytes in and 48 bytes
    // out.
    plan.out_bytes = layout.event_bytes + 2 * format.word_bytes;
    plan.labels = label_bytes(format);
    plan.big_endian = format.byte_order == FcsByteOrder::big_endian;

    // The keywords.
    FcsOutText out;
    std::vector<FcsOutKeyword>& fixed = out.fixed;
    const std::size_t n = params.size();
    fixed.push_back({"$BYTEORD", plan.big_endian ? "4,3,2,1" : "1,2,3,4"});
    fixed.push_back({"$DATATYPE", type == FcsDataType::integer        ? "I"
                                  : type == FcsDataType::single_float ? "F"
                                                                      : "D"});
    fixed.push_back({"$MODE", "L"});
    fixed.push_back({"$PAR", std::to_string(n + 2)});
    fixed.push_back({"$TOT", std::to_string(events)});
    // Collects the names as they are written, the "P3" kind of fallback included, so that the
    // label names are kept apart from those too.
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const FcsParameter& p = params[k];
        const std::string key = std::string("$P").append(std::to_string(k + 1));
        names.push_back(p.name.empty() ? std::string("P").append(std::to_string(k + 1)) : p.name);
        fixed.push_back({key + "N", names.back()});
        std::string bits = std::to_string(p.bits);
        // A 10-bit value in a two-byte word is declared as 16 bits, so a reader will no longer
        // ignore the upper six. They are cleared through the mask to keep the value the same.
        if (type == FcsDataType::integer && p.bits % 8 != 0) {
            bits = std::to_string(8 * p.word_bytes);
            plan.masked.push_back({layout.offsets[k], p.word_bytes, p.mask});
        }
        fixed.push_back({key + "B", bits});
        fixed.push_back({key + "E", type == FcsDataType::integer ? amplification(text, p, key + "E")
                                                                 : std::string("0,0")});
        fixed.push_back({key + "R", value_or(text, key + "R", "262144")});
    }
    // Parameter numbers start at 1, so the labels follow the input's n parameters as n + 1 and n +
    // 2.
    add_label_keywords(fixed, n + 1, names, format, run.run_id);
    fixed.push_back({"$ORIGINALITY", "Appended"});

    std::unordered_set<std::string> seen;
    // The insert stands last in the condition, so a skipped entry does not claim its name: when a
    // keyword comes first with an empty value and then with a real one, the second is carried.
    // Repetitions are found by k.name, but the output gets written_name.
    for_each_keyword(text, [&](const FcsTextEntry& entry) {
        const FcsKeyword& k = entry.keyword;
        if (k.value.empty() || entry.written_name.empty() || written_anew(k.name, n) ||
            !seen.insert(k.name).second)
            return;
        out.movable.push_back({entry.written_name, k.value});
    });

    const std::uint64_t data_bytes = events * plan.out_bytes;
    const FcsOutLayout placed = lay_out_fcs(out, data_bytes, out_path, run.offset_limit);

    write_result_file(
        out_path,
        [&](const ResultPieceSink& put) {
            // An error from `put` is returned at once, which ends the copy.
            if (int error = put(placed.head)) return error;
            // With 40-byte events a chunk holds 26214 of them. The minimum of 1 is for events
            // wider than chunk_bytes, where the division gives 0 and the loop below would not
            // advance.
            const std::size_t chunk_events = std::max<std::size_t>(1, chunk_bytes / plan.in_bytes);
            std::vector<unsigned char> in(chunk_events * plan.in_bytes);
            std::vector<unsigned char> written(chunk_events * plan.out_bytes);
            std::uint64_t read = bytes_read;
            for (std::size_t first = 0; first < events; first += chunk_events) {
                // The last chunk may be shorter; the buffers keep their full size and just the
                // first `count` events are read, converted and put.
                const std::size_t count = std::min<std::size_t>(chunk_events, events - first);
                read_input_range(file, set.segment.begin + first * plan.in_bytes,
                                 reinterpret_cast<char*>(in.data()), count * plan.in_bytes);
                // The total starts from what read_data_set had already read, so after_input_block
                // is given the bytes of both.
                read += count * plan.in_bytes;
                after_input_block(file, read);
                write_events(plan, in.data(), count, phases, first, written.data());
                const std::string_view piece(reinterpret_cast<const char*>(written.data()),
                                             count * plan.out_bytes);
                if (int error = put(piece)) return error;
            }
            // Placed after the last read of DATA, so that the check covers the time in which the
            // chunks were copied.
            check_input_unchanged(file);
            return put(fcs_crc_field);
        },
        "FCS file");
}
