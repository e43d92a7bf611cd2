/*
 * Gathers a column's cells in the narrowest type that holds them: 64-bit integers, then doubles,
 * then text. A column only ever widens, and a switch releases the values of the type it leaves.
 * When texts are kept, none are stored while every cell so far is a plain whole number, since its
 * value can be written back as the same text; the first other cell makes them all be written out.
 * Builders filled separately are joined by append_pieces, which settles the type and all offsets
 * before it copies in parallel, and finish_column moves the result into a Column.
 */
#include "data/csv/column_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "data/cell_value.h"
#include "parallel/for_each_index.h"

namespace {

// Set in an entry of `text_ends` when that cell is missing; the lower 63 bits remain the end
// offset, so a missing cell and an empty text stay distinct.
constexpr std::uint64_t missing_mark = std::uint64_t{1} << 63;

// The double a whole-number cell stands for in a floating column.
void integers_as_doubles(const ColumnBuilder& piece, double* out) {
    for (std::size_t i = 0; i < piece.integers.size(); ++i) {
        out[i] = static_cast<double>(piece.integers[i]);
    }
    // An integer cannot hold the sign of "-0", so the cast gave 0.0 for these rows; the recorded
    // row numbers restore it.
    for (std::size_t row : piece.negative_zero_rows) out[row] = -0.0;
}

// Whole numbers beyond 2^53 in magnitude may be rounded here. Implied texts are written from
// `integers`, so hold_texts must run first when texts are kept.
void switch_to_floating(ColumnBuilder& b) {
    b.doubles.reserve(b.integers.capacity());
    b.doubles.resize(b.integers.size());
    integers_as_doubles(b, b.doubles.data());
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<std::int64_t>().swap(b.integers);
    std::vector<std::size_t>().swap(b.negative_zero_rows);
    b.type = ColumnType::floating;
}

// The numbers gathered so far are dropped, so from here on only held texts can give back the
// earlier cells.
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
                    // `v.integer` is 0 for "0" and "-0" alike; only `v.floating` carries the sign.
                    // The size before the push is this cell's row.
                    if (v.integer == 0 && std::signbit(v.floating))
                        b.negative_zero_rows.push_back(b.integers.size());
                    b.integers.push_back(v.integer);
                    return;
                case CellKind::floating:
                    switch_to_floating(b);
                    b.doubles.push_back(v.floating);
                    return;
                case CellKind::missing:
                    // Integers have no value for "missing", so one such cell widens the column: 1,
                    // 2, missing becomes 1.0, 2.0, NaN.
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

// True when `cell`, a whole number, is written exactly as its value is:
// digits with a minus sign at most, no leading zero, and not "-0".
bool plain_integer_text(std::string_view cell) {
    std::size_t i = cell.size() > 0 && cell[0] == '-' ? 1 : 0;
    if (i == cell.size()) return false;
    // "0" passes, while "007", "-05" and "-0" fail, because writing their values back would give
    // "7", "-5" and "0".
    if (cell[i] == '0' && (cell.size() > i + 1 || i == 1)) return false;
    for (; i < cell.size(); ++i) {
        if (cell[i] < '0' || cell[i] > '9') return false;
    }
    return true;
}

std::size_t decimal_length(std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are always
    // enough.
    char digits[24];
    return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr -
                                    digits);
}

// Writes the texts that `piece`'s values imply (it holds whole numbers
// only) at `out`, their end offsets, shifted by `shift`, at `ends`.
void write_implied_texts(const ColumnBuilder& piece, char* out, std::uint64_t* ends,
                         std::uint64_t shift) {
    // `out` needs implied_text_bytes(piece) bytes and `ends` one entry per value. Values 7 and -12
    // with a shift of 100 write "7-12" and the ends 101 and 104.
    char* const start = out;
    for (std::size_t i = 0; i < piece.integers.size(); ++i) {
        out = std::to_chars(out, out + 24, piece.integers[i]).ptr;
        ends[i] = shift + static_cast<std::uint64_t>(out - start);
    }
}

