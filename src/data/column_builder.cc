#include "data/column_builder.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "data/cell_value.h"

namespace {

constexpr std::uint64_t missing_mark = std::uint64_t{1} << 63;

void switch_to_floating(ColumnBuilder& b) {
    b.doubles.reserve(b.integers.capacity());
    b.doubles.assign(b.integers.begin(), b.integers.end());
    for (std::size_t row : b.negative_zero_rows) b.doubles[row] = -0.0;
    std::vector<std::int64_t>().swap(b.integers);
    std::vector<std::size_t>().swap(b.negative_zero_rows);
    b.type = ColumnType::floating;
}

void switch_to_text(ColumnBuilder& b, std::string_view cell, std::size_t line) {
    b.type = ColumnType::text;
    b.first_text_line = line;
    b.first_text_value.assign(cell);
    std::vector<std::int64_t>().swap(b.integers);
    std::vector<double>().swap(b.doubles);
    std::vector<std::size_t>().swap(b.negative_zero_rows);
}

void add_value(ColumnBuilder& b, const CellValue& v, std::string_view cell, std::size_t line) {
    switch (b.type) {
        case ColumnType::integer:
            switch (v.kind) {
                case CellKind::integer:
                    if (v.integer == 0 && std::signbit(v.floating))
                        b.negative_zero_rows.push_back(b.integers.size());
                    b.integers.push_back(v.integer);
                    return;
                case CellKind::floating:
                    switch_to_floating(b);
                    b.doubles.push_back(v.floating);
                    return;
                case CellKind::missing:
                    switch_to_floating(b);
                    b.doubles.push_back(std::numeric_limits<double>::quiet_NaN());
                    return;
                case CellKind::text: switch_to_text(b, cell, line); return;
            }
            return;
        case ColumnType::floating:
            switch (v.kind) {
                case CellKind::integer:
                case CellKind::floating: b.doubles.push_back(v.floating); return;
                case CellKind::missing:
                    b.doubles.push_back(std::numeric_limits<double>::quiet_NaN());
                    return;
                case CellKind::text: switch_to_text(b, cell, line); return;
            }
            return;
        case ColumnType::text: return;
    }
}

}  // namespace

void add_cell(ColumnBuilder& b, std::string_view cell, std::size_t line) {
    CellValue v = classify_cell(cell);
    if (b.keep_texts) {
        b.text_arena.append(cell);
        b.text_ends.push_back(b.text_arena.size() |
                              (v.kind == CellKind::missing ? missing_mark : 0));
    }
    add_value(b, v, cell, line);
    ++b.rows;
}

void add_missing_cell(ColumnBuilder& b) {
    if (b.keep_texts) b.text_ends.push_back(b.text_arena.size() | missing_mark);
    add_value(b, CellValue{}, {}, 0);
    ++b.rows;
}

Column finish_column(ColumnBuilder&& b, std::string name) {
    Column c;
    c.name = std::move(name);
    c.type = b.type;
    switch (b.type) {
        case ColumnType::integer: c.integers = std::move(b.integers); break;
        case ColumnType::floating: c.doubles = std::move(b.doubles); break;
        case ColumnType::text:
            c.first_text_line = b.first_text_line;
            c.first_text_value = std::move(b.first_text_value);
            if (b.keep_texts) {
                c.texts.reserve(b.rows);
                std::uint64_t start = 0;
                for (std::uint64_t e : b.text_ends) {
                    std::uint64_t stop = e & ~missing_mark;
                    if (e & missing_mark) c.texts.emplace_back(std::nullopt);
                    else c.texts.emplace_back(b.text_arena.substr(start, stop - start));
                    start = stop;
                }
            }
            break;
    }
    return c;
}
