/*
 * Reads what stands before the events, each step resting on the one before: the HEADER gives the
 * place of the TEXT, the TEXT's keywords may name a supplemental segment that adds more keywords,
 * and only then are the format, the parameters and the DATA segment worked out from all of them.
 * Offsets are checked before the bytes they name are read. The segments that hold keywords are
 * collected on the way, so that the DATA segment can be tested for overlap with them.
 */
#include "data/fcs/fcs_data_set.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "data/fcs/fcs_data_format.h"
#include "data/fcs/fcs_parameters.h"
#include "run_failure.h"

namespace {

// The bytes at `begin` (`size` of them), counted in `bytes_read` and
// followed by the input's read hook.
std::string read_bytes(const InputFile& file, std::uint64_t begin, std::size_t size,
                       std::uint64_t& bytes_read) {
    std::string bytes(size, '\0');
    read_input_range(file, begin, bytes.data(), bytes.size());
    bytes_read += bytes.size();
    after_input_block(file, bytes_read);
    return bytes;
}

std::string read_span(const InputFile& file, const FcsSpan& span, std::uint64_t& bytes_read) {
    // The end is inclusive, hence the + 1. The span must have passed check_span first: a reversed
    // one would wrap to a huge size.
    return read_bytes(file, span.begin, static_cast<std::size_t>(span.end - span.begin + 1),
                      bytes_read);
}

// The supplemental TEXT segment named by $BEGINSTEXT/$ENDSTEXT, when they are
// given and not both 0.
std::optional<FcsSpan> supplemental_span(const FcsText& text, const std::string& path) {
    const std::optional<FcsKeyword> begin = find_keyword(text, "$BEGINSTEXT", path);
    const std::optional<FcsKeyword> end = find_keyword(text, "$ENDSTEXT", path);
    // One keyword alone counts as no supplemental segment, unlike a lone $BEGINDATA or $ENDDATA,
    // which is a failure.
    if (!begin || !end) return std::nullopt;
    FcsSpan span{"supplemental TEXT segment", whole_number_value(*begin, path),
                 whole_number_value(*end, path)};
    if (span.begin == 0 && span.end == 0) return std::nullopt;
    return span;
}

// Ends the reports of a TEXT segment that the HEADER puts in an impossible place.
const char* const not_valid = "; it is not a valid FCS file";

}  // namespace

FcsDataSetHead read_data_set(const InputFile& file, std::uint64_t& bytes_read) {
    const std::string& path = file.path;
    const std::uint64_t size = file.size_at_open;
    FcsDataSetHead set;

    // HEADER and TEXT segments.
    const std::string header_bytes = read_bytes(
        file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, fcs_header_size)),
        bytes_read);
    // header_bytes is shorter than fcs_header_size when the file itself is.
    set.header = parse_fcs_header(header_bytes, 0, path);

    const FcsSpan header_span{"HEADER", 0, fcs_header_size - 1};
    const FcsSpan text_span{"TEXT segment", set.header.text_begin, set.header.text_end};
    if (text_span.begin < fcs_header_size) {
        throw RunFailure(path + ": the HEADER puts the TEXT segment at byte " +
                         std::to_string(text_span.begin) + ", inside the HEADER" + not_valid);
    }
    try {
        // Caught only to add the ending to the message; the failure still leaves the function.
        check_span(text_span, size, path);
    } catch (const RunFailure& failure) {
        throw RunFailure(failure.what() + std::string(not_valid));
    }
    FcsText& text = set.text;
    // Must come before the supplemental segment is looked for, as its offsets are keywords of this
    // one and its first byte is compared with text.delimiter.
    add_text_segment(text, read_span(file, text_span, bytes_read), text_span.begin, text_span.name,
                     path);
    // Passed to locate_data_segment as the segments DATA must not overlap. The supplemental one
    // joins them only when it is read for keywords, so a range passed over does not rule out a
    // DATA segment there.
    std::vector<FcsSpan> segments{header_span, text_span};
    if (std::optional<FcsSpan> supplemental = supplemental_span(text, path)) {
        check_span(*supplemental, size, path);
        char first = '\0';
        // One byte is enough to decide, before a range that may hold other data is loaded whole.
        read_input_range(file, supplemental->begin, &first, 1);
        const std::string where = "the supplemental TEXT offsets ($BEGINSTEXT/$ENDSTEXT, bytes " +
                                  std::to_string(supplemental->begin) + "-" +
                                  std::to_string(supplemental->end) + ")";
        if (supplemental->begin == text_span.begin && supplemental->end == text_span.end) {
            // Adding the same bytes again would bring in every keyword a second time.
            set.notes.push_back(where + " name the primary TEXT segment itself; it was read once");
        } else if (first != text.delimiter) {
            // Some instruments keep other data there.
            set.notes.push_back(where +
                                " name bytes that do not begin with the TEXT's delimiter, "
                                "so hold no keywords; passed over");
        } else {
            add_text_segment(text, read_span(file, *supplemental, bytes_read), supplemental->begin,
                             supplemental->name, path);
            segments.push_back(*supplemental);
        }
    }

    // What the events look like and where they lie.
    const FcsDataFormat format = read_data_format(text, path);
    set.layout = event_layout(format, read_parameters(text, set.header.version, format.type, path));
    // The base is 0 because the first data set starts at the beginning of the file.
    set.segment = locate_data_segment(set.header, text, set.layout.params, 0, size, segments, path);
    return set;
}
