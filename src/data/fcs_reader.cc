#include "data/fcs_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "data/column_select.h"
#include "data/fcs_compensation.h"
#include "data/fcs_data_segment.h"
#include "data/fcs_decode.h"
#include "data/fcs_event_columns.h"
#include "data/fcs_header.h"
#include "data/fcs_input_file.h"
#include "data/fcs_select.h"
#include "data/fcs_spillover.h"
#include "data/fcs_text.h"
#include "run_failure.h"

namespace {

// The DATA segment is read this many bytes at a time, a chunk per thread.
constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

std::string read_span(const FcsInputFile& file, const FcsSpan& span) {
    std::string bytes(static_cast<std::size_t>(span.end - span.begin + 1), '\0');
    read_input_range(file, span.begin, bytes.size(), bytes.data());
    return bytes;
}

// The supplemental TEXT segment named by $BEGINSTEXT/$ENDSTEXT, when they are
// given and not both 0.
std::optional<FcsSpan> supplemental_span(const FcsText& text, const std::string& path) {
    const FcsKeyword* begin = find_keyword(text, "$BEGINSTEXT", path);
    const FcsKeyword* end = find_keyword(text, "$ENDSTEXT", path);
    if (begin == nullptr || end == nullptr) return std::nullopt;
    FcsSpan span{"supplemental TEXT segment", whole_number_value(*begin, path),
                 whole_number_value(*end, path)};
    if (span.begin == 0 && span.end == 0) return std::nullopt;
    return span;
}

}  // namespace

bool is_fcs_file(const std::string& path) {
    // Only a regular file is looked into: from a pipe, the bytes read here
    // would be lost to the CSV reader.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char first[6];
    std::size_t got = 0;
    while (got < sizeof first) {
        const ssize_t n = ::read(fd, first + got, sizeof first - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == sizeof first && fcs_version_of(std::string_view(first, sizeof first)).has_value();
}

EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation) {
    return read_fcs_file(path, patterns, compensation, default_chunk_bytes);
}

EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation, std::size_t chunk_bytes) {
    FcsInputFile file;
    open_input_file(file, path);

    // HEADER and TEXT segments.
    std::string header_bytes(file.size < fcs_header_size ? file.size : fcs_header_size, '\0');
    read_input_range(file, 0, header_bytes.size(), header_bytes.data());
    const FcsHeader header = parse_fcs_header(header_bytes, 0, path);

    const FcsSpan header_span{"HEADER", 0, fcs_header_size - 1};
    const FcsSpan text_span{"TEXT segment", header.text_begin, header.text_end};
    if (text_span.begin < fcs_header_size) {
        throw RunFailure(path + ": the HEADER puts the TEXT segment at byte " +
                         std::to_string(text_span.begin) + ", inside the HEADER");
    }
    check_span(text_span, file.size, path);
    FcsText text;
    add_text_segment(text, read_span(file, text_span), text_span.begin, text_span.name, path);
    std::vector<FcsSpan> segments{header_span, text_span};
    if (std::optional<FcsSpan> supplemental = supplemental_span(text, path)) {
        check_span(*supplemental, file.size, path);
        const std::string bytes = read_span(file, *supplemental);
        // A supplemental segment that does not begin with the delimiter holds
        // no keywords (some instruments keep other data there).
        if (!bytes.empty() && bytes[0] == text.delimiter) {
            add_text_segment(text, bytes, supplemental->begin, supplemental->name, path);
            segments.push_back(*supplemental);
        }
    }

    // What the events look like and where they lie.
    const FcsDataFormat format = read_data_format(text, path);
    const FcsEventLayout layout =
        event_layout(format, read_parameters(text, header.version, format.type, path));
    const FcsDataSegment segment =
        locate_data_segment(header, text, layout.params, 0, file.size, segments, path);

    std::optional<FcsCompensation> matrix;
    if (compensation == Compensation::apply) {
        if (std::optional<FcsSpillover> spillover = read_spillover(text, layout.params, path)) {
            matrix = compensation_for(*spillover, path);
        }
    }
    const std::vector<std::size_t> chosen = select_parameters(layout.params, patterns, path);

    const FcsReadPlan plan = plan_read(layout, chosen, std::move(matrix));
    std::vector<Column> columns = read_event_columns(file, segment, layout, plan, chunk_bytes);
    check_input_unchanged(file);

    const std::size_t events = static_cast<std::size_t>(segment.events);
    EventData data;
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
