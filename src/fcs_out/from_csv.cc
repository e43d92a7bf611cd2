/*
 * Turns the numeric columns of an events CSV into an FCS file of little-endian 64-bit doubles,
 * with two label words at the end of each event. The CSV is streamed twice: the first pass finds
 * each column's type, its largest value and the row count, which the TEXT needs before the first
 * event. The second pass converts chunks on their own tasks and adds labels and writes in row
 * order. Both passes must agree on header, row count and column types, or a RunFailure is thrown;
 * a failed write travels back as an error number.
 */
#include "fcs_out/from_csv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error_text.h"
#include "data/csv/csv_reader.h"
#include "data/fcs/fcs_text.h"
#include "fcs_out/input_check.h"
#include "output/result_file.h"
#include "run_failure.h"

namespace {

// What the TEXT needs before the events: each column's type over all its
// cells and its largest value.
struct CsvSurvey {
    // The three vectors are indexed by CSV column, text columns included.
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    std::vector<double> largest;  // of the finite values; -inf when none
    std::uint64_t rows = 0;
};

// The order is integer, floating, text, and the result does not depend on which argument comes
// first. One decimal chunk makes a whole column floating, and one text chunk makes it text.
ColumnType wider(ColumnType a, ColumnType b) {
    if (a == ColumnType::text || b == ColumnType::text) return ColumnType::text;
    if (a == ColumnType::floating || b == ColumnType::floating) return ColumnType::floating;
    return ColumnType::integer;
}

// Text, an empty piece or one without finite values gives -inf, which changes nothing when maxima
// are merged.
double largest_value(const ColumnBuilder& piece) {
    double top = -INFINITY;
    if (piece.type == ColumnType::integer) {
        for (std::int64_t v : piece.integers) top = std::max(top, static_cast<double>(v));
    } else if (piece.type == ColumnType::floating) {
        for (double v : piece.doubles) {
            if (std::isfinite(v)) top = std::max(top, v);
        }
    }
    return top;
}

CsvSurvey survey(InputFile&& file, const std::string& out_path) {
    CsvSurvey s;
    CsvStreamSink sink;
    sink.columns = [&](std::size_t fields) {
        // The 2 are the label parameters. Text columns count as well, since no cell has been read
        // yet to tell them apart.
        if (fields + 2 > fcs_max_parameters) {
            throw RunFailure("cannot write the FCS file '" + error_text(out_path, 200) +
                             "': the events CSV has " + std::to_string(fields) +
                             " columns, and an FCS file holds at most " +
                             std::to_string(fcs_max_parameters) + " parameters");
        }
        // Integer and -inf are the starting points that any chunk can widen or raise. Without rows
        // they remain, so each column is then written with range 1.
        s.types.assign(fields, ColumnType::integer);
        s.largest.assign(fields, -INFINITY);
    };
    sink.header = [&](std::vector<std::string> names) { s.names = std::move(names); };
    // Each chunk's types and largest values on its own task, kept as bytes:
    // per column its type, then its largest value.
    constexpr std::size_t per_column = 1 + sizeof(double);
    // Captures nothing, so tasks share no state; the merging into the survey is left to the chunk
    // callback.
    sink.prepare = [](std::vector<ColumnBuilder>& pieces, std::size_t, std::string& kept) {
        kept.resize(pieces.size() * per_column);
        for (std::size_t c = 0; c < pieces.size(); ++c) {
            const double top = largest_value(pieces[c]);
            kept[c * per_column] = static_cast<char>(pieces[c].type);
            // Column 2 has its type at byte 18 and its value from byte 19, which is not aligned
            // for a double, hence memcpy.
            std::memcpy(kept.data() + c * per_column + 1, &top, sizeof top);
        }
    };
    sink.chunk = [&](std::vector<ColumnBuilder>&, std::size_t, std::string& kept) {
        for (std::size_t c = 0; c < s.types.size() && (c + 1) * per_column <= kept.size(); ++c) {
            s.types[c] = wider(s.types[c], static_cast<ColumnType>(kept[c * per_column]));
            double top = 0.0;
            std::memcpy(&top, kept.data() + c * per_column + 1, sizeof top);
            if (s.types[c] != ColumnType::text) s.largest[c] = std::max(s.largest[c], top);
        }
    };
    s.rows = stream_events_file(std::move(file), sink);
    return s;
}

// The smallest power of two at or above `largest`, from 1 to 2^53.
std::uint64_t range_for(double largest) {
    // 12 gives 16, 1024 stays 1024, and 0, a negative value or -inf gives 1. The cap also ends the
    // doubling for 1e300 before the integer could overflow.
    std::uint64_t range = 1;
    while (static_cast<double>(range) < largest && range < (std::uint64_t{1} << 53)) range *= 2;
    return range;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A write that failed, carried out of the reading.
struct WriteStopped {
    int error = 0;
};

}  // namespace

void write_from_csv(InputFile&& file, const InputStamp& stamp, const FcsOutRun& run,
                    const std::string& out_path) {
    // Copied first, because the survey takes the file over.
    const std::string path = file.path;
    const std::vector<std::optional<Phase>>& phases = *run.phases;
    const CsvSurvey s = survey(std::move(file), out_path);
    // Checked before any output is written: the labels are matched to rows by position alone.
    if (s.rows != phases.size()) throw_events_changed(path, s.rows, phases.size(), out_path);

    // Parameter k + 1 comes from CSV column kept[k], so the two numberings drift apart after a
    // text column.
    std::vector<std::size_t> kept;  // the columns written, in order
    for (std::size_t c = 0; c < s.types.size(); ++c) {
        if (s.types[c] != ColumnType::text) kept.push_back(c);
    }
    LabelFormat format;
    format.type = FcsDataType::double_float;
    format.byte_order = FcsByteOrder::little_endian;
    format.word_bytes = 8;
    const std::array<std::string, label_kinds> labels = label_bytes(format);
    const std::size_t out_bytes = 8 * (kept.size() + 2);

    FcsOutText out;
    std::vector<FcsOutKeyword>& fixed = out.fixed;
    // Least significant byte first; it must agree with the byte order given to put_word and to the
    // labels.
    fixed.push_back({"$BYTEORD", "1,2,3,4"});
    fixed.push_back({"$DATATYPE", "D"});
    fixed.push_back({"$MODE", "L"});
    fixed.push_back({"$PAR", std::to_string(kept.size() + 2)});
    fixed.push_back({"$TOT", std::to_string(s.rows)});
    std::vector<std::string> names;
    std::unordered_set<std::string> given;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t c = kept[k];
        const std::string key = std::string("$P").append(std::to_string(k + 1));
        std::string name =
            s.names[c].empty() ? std::string("column ").append(std::to_string(c + 1)) : s.names[c];
        // A name that an earlier column has: a number after it, as FCS
        // names one parameter each.
        const std::string base = name;
        // The suffix is put on the base name each time, so it does not pile up: Whole, Whole-2,
        // Whole becomes Whole, Whole-2, Whole-3.
        for (int copy = 2; !given.insert(name).second; ++copy) {
            name = base;
            name.append("-").append(std::to_string(copy));
        }
        names.push_back(std::move(name));
        fixed.push_back({key + "N", names.back()});
        fixed.push_back({key + "B", "64"});
        fixed.push_back({key + "E", "0,0"});
        fixed.push_back({key + "R", std::to_string(range_for(s.largest[c]))});
    }
    // The names already used are passed along so that the labels can avoid them.
    add_label_keywords(fixed, kept.size() + 1, names, format, run.run_id);
    if (!base_name(path).empty()) fixed.push_back({"$FIL", base_name(path)});
    // The offsets are fixed here from the surveyed row count, so the second pass must deliver
    // exactly that many events.
    const FcsOutLayout placed = lay_out_fcs(out, s.rows * out_bytes, out_path, run.offset_limit);

