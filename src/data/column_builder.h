// Accumulates one column of the events CSV cell by cell and settles its type
// over all its cells: 64-bit integers while every cell is a whole number,
// 64-bit floating point (missing as NaN) once a cell is missing or not whole,
// text once a cell is no number at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "column.h"

struct ColumnBuilder {
    ColumnType type = ColumnType::integer;
    std::size_t rows = 0;
    std::vector<std::int64_t> integers;
    std::vector<double> doubles;
    // Rows written as a negative zero while the column is integer, so that
    // they become -0.0 should the column turn floating.
    std::vector<std::size_t> negative_zero_rows;
    std::size_t first_text_line = 0;
    std::string first_text_value;

    // The event-number column keeps every cell's text as written, in case the
    // column turns out to be text: one arena and one end offset per cell (the
    // top bit marks a missing cell).
    bool keep_texts = false;
    std::string text_arena;
    std::vector<std::uint64_t> text_ends;
};

// Adds the next cell; `line` is where it stands in the file.
void add_cell(ColumnBuilder& builder, std::string_view cell, std::size_t line);

// Adds a missing cell (a data line shorter than the header).
void add_missing_cell(ColumnBuilder& builder);

// The finished column. For a text column, `texts` is filled only when the
// builder kept the texts; otherwise only first_text_line / first_text_value
// say where the first non-number stands.
Column finish_column(ColumnBuilder&& builder, std::string name);
