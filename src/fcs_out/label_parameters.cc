/*
 * Produces the stored bytes and the keywords of the two label parameters. label_bytes prepares one
 * string per kind, so that a writer can copy it for each event instead of converting numbers
 * again. add_label_keywords declares the same two values in the TEXT, so both must be given the
 * same LabelFormat.
 */
#include "fcs_out/label_parameters.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// The suffix goes on `base`, not on the last attempt: with "X" and "X-2" in use the result is
// "X-3". The loop ends because `in_use` is finite.
std::string unique_name(const std::string& base, const std::vector<std::string>& in_use) {
    std::string name = base;
    for (int k = 2; std::find(in_use.begin(), in_use.end(), name) != in_use.end(); ++k) {
        name = base;
        name.append("-").append(std::to_string(k));
    }
    return name;
}

// Floats are stored as their bit pattern: 2 becomes 0x40000000, in little-endian order 00 00 00
// 40. The fixed sizes 4 and 8 must match format.word_bytes, by which label_bytes spaces the two
// values.
void put_value(unsigned char* out, int value, const LabelFormat& format) {
    switch (format.type) {
        case FcsDataType::integer:
            put_word(out, static_cast<std::uint64_t>(value), format.word_bytes, format.byte_order);
            return;
        case FcsDataType::single_float:
            put_word(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4,
                     format.byte_order);
            return;
        case FcsDataType::double_float:
            put_word(out, std::bit_cast<std::uint64_t>(static_cast<double>(value)), 8,
                     format.byte_order);
            return;
    }
}

}  // namespace

void put_word(unsigned char* out, std::uint64_t value, unsigned bytes, FcsByteOrder order) {
    for (unsigned i = 0; i < bytes; ++i) {
        // Takes bytes from the least significant up: 0x0102 in two bytes is stored as 02 01 in
        // little-endian order and 01 02 in big-endian. Bits above `bytes` bytes are dropped.
        const auto byte = static_cast<unsigned char>(value >> (8 * i));
        out[order == FcsByteOrder::big_endian ? bytes - 1 - i : i] = byte;
    }
}

std::array<std::string, label_kinds> label_bytes(const LabelFormat& format) {
    std::array<std::string, label_kinds> bytes;
    for (std::size_t kind = 0; kind < label_kinds; ++kind) {
        std::string& b = bytes[kind];
        // Sized in full first, because put_value writes into the string's own storage.
        b.assign(2 * format.word_bytes, '\0');
        auto* out = reinterpret_cast<unsigned char*>(b.data());
        put_value(out, gate_number_of(kind), format);
        put_value(out + format.word_bytes, phase_index_of(kind), format);
    }
    return bytes;
}

void add_label_keywords(std::vector<FcsOutKeyword>& keywords, std::size_t first,
                        const std::vector<std::string>& names_in_use, const LabelFormat& format,
                        const std::string& run_id) {
    const struct {
        const char* name;
        const char* stain;
        int range;
    } labels[] = {
        {"CellCycleGate", "Gate number, run ", gate_number_range},
        {"CellCyclePhase", "Phase index, run ", phase_index_range},
    };
    const std::string bits = std::to_string(8 * format.word_bytes);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string p = std::string("$P").append(std::to_string(first + k));
        keywords.push_back({p + "N", unique_name(labels[k].name, names_in_use)});
        keywords.push_back({p + "S", labels[k].stain + run_id});
        keywords.push_back({p + "B", bits});
        keywords.push_back({p + "E", "0,0"});
        keywords.push_back({p + "R", std::to_string(labels[k].range)});
    }
    // Relies on the order of label_keyword_names: gates first, phases second.
    keywords.push_back({label_keyword_names[0], gate_numbers_text()});
    keywords.push_back({label_keyword_names[1], phase_indices_text()});
}
