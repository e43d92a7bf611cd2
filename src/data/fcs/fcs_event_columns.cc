/*
 * Decides how each parameter of a data set is kept, then fills one column per parameter from the
 * DATA segment. The plan must come from the same layout that the read uses, since both are indexed
 * by parameter number. The read sizes the columns first, then works in rounds: each slot reads one
 * chunk into its own buffer, decodes it into that chunk's rows and, where the plan asks for it,
 * compensates from a second decoding into scratch space. Slots share the columns but write
 * separate rows, so they need no lock. Failures, the byte count and the read hook are handled
 * between rounds.
 */
#include "data/fcs/fcs_event_columns.h"

#include <algorithm>
#include <exception>

#include "data/fcs/fcs_scale.h"
#include "data/fcs/fcs_select.h"
#include "parallel/available_threads.h"
#include "parallel/for_each_index.h"

namespace {

// The value of a stored $PnR - 1 (within the parameter's mask), where the
// column holds stored values as the standard scales them: integer data kept
// without compensation.
std::optional<double> range_top(const FcsParameter& p, FcsDataType type, FcsKept kept) {
    // A compensated value mixes several parameters, so no single stored value marks its top.
    if (type != FcsDataType::integer || kept == FcsKept::compensated) return std::nullopt;
    const double wanted = p.range - 1.0;
    std::uint64_t top = p.mask;
    // A range of 1000 with mask 1023 gives 999, while a range of 1048576 in 16 bits stops at the
    // mask, 65535. A range below 1 makes `wanted` negative, which must become 0 before the
    // conversion to an unsigned type.
    if (wanted < static_cast<double>(p.mask)) {
        top = wanted > 0.0 ? static_cast<std::uint64_t>(wanted) : 0;
    }
    return integer_value(p, top);
}

}  // namespace

FcsReadPlan plan_read(const FcsEventLayout& layout, const std::vector<std::size_t>& chosen,
                      std::optional<FcsCompensation> matrix) {
    const std::size_t num_params = layout.params.size();
    FcsReadPlan plan;
    plan.kept.assign(num_params, FcsKept::not_read);
    // A position of num_params means that the matrix does not list the parameter; real positions
    // are smaller.
    plan.matrix_position.assign(num_params, num_params);
    if (matrix) {
        for (std::size_t k = 0; k < matrix->params.size(); ++k) {
            plan.matrix_position[matrix->params[k]] = k;
        }
    }
    bool any_compensated = false;
    for (std::size_t p : chosen) {
        // A listed parameter that was not chosen stays not_read, yet its values are still decoded
        // when another one is compensated, because the matrix needs them all.
        if (plan.matrix_position[p] < num_params) {
            plan.kept[p] = FcsKept::compensated;
            any_compensated = true;
        } else {
            plan.kept[p] = keeps_whole_values(layout.params[p], layout.format.type)
                               ? FcsKept::whole
                               : FcsKept::value;
        }
    }
    // Without a compensated parameter the matrix is dropped, and the read then skips the scratch
    // buffers and the second decoding.
    if (any_compensated) plan.compensation = std::move(matrix);
    return plan;
}

