#include "data/fcs/fcs_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "data/column_select.h"
#include "data/fcs/fcs_compensation.h"
#include "data/fcs/fcs_data_segment.h"
#include "data/fcs/fcs_decode.h"
#include "data/fcs/fcs_event_columns.h"
#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_select.h"
#include "data/fcs/fcs_spillover.h"
#include "data/fcs/fcs_text.h"
#include "data/input_file.h"
#include "run_failure.h"

namespace {

// The DATA segment is read this many bytes at a time, a chunk per thread.
constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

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
    return read_bytes(file, span.begin, static_cast<std::size_t>(span.end - span.begin + 1),
                      bytes_read);
}

// The supplemental TEXT segment named by $BEGINSTEXT/$ENDSTEXT, when they are
// given and not both 0.
std::optional<FcsSpan> supplemental_span(const FcsText& text, const std::string& path) {
    const std::optional<FcsKeyword> begin = find_keyword(text, "$BEGINSTEXT", path);
    const std::optional<FcsKeyword> end = find_keyword(text, "$ENDSTEXT", path);
    if (!begin || !end) return std::nullopt;
    FcsSpan span{"supplemental TEXT segment", whole_number_value(*begin, path),
                 whole_number_value(*end, path)};
    if (span.begin == 0 && span.end == 0) return std::nullopt;
    return span;
}

const char* const not_valid = "; it is not a valid FCS file";

// The first value of a keyword that the report shows, spaces around it
// removed and made UTF-8; "" when the file has none.
std::string shown_value(const FcsText& text, std::string_view name) {
    const std::optional<FcsKeyword> keyword = first_keyword(text, name);
    if (!keyword) return "";
    std::string_view value = keyword->value;
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return utf8_name(std::string(value));
}

FcsFileFacts file_facts(const FcsHeader& header, const FcsText& text, Compensation compensation,
                        std::size_t matrix_size, const FcsReadPlan& plan,
                        const std::vector<std::size_t>& chosen) {
    FcsFileFacts facts;
    facts.version = fcs_version_name(header.version);
    facts.cytometer = shown_value(text, "$CYT");
    facts.date = shown_value(text, "$DATE");
    facts.begin_time = shown_value(text, "$BTIM");
    facts.source = shown_value(text, "$SRC");
    for (const char* name : {"TUBE NAME", "$WELLID", "WELL ID"}) {
        facts.tube = shown_value(text, name);
        if (!facts.tube.empty()) {
            facts.tube_keyword = name;
            break;
        }
    }
    facts.compensation_off = compensation == Compensation::none;
    for (const char* name : spillover_keywords) {
        if (first_keyword(text, name)) {
            facts.spillover_keyword = name;
            break;
        }
    }
    facts.spillover_parameters = matrix_size;
    std::vector<bool> counted(plan.kept.size(), false);
    for (std::size_t p : chosen) {
        if (plan.kept[p] == FcsKept::compensated && !counted[p]) {
            counted[p] = true;
            ++facts.compensated_selected;
        }
    }
    return facts;
}

