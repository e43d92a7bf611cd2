// Reading the events of an FCS file (versions 2.0, 3.0 and 3.1, list mode,
// integer or float data) into the run's event data, as the CSV reader gives
// it for the host's export.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/input_file.h"
#include "feature_table.h"

// Whether the parameters that the file's spillover matrix lists are
// compensated (the default) or read as stored.
enum class Compensation { apply, none };

// Whether `start`, the first bytes of a file, begins as an FCS file does:
// "FCS", a digit, a full stop and a digit (the version of its HEADER).
bool starts_as_fcs(std::string_view start);

// Whether the file at `path` is a regular file that begins with "FCS2.0",
// "FCS3.0" or "FCS3.1". False as well when it cannot be read and for
// anything else, such as a pipe, which is not looked into.
bool is_fcs_file(const std::string& path);

// Reads the first data set of the FCS file at `path`: HEADER, TEXT (and a
// supplemental TEXT segment that begins with the delimiter), then the DATA
// segment in one pass of fixed-size chunks, keeping only the parameters that
// `patterns` select (select_parameters) and, when compensating, those of the
// spillover matrix. Each selected column holds the parameter's values
// (fcs_scale.h), compensated when the matrix lists it; the event-number
// column holds each event's position in the file, 1 to n. The result also
// holds the file's facts and the notes of what was read through a tolerance
// (fcs_text.h, fcs_data_segment.h). Throws RunFailure naming the file, the
// segment or keyword and the byte offset at fault, and when the file changes
// while it is read.
EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation);

// read_fcs_file reading the DATA segment `chunk_bytes` bytes at a time (at
// least one event), for tests that cross chunk boundaries.
EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation, std::size_t chunk_bytes);

// read_fcs_file on a file opened already and not yet read but for what
// peek_start put back. A pipe, FIFO or device is read to its end into
// memory first (keep_in_memory), its segments then read from there.
EventData read_fcs_input(InputFile& file, const std::vector<std::string>& patterns,
                         Compensation compensation);

// The keywords of a TEXT in the order in which they stand: each name as
// written (spaces around it removed) and its value, doubled delimiters read
// as one.
using FcsKeywords = std::vector<std::pair<std::string, std::string>>;

// What read_fcs_every_parameter gives: every parameter in parameter order
// (`data.table.params` and `data.feature_names`, by $PnN), each read as
// read_fcs_file reads the parameters it selects, and the file's own facts
// and notes; the keywords of its TEXT; each parameter's $PnS, when it has one.
struct FcsWholeFile {
    EventData data;
    FcsKeywords keywords;
    std::vector<std::optional<std::string>> stains;
};

// Reads every parameter of the first data set of the FCS file at `path`,
// with `compensation`, through the same steps as read_fcs_file (for the
// Python module's read_fcs). Throws RunFailure as read_fcs_file does.
FcsWholeFile read_fcs_every_parameter(const std::string& path, Compensation compensation);
