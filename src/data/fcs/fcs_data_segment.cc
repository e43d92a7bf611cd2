/*
 * Decides which pair of offsets the events are read from. locate_data_segment gathers up to two
 * pairs, from the keywords and from the HEADER, in the order the version prefers, and judge rates
 * each one against the file size, the other segments and $TOT. The first exact fit wins, else the
 * first that is one byte off. The same ratings feed the reports: a pair passed over or a tolerance
 * taken becomes a note, and when nothing fits the problem texts make up the RunFailure. Begin and
 * end are both inclusive throughout, so a length is end - begin + 1.
 */
#include "data/fcs/fcs_data_segment.h"

#include <optional>

#include "run_failure.h"

namespace {

std::string bytes_of(const FcsSpan& span) {
    return span.name + " (bytes " + std::to_string(span.begin) + "-" + std::to_string(span.end) +
           ")";
}

// These names also serve as marks of origin: pair_label compares a span's name with
// header_pair_name to tell the two pairs apart, so a span passed to it must carry one of them.
const char* const keyword_pair_name = "DATA segment ($BEGINDATA-$ENDDATA)";
const char* const header_pair_name = "DATA segment (HEADER)";

// A pair of offsets as a note names it.
std::string pair_label(const FcsSpan& span) {
    return (span.name == header_pair_name ? "the HEADER's DATA offsets (bytes "
                                          : "$BEGINDATA/$ENDDATA (bytes ") +
           std::to_string(span.begin) + "-" + std::to_string(span.end) + ")";
}

// $BEGINDATA/$ENDDATA as file offsets; nullopt when they are absent or both 0.
std::optional<FcsSpan> keyword_offsets(const FcsText& text, std::uint64_t base,
                                       const std::string& path) {
    const std::optional<FcsKeyword> begin = find_keyword(text, "$BEGINDATA", path);
    const std::optional<FcsKeyword> end = find_keyword(text, "$ENDDATA", path);
    if (!begin && !end) return std::nullopt;
    // One keyword alone is an error even when the HEADER's pair would do. The report names the
    // keyword that is present, since only that one has a place in the file. The code below
    // dereferences both, so it relies on keyword_failure not returning.
    if (!begin || !end) {
        const FcsKeyword& given = begin ? *begin : *end;
        keyword_failure(given, path,
                        std::string("is given without ") + (begin ? "$ENDDATA" : "$BEGINDATA"));
    }
    const std::uint64_t b = whole_number_value(*begin, path);
    const std::uint64_t e = whole_number_value(*end, path);
    // Tested before base is added: in a data set further into the file, 0 would otherwise turn
    // into base and pass for an offset.
    if (b == 0 && e == 0) return std::nullopt;
    return FcsSpan{keyword_pair_name, base + b, base + e};
}

bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    // Dividing finds the overflow before it happens, and the test for 0 keeps the division valid.
    // For 9223372036854775807 events of 6 bytes the quotient is 2, and 6 > 2 refuses the product,
    // which is then left unset.
    if (a != 0 && b > UINT64_MAX / a) return false;
    product = a * b;
    return true;
}

// How a pair of offsets fits the events.
enum class Fit {
    // The pair cannot be used, and Candidate::problem says why. Every other value lets the events
    // be read; their order here is no ranking.
    none,
    exact,
    one_past_end,  // one byte longer than the events, its end one past the file's end
    one_longer,    // one byte longer than the events
    one_shorter,   // one byte shorter than the events, which the file holds
};

struct Candidate {
    FcsSpan span;
    Fit fit = Fit::none;
    // Stays 0, as does length, for a span that is empty, reversed or overlapping, because judge
    // returns before it sets them.
    std::uint64_t events = 0;
    std::uint64_t length = 0;
    std::string problem;  // when it does not fit: what is wrong, after its bytes_of
};

