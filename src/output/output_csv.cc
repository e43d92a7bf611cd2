#include "output/output_csv.h"

#include <charconv>

#include "output/csv_field.h"
#include "output/format_number.h"
#include "run_failure.h"

namespace {

void append_derived(std::string& out, const DerivedValue& value) {
    if (const int* gate = std::get_if<int>(&value)) {
        char digits[max_number_chars];
        out.append(digits, format_int64(digits, *gate));
    } else if (const std::string_view* text = std::get_if<std::string_view>(&value)) {
        append_csv_field(out, *text);
    }
}

// Room for the event lines: the event-number field, a comma, a gate number or
// phase name and the line feed.
std::size_t event_lines_size(const Column& numbers, std::size_t events) {
    constexpr std::size_t derived_field = 10;
    std::size_t size = events * (derived_field + 2);
    if (numbers.type != ColumnType::text) return size + events * max_number_chars;
    for (const std::optional<std::string>& text : numbers.texts) {
        if (text) size += text->size() + 2;
    }
    return size;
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
    out.reserve(32 + table.derived_name.size() * 2 + event_lines_size(numbers, events));
    out.append("EventNumberDP,");
    append_csv_field(out, table.derived_name);
    out.push_back('\n');

    // One loop per column type, so that the type is decided once, not per event.
    auto append_lines = [&](auto append_number) {
        for (std::size_t i = 0; i < events; ++i) {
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
    return out;
}