    write_result_file(
        out_path,
        [&](const ResultPieceSink& put) {
            if (int error = put(placed.head)) return error;
            InputFile again;
            open_input_again(again, path, stamp, out_path);
            std::uint64_t written = 0;
            CsvStreamSink sink;
            const auto header_changed = [&] {
                throw RunFailure(path +
                                 ": read again, its header is not what it was: it "
                                 "changed after its events were read; the FCS file was "
                                 "not written");
            };
            sink.columns = [&](std::size_t fields) {
                // The conversion below indexes the pieces by surveyed column, so another field
                // count must stop the run first.
                if (fields != s.types.size()) header_changed();
            };
            sink.header = [&](std::vector<std::string> header) {
                if (header != s.names) header_changed();
            };
            // Each chunk's values into its events, on the chunk's own task;
            // the labels, which need the events' places, in order after.
            sink.prepare = [&](std::vector<ColumnBuilder>& pieces, std::size_t rows,
                               std::string& events) {
                // The last 16 bytes of each event stay zero until the chunk callback fills in its
                // labels.
                events.assign(rows * out_bytes, '\0');
                auto* at = reinterpret_cast<unsigned char*>(events.data());
                std::vector<double> values(rows);
                for (std::size_t k = 0; k < kept.size(); ++k) {
                    const ColumnBuilder& piece = pieces[kept[k]];
                    // The type over the whole file decides, not the chunk's own: a floating column
                    // may have chunks of whole numbers, which is accepted, while a decimal in a
                    // whole column means the file changed.
                    const bool whole = s.types[kept[k]] == ColumnType::integer;
                    if (piece.type == ColumnType::text ||
                        (whole && piece.type != ColumnType::integer)) {
                        throw RunFailure(path + ": read again, its column " +
                                         std::to_string(kept[k] + 1) +
                                         " holds other values than it did: it changed after "
                                         "its events were read; the FCS file was not written");
                    }
                    if (whole) {
                        for (std::size_t i = 0; i < rows; ++i)
                            values[i] = static_cast<double>(piece.integers[i]);
                    } else {
                        values_as_doubles(piece, values.data());
                    }
                    for (std::size_t i = 0; i < rows; ++i) {
                        // With 7 columns an event takes 72 bytes, so event 2 of the chunk has its
                        // parameter index 3 at 2 * 72 + 24 = 168.
                        put_word(at + i * out_bytes + 8 * k,
                                 std::bit_cast<std::uint64_t>(values[i]), 8,
                                 FcsByteOrder::little_endian);
                    }
                }
            };
            sink.chunk = [&](std::vector<ColumnBuilder>&, std::size_t rows, std::string& events) {
                // Must come before the labels, as a file that has grown would index past the end
                // of the phases.
                if (events.size() != rows * out_bytes || written + rows > s.rows) {
                    throw_events_changed(path, written + rows, s.rows, out_path);
                }
                auto* at = reinterpret_cast<unsigned char*>(events.data());
                for (std::size_t i = 0; i < rows; ++i) {
                    std::memcpy(at + i * out_bytes + 8 * kept.size(),
                                labels[label_kind(phases[written + i])].data(), 16);
                }
                written += rows;
                // The callback returns no value, so an exception is the way out of the stream; it
                // is turned back into the error number below.
                if (int error = put(events)) throw WriteStopped{error};
            };
            try {
                stream_events_file(std::move(again), sink);
            } catch (const WriteStopped& stopped) {
                return stopped.error;
            }
            // The chunk check catches surplus rows; this one catches a file that ended early.
            if (written != s.rows) throw_events_changed(path, written, s.rows, out_path);
            return put(fcs_crc_field);
        },
        "FCS file");
}
