/*
 * Turns stored events, one after another, into one column per requested parameter. event_layout
 * works out once where each parameter's word lies within an event; decode_events then goes through
 * the block once per target, stepping from event to event by the event's width. Byte order, data
 * type and word width are settled before the inner loops, which are templates, so no choice
 * between them is made per value.
 */
#include "data/fcs/fcs_decode.h"

#include <bit>
#include <cstring>
#include <utility>

#include "data/fcs/fcs_scale.h"

namespace {

// A stored word of W bytes in either byte order, assembled byte by byte so
// that the result does not depend on the machine's own order (compilers turn
// the loop into a plain load, byte-swapped where needed).
template <unsigned W, bool big_endian>
inline std::uint64_t load_word(const unsigned char* p) {
    // The bytes 01 02 give 258 in big-endian order and 513 in little-endian order.
    std::uint64_t v = 0;
    if constexpr (big_endian) {
        for (unsigned i = 0; i < W; ++i) v = (v << 8) | p[i];
    } else {
        // The cast widens the byte before the shift; as an int it could not be shifted by the up
        // to 56 bits that the eighth byte needs.
        for (unsigned i = 0; i < W; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
    return v;
}

template <unsigned W, bool big_endian>
void decode_integers(const FcsParameter& p, const unsigned char* first, std::size_t stride,
                     std::size_t count, const FcsColumnTarget& target) {
    // The target's pointers choose the output: integers when that one is set, otherwise doubles,
    // which must then be set.
    if (target.integers != nullptr) {
        const std::uint64_t mask = p.mask;
        for (std::size_t i = 0; i < count; ++i) {
            target.integers[i] =
                static_cast<std::int64_t>(load_word<W, big_endian>(first + i * stride) & mask);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            // The word is passed on unmasked here, together with the parameter.
            target.doubles[i] = integer_value(p, load_word<W, big_endian>(first + i * stride));
        }
    }
}

// Turns the width known at run time into a template argument, once per column and block, so that
// the loop over the events works with a fixed word size.
template <bool big_endian>
void decode_integers_of_width(unsigned width, const FcsParameter& p, const unsigned char* first,
                              std::size_t stride, std::size_t count,
                              const FcsColumnTarget& target) {
    switch (width) {
        case 1: decode_integers<1, big_endian>(p, first, stride, count, target); return;
        case 2: decode_integers<2, big_endian>(p, first, stride, count, target); return;
        case 3: decode_integers<3, big_endian>(p, first, stride, count, target); return;
        case 4: decode_integers<4, big_endian>(p, first, stride, count, target); return;
        case 5: decode_integers<5, big_endian>(p, first, stride, count, target); return;
        case 6: decode_integers<6, big_endian>(p, first, stride, count, target); return;
        case 7: decode_integers<7, big_endian>(p, first, stride, count, target); return;
        // Stands for 8 bytes, but takes every width outside 1 to 7, so the caller must keep widths
        // from 1 to 8.
        default: decode_integers<8, big_endian>(p, first, stride, count, target); return;
    }
}

template <bool big_endian>
void decode_floats(bool single, const unsigned char* first, std::size_t stride, std::size_t count,
                   double* out) {
    // The bits are put together as an integer first, which settles the byte order, and only then
    // taken as a floating-point value. Widening a binary32 value to double is exact.
    if (single) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto bits =
                static_cast<std::uint32_t>(load_word<4, big_endian>(first + i * stride));
            out[i] = static_cast<double>(std::bit_cast<float>(bits));
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = std::bit_cast<double>(load_word<8, big_endian>(first + i * stride));
        }
    }
}

}  // namespace

FcsEventLayout event_layout(const FcsDataFormat& format, std::vector<FcsParameter> params) {
    FcsEventLayout layout;
    layout.format = format;
    layout.params = std::move(params);
    layout.offsets.reserve(layout.params.size());
    // Each offset is the sum of the widths before it: three 2-byte words get 0, 2 and 4, and
    // event_bytes ends at 6. The loop uses layout.params because params has been moved from.
    for (const FcsParameter& p : layout.params) {
        layout.offsets.push_back(layout.event_bytes);
        layout.event_bytes += p.word_bytes;
    }
    return layout;
}

// bytes must hold count whole events, and each target needs room for rows up to row + count.
// Passing a growing row lets a data set be decoded block by block into the same columns.
void decode_events(const FcsEventLayout& layout, const unsigned char* bytes, std::size_t count,
                   const std::vector<FcsColumnTarget>& targets, std::size_t row) {
    const bool big = layout.format.byte_order == FcsByteOrder::big_endian;
    const std::size_t stride = layout.event_bytes;
    for (const FcsColumnTarget& base : targets) {
        // A copy, so the caller's targets go on pointing at their first row for the next block.
        FcsColumnTarget target = base;
        // A null pointer marks the output not in use and has to stay null, so it is not moved.
        if (target.integers != nullptr) target.integers += row;
        if (target.doubles != nullptr) target.doubles += row;
        const FcsParameter& p = layout.params[target.param];
        // With offsets 0, 2 and 4 and a stride of 6, parameter 2 of event i lies at byte 4 + 6 *
        // i.
        const unsigned char* first = bytes + layout.offsets[target.param];
        switch (layout.format.type) {
            case FcsDataType::integer:
                if (big)
                    decode_integers_of_width<true>(p.word_bytes, p, first, stride, count, target);
                else decode_integers_of_width<false>(p.word_bytes, p, first, stride, count, target);
                break;
            case FcsDataType::single_float:
            case FcsDataType::double_float: {
                const bool single = layout.format.type == FcsDataType::single_float;
                // Floating-point data is written to doubles only, so a target for it must have
                // that pointer set.
                if (big) decode_floats<true>(single, first, stride, count, target.doubles);
                else decode_floats<false>(single, first, stride, count, target.doubles);
                break;
            }
        }
    }
}