// What the events are: $TOT of them (when given) of `event_bytes` each.
struct EventCount {
    // When false, events stays 0 and means nothing; the number then comes from the segment's
    // length.
    bool given = false;  // $TOT is given
    std::uint64_t events = 0;
    // judge divides by this when $TOT is not given, so it must then be above 0.
    std::uint64_t event_bytes = 0;
};

// Rates a pair without throwing, so that both can be weighed before anything is reported. The
// order of the checks matters: the empty form has to be taken out before the test for a reversed
// span, which it would fail, and the length is computed only once end is known not to lie before
// begin, as the unsigned difference would wrap.
Candidate judge(const FcsSpan& span, const EventCount& count, std::uint64_t file_size,
                const std::vector<FcsSpan>& others) {
    Candidate c;
    c.span = span;
    // An end one before the begin is an empty segment, as writers give it for
    // a data set without events.
    if (span.end + 1 == span.begin) {
        // An empty segment, such as begin 900 and end 899, suits a missing $TOT or $TOT 0. It has
        // no byte that could overlap another segment or pass the end of the file, so those checks
        // are skipped.
        if (!count.given || count.events == 0) {
            c.fit = Fit::exact;
        } else {
            c.problem = "holds 0 bytes";
        }
        return c;
    }
    if (span.end < span.begin) {
        c.problem = "ends before it begins";
        return c;
    }
    for (const FcsSpan& other : others) {
        // Two inclusive ranges share a byte when each begins no later than the other ends. A
        // segment beginning at other.end + 1 is clear; one beginning at other.end is not.
        if (span.begin <= other.end && other.begin <= span.end) {
            c.problem = "overlaps the " + bytes_of(other);
            return c;
        }
    }
    c.length = span.end - span.begin + 1;
    // The last byte of the file is file_size - 1, so an end equal to file_size is already one too
    // far.
    const bool past_end = span.end >= file_size;
    const std::string past_end_problem =
        "ends past the end of the file (" + std::to_string(file_size) + " bytes)";
    if (!count.given) {
        // FCS2.0 without $TOT: as many events as the segment holds.
        const std::uint64_t rest = c.length % count.event_bytes;
        c.events = c.length / count.event_bytes;
        // With 6-byte events, 19 bytes give 3 events and a rest of 1. An end past the file is
        // accepted only when that spare byte is the single one the file lacks.
        if (past_end && !(rest == 1 && span.end == file_size)) {
            c.problem = past_end_problem;
        } else if (rest == 0) {
            c.fit = Fit::exact;
        } else if (rest == 1) {
            c.fit = past_end ? Fit::one_past_end : Fit::one_longer;
        } else {
            // A segment one byte short ends up here for 6-byte events: 17 bytes leave a rest of 5,
            // and without $TOT nothing says that a third event was meant.
            c.problem = "holds " + std::to_string(c.length) + " bytes";
        }
        return c;
    }
    c.events = count.events;
    std::uint64_t needed = 0;
    // A product beyond 64 bits is larger than any segment, so it counts as a wrong size.
    // locate_data_segment repeats the multiplication to word the report.
    if (!multiply(count.events, count.event_bytes, needed)) {
        c.problem = "holds " + std::to_string(c.length) + " bytes";
        return c;
    }
    // Whether the bytes $TOT calls for, counted from begin, are really there, whatever the end
    // offset says. Comparing with file_size - begin avoids a sum that could overflow, and the
    // first test keeps that difference from wrapping.
    const bool in_file = span.begin < file_size && needed <= file_size - span.begin;
    // For 3 events of 6 bytes, 18 bytes are exact, 19 are one longer and 17 one shorter. The two
    // tolerances also need in_file, so no event is read from beyond the file.
    if (c.length == needed && !past_end) {
        c.fit = Fit::exact;
    } else if (c.length == needed + 1 && in_file && span.end <= file_size) {
        // The condition above limits end to file_size, so past_end here means exactly one byte
        // past.
        c.fit = past_end ? Fit::one_past_end : Fit::one_longer;
    } else if (c.length + 1 == needed && in_file) {
        c.fit = Fit::one_shorter;
    } else if (past_end) {
        // Comes after the tolerances, so an end one byte past the file is reported as a problem
        // only when the events do not fit either.
        c.problem = past_end_problem;
    } else {
        c.problem = "holds " + std::to_string(c.length) + " bytes";
    }
    return c;
}