std::vector<Column> read_event_columns(const InputFile& file, const FcsDataSegment& segment,
                                       const FcsEventLayout& layout, const FcsReadPlan& plan,
                                       std::size_t chunk_bytes, std::uint64_t& bytes_read) {
    const std::size_t num_params = layout.params.size();
    const std::size_t events = static_cast<std::size_t>(segment.events);
    std::vector<Column> columns(num_params);
    for (std::size_t p = 0; p < num_params; ++p) {
        // Skipped parameters keep an empty column, so that a column's index remains its
        // parameter's index.
        if (plan.kept[p] == FcsKept::not_read) continue;
        Column& column = columns[p];
        column.name = utf8_name(layout.params[p].name);
        column.range_top = range_top(layout.params[p], layout.format.type, plan.kept[p]);
        if (plan.kept[p] == FcsKept::whole) {
            column.type = ColumnType::integer;
            column.integers.resize(events);
        } else {
            column.type = ColumnType::floating;
            column.doubles.resize(events);
        }
    }
    // With no events the columns still have their names, types and tops; no byte is counted and
    // the read hook is not called.
    if (events == 0) return columns;

    const std::size_t event_bytes = layout.event_bytes;
    // With 15-byte events, 1000 bytes give 66 events; a chunk size below one event is raised to
    // one event.
    const std::size_t chunk_events =
        std::max<std::size_t>(1, std::min(events, chunk_bytes / event_bytes));
    // Rounds up, so that a shorter last chunk is counted: 100 events in chunks of 30 make 4
    // chunks.
    const std::size_t chunks = (events + chunk_events - 1) / chunk_events;
    const std::size_t matrix_size = plan.compensation ? plan.compensation->params.size() : 0;
    // One buffer per chunk read at the same time: the chunks of a round are
    // read and decoded side by side, each into its own rows.
    const std::size_t concurrency = available_threads();
    const std::size_t slots = std::max<std::size_t>(1, std::min(chunks, concurrency));
    std::vector<std::vector<unsigned char>> buffers(
        slots, std::vector<unsigned char>(chunk_events * event_bytes));
    std::vector<std::vector<double>> observed(slots,
                                              std::vector<double>(matrix_size * chunk_events));
    std::vector<std::exception_ptr> failures(slots);

    // Where a chunk's values go: the columns (from the chunk's first row
    // on), and its slot's buffers of the matrix parameters' observed values.
    std::vector<FcsColumnTarget> column_targets;
    // The pointers stay valid because the columns got their final size above and are not resized
    // again. Compensated parameters are left out here, as compensate_column fills them.
    for (std::size_t p = 0; p < num_params; ++p) {
        if (plan.kept[p] == FcsKept::whole)
            column_targets.push_back({p, columns[p].integers.data(), nullptr});
        if (plan.kept[p] == FcsKept::value)
            column_targets.push_back({p, nullptr, columns[p].doubles.data()});
    }
    std::vector<std::vector<FcsColumnTarget>> observed_targets(slots);
    std::vector<std::vector<double*>> observed_rows(slots, std::vector<double*>(matrix_size));
    for (std::size_t s = 0; s < slots; ++s) {
        for (std::size_t k = 0; k < matrix_size; ++k) {
            // Each matrix parameter has a run of chunk_events values: with 66 events per chunk,
            // the third one starts at element 132.
            observed_rows[s][k] = observed[s].data() + k * chunk_events;
            observed_targets[s].push_back(
                {plan.compensation->params[k], nullptr, observed_rows[s][k]});
        }
    }

    // Reads and decodes chunk `c` in slot `s`. Nothing escapes: a failure is
    // kept for the slot and thrown once the round has ended.
    auto read_chunk = [&](std::size_t c, std::size_t s) {
        try {
            const std::size_t first = c * chunk_events;
            const std::size_t count = std::min(chunk_events, events - first);
            // The row is widened to 64 bits before the multiplication, so that offsets in large
            // files do not overflow where size_t is narrower.
            read_input_range(file, segment.begin + static_cast<std::uint64_t>(first) * event_bytes,
                             reinterpret_cast<char*>(buffers[s].data()), count * event_bytes);
            decode_events(layout, buffers[s].data(), count, column_targets, first);
            if (matrix_size > 0) {
                // The scratch buffers are filled from row 0 for every chunk, while the columns are
                // written from the chunk's first row.
                decode_events(layout, buffers[s].data(), count, observed_targets[s], 0);
                for (std::size_t p = 0; p < num_params; ++p) {
                    if (plan.kept[p] != FcsKept::compensated) continue;
                    compensate_column(*plan.compensation, plan.matrix_position[p], observed_rows[s],
                                      0, count, columns[p].doubles.data() + first);
                }
            }
        } catch (...) {
            failures[s] = std::current_exception();
        }
    };
    for (std::size_t round = 0; round < chunks; round += slots) {
        const std::size_t in_round = std::min(slots, chunks - round);
        if (in_round == 1) {
            read_chunk(round, 0);
        } else {
            parallel_for_each_index(in_round, 1, [&](std::size_t s) { read_chunk(round + s, s); });
        }
        // Runs once all slots have finished, so no thread still uses the buffers. The lowest
        // failed slot is thrown, which is the earliest failed chunk of the round.
        for (const std::exception_ptr& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        // Counts the events really read, as the last round may be short: for 70,001 events in
        // chunks of 66 and 8 slots it has 5 chunks and 305 events. A failed round is not counted.
        const std::size_t round_events =
            std::min(events, (round + in_round) * chunk_events) - round * chunk_events;
        bytes_read += static_cast<std::uint64_t>(round_events) * event_bytes;
        after_input_block(file, bytes_read);
    }
    return columns;
}
