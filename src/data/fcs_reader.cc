#include "data/fcs_reader.h"

#include <fcntl.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "data/column_select.h"
#include "data/fcs_compensation.h"
#include "data/fcs_data_segment.h"
#include "data/fcs_decode.h"
#include "data/fcs_header.h"
#include "data/fcs_input_file.h"
#include "data/fcs_scale.h"
#include "data/fcs_select.h"
#include "data/fcs_spillover.h"
#include "data/fcs_text.h"
#include "run_failure.h"

namespace {

// The DATA segment is read this many bytes at a time; within a chunk, blocks
// of this many events are decoded side by side.
constexpr std::size_t default_chunk_bytes = std::size_t{4} << 20;
constexpr std::size_t events_per_block = 16384;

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

// How each parameter that the run reads is kept.
enum class Kept { not_read, whole, value, compensated };

struct ReadPlan {
    std::vector<Kept> kept;                       // per parameter
    std::optional<FcsCompensation> compensation;  // when a selected one is compensated
    std::vector<std::size_t> matrix_position;     // per parameter: its place in the matrix
};

}  // namespace

bool is_fcs_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char first[6];
    std::size_t got = 0;
    while (got < sizeof first) {
        const ssize_t n = ::read(fd, first + got, sizeof first - got);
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

    // The plan: which parameters are decoded into which columns.
    const std::size_t num_params = layout.params.size();
    ReadPlan plan;
    plan.kept.assign(num_params, Kept::not_read);
    plan.matrix_position.assign(num_params, num_params);
    if (matrix) {
        for (std::size_t k = 0; k < matrix->params.size(); ++k) {
            plan.matrix_position[matrix->params[k]] = k;
        }
    }
    for (std::size_t p : chosen) {
        if (plan.matrix_position[p] < num_params) {
            plan.kept[p] = Kept::compensated;
        } else {
            plan.kept[p] =
                keeps_whole_values(layout.params[p], format.type) ? Kept::whole : Kept::value;
        }
    }
    bool any_compensated = false;
    for (Kept k : plan.kept) any_compensated = any_compensated || k == Kept::compensated;
    if (any_compensated) plan.compensation = std::move(matrix);

    const std::size_t events = static_cast<std::size_t>(segment.events);
    std::vector<Column> columns(num_params);
    for (std::size_t p = 0; p < num_params; ++p) {
        if (plan.kept[p] == Kept::not_read) continue;
        Column& column = columns[p];
        column.name = utf8_name(layout.params[p].name);
        if (plan.kept[p] == Kept::whole) {
            column.type = ColumnType::integer;
            column.integers.resize(events);
        } else {
            column.type = ColumnType::floating;
            column.doubles.resize(events);
        }
    }

    // One pass over the DATA segment, chunk by chunk.
    const std::size_t event_bytes = layout.event_bytes;
    const std::size_t chunk_events =
        events == 0 ? 0 : std::max<std::size_t>(1, std::min(events, chunk_bytes / event_bytes));
    std::vector<unsigned char> chunk(chunk_events * event_bytes);
    const std::size_t matrix_size = plan.compensation ? plan.compensation->params.size() : 0;
    std::vector<double> observed(matrix_size * chunk_events);
    for (std::size_t first = 0; first < events; first += chunk_events) {
        const std::size_t count = std::min(chunk_events, events - first);
        read_input_range(file, segment.begin + static_cast<std::uint64_t>(first) * event_bytes,
                         count * event_bytes, reinterpret_cast<char*>(chunk.data()));

        // The columns from this chunk's first row on, and the observed values
        // of the matrix's parameters for the chunk.
        std::vector<FcsColumnTarget> targets;
        for (std::size_t p = 0; p < num_params; ++p) {
            if (plan.kept[p] == Kept::whole) {
                targets.push_back({p, columns[p].integers.data() + first, nullptr});
            } else if (plan.kept[p] == Kept::value) {
                targets.push_back({p, nullptr, columns[p].doubles.data() + first});
            }
        }
        std::vector<double*> observed_rows(matrix_size);
        for (std::size_t k = 0; k < matrix_size; ++k) {
            observed_rows[k] = observed.data() + k * chunk_events;
            targets.push_back({plan.compensation->params[k], nullptr, observed_rows[k]});
        }
        // Decodes the chunk's events [a, b): independent rows, so the result
        // is the same however the blocks are spread over threads.
        auto decode_block = [&](std::size_t a, std::size_t b) {
            decode_events(layout, chunk.data() + a * event_bytes, b - a, targets, a);
            for (std::size_t p = 0; p < num_params; ++p) {
                if (plan.kept[p] != Kept::compensated) continue;
                compensate_column(*plan.compensation, plan.matrix_position[p], observed_rows, a,
                                  b - a, columns[p].doubles.data() + first + a);
            }
        };
        const std::size_t blocks = (count + events_per_block - 1) / events_per_block;
        if (blocks <= 1) {
            decode_block(0, count);
        } else {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1),
                              [&](const tbb::blocked_range<std::size_t>& r) {
                                  for (std::size_t blk = r.begin(); blk < r.end(); ++blk) {
                                      const std::size_t a = blk * events_per_block;
                                      decode_block(a, std::min(count, a + events_per_block));
                                  }
                              });
        }
    }
    check_input_unchanged(file);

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