std::size_t implied_text_bytes(const ColumnBuilder& piece) {
    std::size_t bytes = 0;
    for (std::int64_t value : piece.integers) bytes += decimal_length(value);
    return bytes;
}

// From here on every cell's text is held: those so far written out from
// their values (the column is integer while its texts are implied).
void hold_texts(ColumnBuilder& b) {
    if (!b.texts_implied) return;
    b.texts_implied = false;
    b.text_arena.resize(implied_text_bytes(b));
    b.text_ends.resize(b.integers.size());
    write_implied_texts(b, b.text_arena.data(), b.text_ends.data(), 0);
}

// Bytes and end offsets that `piece` adds to a column that holds its texts.
std::size_t held_text_bytes(const ColumnBuilder& piece) {
    return piece.texts_implied ? implied_text_bytes(piece) : piece.text_arena.size();
}

}  // namespace

void add_cell(ColumnBuilder& b, std::string_view cell, std::size_t line) {
    CellValue v = classify_cell(cell);
    if (b.keep_texts) {
        // This must come before add_value: hold_texts rebuilds the earlier texts from `integers`,
        // which that call may release, and it must not yet see this cell.
        if (b.texts_implied && !(v.kind == CellKind::integer && plain_integer_text(cell))) {
            hold_texts(b);
        }
        if (!b.texts_implied) {
            b.text_arena.append(cell);
            b.text_ends.push_back(b.text_arena.size() |
                                  (v.kind == CellKind::missing ? missing_mark : 0));
        }
    }
    add_value(b, v, cell, line);
    ++b.rows;
}

void add_missing_cell(ColumnBuilder& b) {
    if (b.keep_texts) {
        hold_texts(b);
        // The end repeats the previous one, so the cell takes no bytes and only the mark tells it
        // apart.
        b.text_ends.push_back(b.text_arena.size() | missing_mark);
    }
    add_value(b, CellValue{}, {}, 0);
    ++b.rows;
}

