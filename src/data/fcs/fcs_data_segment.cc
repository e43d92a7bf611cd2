#include "data/fcs/fcs_data_segment.h"

#include "run_failure.h"

namespace {

std::string bytes_of(const FcsSpan& span) {
    return span.name + " (bytes " + std::to_string(span.begin) + "-" + std::to_string(span.end) +
           ")";
}

// $BEGINDATA/$ENDDATA as file offsets; false when they are absent or both 0.
bool keyword_offsets(const FcsText& text, std::uint64_t base, const std::string& path,
                     FcsSpan& span) {
    const FcsKeyword* begin = find_keyword(text, "$BEGINDATA", path);
    const FcsKeyword* end = find_keyword(text, "$ENDDATA", path);
    if (begin == nullptr && end == nullptr) return false;
    if (begin == nullptr || end == nullptr) {
        const FcsKeyword& given = begin != nullptr ? *begin : *end;
        keyword_failure(
            given, path,
            std::string("is given without ") + (begin != nullptr ? "$ENDDATA" : "$BEGINDATA"));
    }
    const std::uint64_t b = whole_number_value(*begin, path);
    const std::uint64_t e = whole_number_value(*end, path);
    if (b == 0 && e == 0) return false;
    span.name = "DATA segment ($BEGINDATA-$ENDDATA)";
    span.begin = base + b;
    span.end = base + e;
    return true;
}

bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    if (a != 0 && b > UINT64_MAX / a) return false;
    product = a * b;
    return true;
}

}  // namespace

void check_span(const FcsSpan& span, std::uint64_t file_size, const std::string& path) {
    if (span.end < span.begin) {
        throw RunFailure(path + ": " + bytes_of(span) + " ends before it begins");
    }
    if (span.end >= file_size) {
        throw RunFailure(path + ": " + bytes_of(span) + " ends past the end of the file (" +
                         std::to_string(file_size) + " bytes)");
    }
}

FcsDataSegment locate_data_segment(const FcsHeader& header, const FcsText& text,
                                   const std::vector<FcsParameter>& params, std::uint64_t base,
                                   std::uint64_t file_size, const std::vector<FcsSpan>& others,
                                   const std::string& path) {
    FcsDataSegment segment;
    bool packed_widths = false;
    for (const FcsParameter& p : params) {
        segment.event_bytes += p.word_bytes;
        packed_widths = packed_widths || p.bits % 8 != 0;
    }

    const FcsKeyword* tot = find_keyword(text, "$TOT", path);
    if (tot == nullptr && header.version != FcsVersion::fcs2_0) {
        required_keyword(text, "$TOT", path);
    }
    const bool has_events = tot == nullptr || whole_number_value(*tot, path) > 0;

    FcsSpan span;
    const bool from_keywords = header.version != FcsVersion::fcs2_0 || header.data_begin == 0;
    if (!(from_keywords && keyword_offsets(text, base, path, span))) {
        if (header.data_begin == 0 && header.data_end == 0) {
            if (has_events) {
                throw RunFailure(path +
                                 ": no DATA segment: the HEADER's DATA offsets are 0 "
                                 "and the TEXT gives no $BEGINDATA and $ENDDATA");
            }
            segment.begin = base;
            return segment;  // $TOT 0 and no segment: no events
        }
        span.name = "DATA segment (HEADER)";
        span.begin = base + header.data_begin;
        span.end = base + header.data_end;
    }
    // An end one before the begin is an empty segment, as writers give it for
    // a data set without events.
    const bool empty = span.end + 1 == span.begin;
    if (!empty) check_span(span, file_size, path);
    for (const FcsSpan& other : others) {
        if (!empty && span.begin <= other.end && other.begin <= span.end) {
            throw RunFailure(path + ": " + bytes_of(span) + " overlaps the " + bytes_of(other));
        }
    }
    segment.begin = span.begin;

    const std::uint64_t length = empty ? 0 : span.end - span.begin + 1;
    if (tot == nullptr) {
        // An FCS2.0 file without $TOT: as many events as the segment holds.
        if (length % segment.event_bytes <= 1) {
            segment.events = length / segment.event_bytes;
            return segment;
        }
    } else {
        segment.events = whole_number_value(*tot, path);
        std::uint64_t needed = 0;
        if (multiply(segment.events, segment.event_bytes, needed)) {
            if (needed == length) return segment;
            // One byte more or fewer: an end offset that counted one past the
            // last byte, or one short of it. The events are what counts.
            const bool one_off = needed + 1 == length || needed == length + 1;
            if (one_off && span.begin <= file_size && needed <= file_size - span.begin) {
                return segment;
            }
        }
    }

    std::string what = bytes_of(span) + " holds " + std::to_string(length) + " bytes, ";
    if (tot != nullptr) {
        what += "but $TOT " + std::to_string(segment.events) + " events";
    } else {
        what += "which is no whole number of events";
    }
    what += " of " + std::to_string(segment.event_bytes) + " bytes (the $PAR " +
            std::to_string(params.size()) + " parameters' $PnB";
    if (packed_widths)
        what += ", values that are no whole number of bytes taken in 8-, 16-, 32- or 64-bit words";
    what += ")";
    if (tot != nullptr) {
        std::uint64_t needed = 0;
        what += multiply(segment.events, segment.event_bytes, needed)
                    ? " need " + std::to_string(needed)
                    : std::string(" need more than a file can hold");
    }
    if (packed_widths) what += "; bit-packed values are not supported";
    throw RunFailure(path + ": " + what);
}