// read_fcs_file on the opened `file`, counting the bytes it reads in
// `bytes_read`; the file is checked by the caller.
EventData read_opened_file(const InputFile& file, const std::vector<std::string>& patterns,
                           Compensation compensation, std::size_t chunk_bytes,
                           std::uint64_t& bytes_read) {
    const std::string& path = file.path;
    const std::uint64_t size = file.size_at_open;

    // HEADER and TEXT segments.
    const std::string header_bytes = read_bytes(
        file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, fcs_header_size)),
        bytes_read);
    const FcsHeader header = parse_fcs_header(header_bytes, 0, path);

    const FcsSpan header_span{"HEADER", 0, fcs_header_size - 1};
    const FcsSpan text_span{"TEXT segment", header.text_begin, header.text_end};
    if (text_span.begin < fcs_header_size) {
        throw RunFailure(path + ": the HEADER puts the TEXT segment at byte " +
                         std::to_string(text_span.begin) + ", inside the HEADER" + not_valid);
    }
    try {
        check_span(text_span, size, path);
    } catch (const RunFailure& failure) {
        throw RunFailure(failure.what() + std::string(not_valid));
    }
    FcsText text;
    add_text_segment(text, read_span(file, text_span, bytes_read), text_span.begin,
                     text_span.name, path);
    std::vector<FcsSpan> segments{header_span, text_span};
    std::vector<std::string> notes;
    if (std::optional<FcsSpan> supplemental = supplemental_span(text, path)) {
        check_span(*supplemental, size, path);
        char first = '\0';
        read_input_range(file, supplemental->begin, &first, 1);
        const std::string where = "the supplemental TEXT offsets ($BEGINSTEXT/$ENDSTEXT, bytes " +
                                  std::to_string(supplemental->begin) + "-" +
                                  std::to_string(supplemental->end) + ")";
        if (supplemental->begin == text_span.begin && supplemental->end == text_span.end) {
            notes.push_back(where + " name the primary TEXT segment itself; it was read once");
        } else if (first != text.delimiter) {
            // Some instruments keep other data there.
            notes.push_back(where + " name bytes that do not begin with the TEXT's delimiter, "
                            "so hold no keywords; passed over");
        } else {
            add_text_segment(text, read_span(file, *supplemental, bytes_read), supplemental->begin,
                             supplemental->name, path);
            segments.push_back(*supplemental);
        }
    }

    // What the events look like and where they lie.
    const FcsDataFormat format = read_data_format(text, path);
    const FcsEventLayout layout =
        event_layout(format, read_parameters(text, header.version, format.type, path));
    FcsDataSegment segment =
        locate_data_segment(header, text, layout.params, 0, size, segments, path);

    std::optional<FcsSpillover> spillover;
    if (compensation == Compensation::apply) {
        spillover = read_spillover(text, layout.params, path);
    }
    const std::vector<std::size_t> chosen = select_parameters(layout.params, patterns, path);
    std::optional<FcsCompensation> matrix;
    if (spillover) matrix = compensation_for(std::move(*spillover), chosen, path);

    const std::size_t matrix_size = matrix ? matrix->params.size() : 0;
    const FcsReadPlan plan = plan_read(layout, chosen, std::move(matrix));
    std::vector<Column> columns =
        read_event_columns(file, segment, layout, plan, chunk_bytes, bytes_read);

    const std::size_t events = static_cast<std::size_t>(segment.events);
    EventData data;
    data.fcs = file_facts(header, text, compensation, matrix_size, plan, chosen);
    data.input_notes = text_notes(text);
    for (std::string& note : notes) data.input_notes.push_back(std::move(note));
    for (std::string& note : segment.notes) data.input_notes.push_back(std::move(note));
    data.table.num_events = events;
    data.table.params.reserve(chosen.size());
    data.feature_names.reserve(chosen.size());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t p = chosen[k];
        bool used_later = false;
        for (std::size_t j = k + 1; j < chosen.size() && !used_later; ++j)
            used_later = chosen[j] == p;
        data.feature_names.push_back(columns[p].name);
        if (used_later)
            data.table.params.push_back(columns[p]);
        else
            data.table.params.push_back(std::move(columns[p]));
    }
    data.event_num_col.name = event_number_name;
    data.event_num_col.type = ColumnType::integer;
    data.event_num_col.integers.resize(events);
    for (std::size_t i = 0; i < events; ++i) {
        data.event_num_col.integers[i] = static_cast<std::int64_t>(i + 1);
    }
    return data;
}

EventData read_input(InputFile& file, const std::vector<std::string>& patterns,
                     Compensation compensation, std::size_t chunk_bytes) {
    // Its segments are read at their offsets.
    if (!file.regular) keep_in_memory(file);
    std::uint64_t bytes_read = 0;
    EventData data;
    try {
        data = read_opened_file(file, patterns, compensation, chunk_bytes, bytes_read);
    } catch (const RunFailure&) {
        // What a changing file holds is no evidence of a fault in the file.
        check_input_unchanged(file);
        throw;
    }
    check_input_unchanged(file);
    return data;
}

}  // namespace

bool starts_as_fcs(std::string_view start) {
    return start.size() >= 6 && start.substr(0, 3) == "FCS" && start[3] >= '0' &&
           start[3] <= '9' && start[4] == '.' && start[5] >= '0' && start[5] <= '9';
}

bool is_fcs_file(const std::string& path) {
    // Only a regular file is looked into: from a pipe, the bytes read here
    // would be lost (and opening one waits for a writer).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    InputFile file;
    try {
        open_input(file, path);
        return fcs_version_of(peek_start(file, 6)).has_value();
    } catch (const RunFailure&) {
        return false;
    }
}

EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation) {
    return read_fcs_file(path, patterns, compensation, default_chunk_bytes);
}

EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation, std::size_t chunk_bytes) {
    InputFile file;
    open_input(file, path);
    return read_input(file, patterns, compensation, chunk_bytes);
}

EventData read_fcs_input(InputFile& file, const std::vector<std::string>& patterns,
                         Compensation compensation) {
    return read_input(file, patterns, compensation, default_chunk_bytes);
}