std::string events_text(const EventCount& count) {
    return count.given ? "the $TOT " + std::to_string(count.events) + " events"
                       : "a whole number of events";
}

// The note for a tolerance taken on the pair read.
std::string tolerance_note(const Candidate& c, const EventCount& count, std::uint64_t file_size) {
    const std::string events = events_text(count);
    switch (c.fit) {
        case Fit::one_past_end:
            return "the " + bytes_of(c.span) + " ends one byte past the end of the file (" +
                   std::to_string(file_size) + " bytes); " + events + " of " +
                   std::to_string(count.event_bytes) + " bytes before it were read";
        case Fit::one_longer:
            return "the " + bytes_of(c.span) + " holds one byte more than " + events + " of " +
                   std::to_string(count.event_bytes) +
                   " bytes; the events were read and the "
                   "last byte passed over";
        case Fit::one_shorter:
            return "the " + bytes_of(c.span) + " ends one byte before " + events + " of " +
                   std::to_string(count.event_bytes) +
                   " bytes do; the events, which the file holds, were read";
        // An empty text tells the caller that there is nothing to note. Only a fitting candidate
        // is passed in, so none is listed just to complete the switch.
        case Fit::none:
        case Fit::exact: break;
    }
    return "";
}

}  // namespace

// The strict check: unlike judge it accepts neither the empty form, with its end one before the
// begin, nor an end one byte past the file. In a file of 1000 bytes the highest end allowed is
// 999.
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
    // Changes only the wording of the failure at the end. A parameter of 10 bits sets it, since 10
    // % 8 is 2, and its word is then wider than its value.
    bool packed_widths = false;
    for (const FcsParameter& p : params) {
        segment.event_bytes += p.word_bytes;
        packed_widths = packed_widths || p.bits % 8 != 0;
    }

    EventCount count;
    count.event_bytes = segment.event_bytes;
    const std::optional<FcsKeyword> tot = find_keyword(text, "$TOT", path);
    // Called only for the failure it raises, as $TOT is known to be absent here.
    if (!tot && header.version != FcsVersion::fcs2_0) required_keyword(text, "$TOT", path);
    if (tot) {
        count.given = true;
        count.events = whole_number_value(*tot, path);
    }

    // The pairs, in the order the version prefers them; one pair when both
    // say the same.
    std::vector<FcsSpan> pairs;
    const std::optional<FcsSpan> from_keywords = keyword_offsets(text, base, path);
    std::optional<FcsSpan> from_header;
    if (header.data_begin != 0 || header.data_end != 0) {
        from_header = FcsSpan{header_pair_name, base + header.data_begin, base + header.data_end};
    }
    // The order decides ties: of two pairs that fit equally well, the one put in first is read.
    const bool header_first = header.version == FcsVersion::fcs2_0;
    for (const std::optional<FcsSpan>* pair : {header_first ? &from_header : &from_keywords,
                                               header_first ? &from_keywords : &from_header}) {
        if (!*pair) continue;
        // Pairs that agree are kept once, so they raise no note about a disagreement and a failure
        // is told of one segment instead of two.
        if (!pairs.empty() && pairs[0].begin == (*pair)->begin && pairs[0].end == (*pair)->end)
            continue;
        pairs.push_back(**pair);
    }
    if (pairs.empty()) {
        if (!count.given || count.events > 0) {
            throw RunFailure(path +
                             ": no DATA segment: the HEADER's DATA offsets are 0 "
                             "and the TEXT gives no $BEGINDATA and $ENDDATA");
        }
        // There are 0 events, so nothing is read from here; base merely gives begin a defined
        // value.
        segment.begin = base;
        return segment;  // $TOT 0 and no segment: no events
    }

    std::vector<Candidate> candidates;
    for (const FcsSpan& pair : pairs) candidates.push_back(judge(pair, count, file_size, others));
    // Points into candidates, which must not grow from here on. Two passes let an exact fit in the
    // second pair beat a tolerance in the first, and the test for nullptr keeps the earlier of
    // equals.
    const Candidate* chosen = nullptr;
    for (const Candidate& c : candidates) {
        if (chosen == nullptr && c.fit == Fit::exact) chosen = &c;
    }
    for (const Candidate& c : candidates) {
        if (chosen == nullptr && c.fit != Fit::none) chosen = &c;
    }
    if (chosen != nullptr) {
        segment.begin = chosen->span.begin;
        segment.events = chosen->events;
        for (const Candidate& c : candidates) {
            // In the note "the first" is the pair passed over and "the second" the one read,
            // whichever the version prefers.
            if (&c == chosen) continue;
            // The other pair says otherwise.
            std::string note =
                pair_label(c.span) + " and " + pair_label(chosen->span) + " disagree: the first ";
            switch (c.fit) {
                case Fit::none: note += c.problem; break;
                case Fit::exact: note += "holds the events as well"; break;
                case Fit::one_past_end: note += "ends one byte past the end of the file"; break;
                case Fit::one_longer: note += "holds one byte more than the events"; break;
                case Fit::one_shorter: note += "ends one byte before the events do"; break;
            }
            note += "; the events were read from the second, which holds " + events_text(count) +
                    " of " + std::to_string(count.event_bytes) + " bytes";
            // Both pairs fit exactly here, so only the version's preference decided, and the note
            // gives it as the reason.
            if (c.fit == Fit::exact) {
                note += header.version == FcsVersion::fcs2_0
                            ? " (the HEADER's are the FCS2.0 offsets)"
                            : " (the keywords are FCS3's offsets)";
            }
            segment.notes.push_back(note);
        }
        const std::string tolerance = tolerance_note(*chosen, count, file_size);
        if (!tolerance.empty()) segment.notes.push_back(tolerance);
        return segment;
    }

    // No pair fits.
    std::uint64_t needed = 0;
    // Without $TOT the product is 0 and goes unused, since need is filled only when a count is
    // given.
    const bool countable = multiply(count.events, count.event_bytes, needed);
    std::string sizes = "of " + std::to_string(segment.event_bytes) + " bytes (the $PAR " +
                        std::to_string(params.size()) + " parameters' $PnB";
    if (packed_widths)
        sizes += ", values that are no whole number of bytes taken in 8-, 16-, 32- or 64-bit words";
    sizes += ")";
    std::string need;
    if (count.given) {
        need = countable ? " need " + std::to_string(needed)
                         : std::string(" need more than a file can hold");
    }
    std::string what;
    if (candidates.size() == 1) {
        const Candidate& c = candidates[0];
        // Problems that begin with "holds " concern the size and go on to the sum that the events
        // need. The others, a reversed, overlapping or overlong span, are complete as they stand.
        // A reworded size problem must keep that beginning.
        if (c.problem.rfind("holds ", 0) != 0) {
            throw RunFailure(path + ": " + bytes_of(c.span) + " " + c.problem);
        }
        what = bytes_of(c.span) + " " + c.problem + ", ";
        what += count.given ? "but $TOT " + std::to_string(count.events) + " events"
                            : std::string("which is no whole number of events");
        what += " " + sizes + need;
    } else {
        // At most two pairs are gathered and none was dropped since, so a second candidate exists
        // here.
        what = "neither pair of DATA offsets fits the events: the " + bytes_of(candidates[0].span) +
               " " + candidates[0].problem + ", the " + bytes_of(candidates[1].span) + " " +
               candidates[1].problem + "; ";
        what += count.given ? "$TOT " + std::to_string(count.events) + " events"
                            : std::string("a whole number of events");
        what += " " + sizes + (count.given ? need + " bytes" : std::string());
    }
    if (packed_widths) what += "; bit-packed values are not supported";
    throw RunFailure(path + ": " + what);
}