// The rows of `pieces` follow those of `whole` in vector order, and the pieces are only read. If
// `whole` keeps texts, the pieces must too, since their ends are copied row by row.
void append_pieces(ColumnBuilder& whole, const std::vector<const ColumnBuilder*>& pieces) {
    const std::size_t n = pieces.size();
    // The type over all cells: the widest of the pieces', text from the
    // first piece that holds a non-number.
    ColumnType type = whole.type;
    const ColumnBuilder* first_text = nullptr;
    bool all_implied = whole.texts_implied;
    for (const ColumnBuilder* piece : pieces) {
        all_implied = all_implied && piece->texts_implied;
        if (type == ColumnType::text) continue;
        if (piece->type == ColumnType::text) {
            type = ColumnType::text;
            first_text = piece;
        } else if (piece->type == ColumnType::floating) {
            type = ColumnType::floating;
        }
    }
    // Texts can stay implied only if every part is still implied and the result is integer. A
    // single "007" in one piece leaves the type integer but forces all texts to be held.
    const bool texts = whole.keep_texts && !(all_implied && type == ColumnType::integer);
    if (texts) hold_texts(whole);  // before the values it writes them from change
    if (first_text != nullptr && whole.type != ColumnType::text) {
        // The line number is taken over unchanged, so pieces must count lines from the same start
        // as `whole`.
        switch_to_text(whole, first_text->first_text_value, first_text->first_text_line);
    }
    if (type == ColumnType::floating && whole.type == ColumnType::integer)
        switch_to_floating(whole);

    // Running totals: 10 rows in `whole` and pieces of 4 and 3 give 10, 14, 17, the last being the
    // new row count.
    std::vector<std::size_t> first_row(n + 1, whole.rows);
    std::vector<std::size_t> text_bytes(n, 0);
    if (texts) {
        parallel_for_each_index(
            n, 1, [&](std::size_t k) { text_bytes[k] = held_text_bytes(*pieces[k]); });
    }
    // Read after hold_texts, so that the texts just written out for `whole` are counted.
    std::vector<std::size_t> first_text_byte(n + 1, whole.text_arena.size());
    for (std::size_t k = 0; k < n; ++k) {
        first_row[k + 1] = first_row[k] + pieces[k]->rows;
        first_text_byte[k + 1] = first_text_byte[k] + text_bytes[k];
    }
    if (type == ColumnType::integer) {
        // Negative zeros: row numbers move by the rows before the piece.
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t row : pieces[k]->negative_zero_rows) {
                whole.negative_zero_rows.push_back(first_row[k] + row);
            }
        }
        // All resizing is done before the parallel copy, so no buffer moves while the tasks write,
        // each to its own range.
        whole.integers.resize(first_row[n]);
    } else if (type == ColumnType::floating) {
        whole.doubles.resize(first_row[n]);
    }
    if (texts) {
        whole.text_arena.resize(first_text_byte[n]);
        whole.text_ends.resize(first_row[n]);
    }
    parallel_for_each_index(n, 1, [&](std::size_t k) {
        const ColumnBuilder& piece = *pieces[k];
        const auto row = static_cast<std::ptrdiff_t>(first_row[k]);
        if (type == ColumnType::integer) {
            std::copy(piece.integers.begin(), piece.integers.end(), whole.integers.begin() + row);
        } else if (type == ColumnType::floating) {
            if (piece.type == ColumnType::integer) {
                // The piece's negative zero rows count from its own start, as does the pointer
                // passed here, so they need no shift.
                integers_as_doubles(piece, whole.doubles.data() + row);
            } else {
                std::copy(piece.doubles.begin(), piece.doubles.end(), whole.doubles.begin() + row);
            }
        }
        if (!texts) return;
        const std::uint64_t shift = first_text_byte[k];
        std::uint64_t* ends = whole.text_ends.data() + row;
        if (piece.texts_implied) {
            write_implied_texts(piece, whole.text_arena.data() + shift, ends, shift);
            return;
        }
        std::copy(piece.text_arena.begin(), piece.text_arena.end(),
                  whole.text_arena.begin() + static_cast<std::ptrdiff_t>(shift));
        for (std::size_t i = 0; i < piece.text_ends.size(); ++i) {
            // An end of 5 with the mark, shifted by 100, becomes 105 with the mark, as long as
            // offsets stay below 2^63.
            ends[i] = piece.text_ends[i] + shift;  // the missing mark is the top bit
        }
    });
    whole.rows = first_row[n];
}

void reserve_rows(ColumnBuilder& b, std::size_t rows, std::size_t text_bytes) {
    // `rows` is a total, not an addition. Room reserved for integers carries over to the doubles
    // if the column widens later.
    if (b.type == ColumnType::integer) b.integers.reserve(rows);
    if (b.type == ColumnType::floating) b.doubles.reserve(rows);
    if (b.keep_texts && !b.texts_implied) {
        b.text_ends.reserve(rows);
        b.text_arena.reserve(text_bytes);
    }
}

// `out` needs room for every row; for a text column nothing is written to it.
void values_as_doubles(const ColumnBuilder& builder, double* out) {
    if (builder.type == ColumnType::integer) {
        integers_as_doubles(builder, out);
    } else if (builder.type == ColumnType::floating) {
        std::copy(builder.doubles.begin(), builder.doubles.end(), out);
    }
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
            // Texts go into the result only for a text column; those held for a numeric one are
            // left behind.
            if (b.keep_texts) {
                c.texts.reserve(b.rows);
                std::uint64_t start = 0;
                for (std::uint64_t e : b.text_ends) {
                    std::uint64_t stop = e & ~missing_mark;
                    if (e & missing_mark) c.texts.emplace_back(std::nullopt);
                    else c.texts.emplace_back(b.text_arena.substr(start, stop - start));
                    // This moves on past missing cells too, whose bytes may be in the arena. Ends
                    // 2, 2 with the mark, and 5 over "abcde" give "ab", no value, "cde".
                    start = stop;
                }
            }
            break;
    }
    return c;
}
