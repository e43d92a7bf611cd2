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

}  // namespace

std::string output_csv_text(const FeatureTable& table) {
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

    // On one thread, or for a few lines, straight into the text.
    const std::size_t blocks = (events + block_lines - 1) / block_lines;
    if (blocks <= 1 || available_threads() <= 1) {
        append_event_lines(out, table, numbers, 0, events);
        return out;
    }
    // Blocks of lines formatted side by side, then joined in order.
    std::vector<std::string> texts(blocks);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        append_event_lines(texts[b], table, numbers, b * block_lines,
                           std::min(events, (b + 1) * block_lines));
    });
    std::size_t size = out.size();
    for (const std::string& text : texts) size += text.size();
    out.reserve(size);
    for (std::string& text : texts) {
        out.append(text);
        std::string().swap(text);
    }
    return out;
}
