#include "output/output_csv.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "output/csv_field.h"
#include "output/format_number.h"
#include "parallel/available_threads.h"
#include "parallel/for_each_index.h"
#include "run_failure.h"

namespace {

// Lines per task when the lines are formatted side by side; fewer lines are
// formatted on the calling thread.
constexpr std::size_t block_lines = 16384;

void append_derived(std::string& out, const DerivedValue& value) {
    if (const int* gate = std::get_if<int>(&value)) {
        char digits[max_number_chars];
        out.append(digits, format_int64(digits, *gate));
    } else if (const std::string_view* text = std::get_if<std::string_view>(&value)) {
        append_csv_field(out, *text);
    }
}

// Room for the event lines [begin, end): the event-number field, a comma, a
// gate number or phase name and the line feed.
std::size_t event_lines_size(const Column& numbers, std::size_t begin, std::size_t end) {
    constexpr std::size_t derived_field = 10;
    const std::size_t events = end - begin;
    std::size_t size = events * (derived_field + 2);
    if (numbers.type != ColumnType::text) return size + events * max_number_chars;
    for (std::size_t i = begin; i < end; ++i) {
        if (numbers.texts[i]) size += numbers.texts[i]->size() + 2;
    }
    return size;
}

// Appends the lines of events [begin, end) to `out`.
void append_event_lines(std::string& out, const FeatureTable& table, const Column& numbers,
                        std::size_t begin, std::size_t end) {
    out.reserve(out.size() + event_lines_size(numbers, begin, end));
    // One loop per column type, so that the type is decided once, not per event.
    auto append_lines = [&](auto append_number) {
        for (std::size_t i = begin; i < end; ++i) {
            append_number(i);
            out.push_back(',');
            append_derived(out, table.derived[i]);
            out.push_back('\n');
        }
    };
    char digits[max_number_chars];
    switch (numbers.type) {
        case ColumnType::integer:
            append_lines([&](std::size_t i) {
                out.append(digits, format_int64(digits, numbers.integers[i]));
            });
            break;
        case ColumnType::floating:
            append_lines([&](std::size_t i) {
                out.append(digits, format_double(digits, numbers.doubles[i]));
            });
            break;
        case ColumnType::text:
            append_lines([&](std::size_t i) {
                if (numbers.texts[i]) append_csv_field(out, *numbers.texts[i]);
            });
            break;
    }
}

// The header line; throws when the table lacks the columns it needs.
std::string header_line(const FeatureTable& table) {
    const std::size_t events = table.derived.size();
    if (!table.event_numbers) {
        throw RunFailure("output CSV: the EventNumberDP column has not been added");
    }
    const Column& numbers = *table.event_numbers;
    if (column_size(numbers) != events) {
        throw RunFailure("output CSV: " + std::to_string(column_size(numbers)) +
                         " event numbers for " + std::to_string(events) + " derived values");
    }
    std::string out;
    out.reserve(32 + table.derived_name.size() * 2);
    out.append("EventNumberDP,");
    append_csv_field(out, table.derived_name);
    out.push_back('\n');
    return out;
}

}  // namespace

int write_output_csv_pieces(const FeatureTable& table, const ResultPieceSink& put) {
    if (int error = put(header_line(table))) return error;
    const Column& numbers = *table.event_numbers;
    const std::size_t events = table.derived.size();
    const std::size_t blocks = (events + block_lines - 1) / block_lines;
    // Rounds of blocks formatted side by side (one at a time on one thread),
    // each handed on in order once formatted: the text in flight stays a few
    // blocks per thread, whatever the number of events.
    const std::size_t threads = available_threads();
    const std::size_t round = threads <= 1 ? 1 : std::min<std::size_t>(4 * threads, 64);
    std::vector<std::string> texts(std::min(round, blocks));
    for (std::size_t first = 0; first < blocks; first += round) {
        const std::size_t count = std::min(round, blocks - first);
        parallel_for_each_index(count, 1, [&](std::size_t k) {
            const std::size_t b = first + k;
            texts[k].clear();
            append_event_lines(texts[k], table, numbers, b * block_lines,
                               std::min(events, (b + 1) * block_lines));
        });
        for (std::size_t k = 0; k < count; ++k) {
            if (int error = put(texts[k])) return error;
        }
    }
    return 0;
}

std::string output_csv_text(const FeatureTable& table) {
    std::string out;
    write_output_csv_pieces(table, [&](std::string_view piece) {
        out.append(piece);
        return 0;
    });
    return out;
}
