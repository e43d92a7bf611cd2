// Accumulates one column of the events CSV cell by cell and settles its type
// over all its cells: 64-bit integers while every cell is a whole number,
// 64-bit floating point (missing as NaN) once a cell is missing or not whole,
// text once a cell is no number at all. Pieces of a column built side by side
// (consecutive runs of its cells) join into the same column as one builder
// fed every cell in order would have made.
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
    // column turns out to be text. While every cell is a whole number written
    // plainly (no sign but a minus, no leading zero, no space), its text is
    // that of its value and nothing is kept; from the first cell that is
    // not, the texts are held in one arena with one end offset per cell (the
    // top bit marks a missing cell), those before it written out from their
    // values.
    bool keep_texts = false;
    bool texts_implied = true;
    std::string text_arena;
    std::vector<std::uint64_t> text_ends;
};

// Adds the next cell; `line` is where it stands in the file.
void add_cell(ColumnBuilder& builder, std::string_view cell, std::size_t line);

// Adds a missing cell (a data line shorter than the header).
void add_missing_cell(ColumnBuilder& builder);

// Appends `pieces`, builders of the cells that follow `whole`'s, in order,
// as if their cells had been added to `whole` one by one; the pieces' values
// are copied side by side. Pieces must keep texts exactly when `whole` does.
void append_pieces(ColumnBuilder& whole, const std::vector<const ColumnBuilder*>& pieces);

// Reserves room for `rows` cells in all (a guess from the file's size, so
// that the column does not move as it grows).
void reserve_rows(ColumnBuilder& builder, std::size_t rows, std::size_t text_bytes);

// The values of `builder`'s cells (integer or floating, not text) as a
// floating column holds them, written to `out` (builder.rows of them): a
// whole number as its double, one written as a negative zero as -0.0.
void values_as_doubles(const ColumnBuilder& builder, double* out);

// The finished column. For a text column, `texts` is filled only when the
// builder kept the texts; otherwise only first_text_line / first_text_value
// say where the first non-number stands.
Column finish_column(ColumnBuilder&& builder, std::string name);
