/*
 * Turns an FCS file into the run's event data. The reading functions differ in how they get an
 * open file and in the callback that picks parameters; they meet in read_input, which makes the
 * file readable at offsets, runs read_opened_file and checks that the input did not change
 * meanwhile. read_opened_file parses the segments first, since the callback needs the parsed
 * parameters, then plans and reads the columns, and last adds facts, notes and event numbers.
 * Parameters are passed between these steps as indexes from 0 into the layout's list. Two further
 * functions only look at a file's first bytes.
 */
#include "data/fcs/fcs_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "data/column_select.h"
#include "data/fcs/fcs_compensation.h"
#include "data/fcs/fcs_data_set.h"
#include "data/fcs/fcs_decode.h"
#include "data/fcs/fcs_event_columns.h"
#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_select.h"
#include "data/fcs/fcs_spillover.h"
#include "data/fcs/fcs_text.h"
#include "data/input_file.h"
#include "run_failure.h"

namespace {

// The DATA segment is read this many bytes at a time, a chunk per thread.
constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

// The first value of a keyword that the report shows, spaces around it
// removed and made UTF-8; "" when the file has none.
std::string shown_value(const FcsText& text, std::string_view name) {
    // A value of nothing but spaces also ends as "", so callers cannot tell it from a missing
    // keyword. Tabs and other white space stay.
    const std::optional<FcsKeyword> keyword = first_keyword(text, name);
    if (!keyword) return "";
    std::string_view value = keyword->value;
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return utf8_name(std::string(value));
}

// `matrix_size` comes as a number of its own because the matrix has been moved into the plan by
// the time this runs. `plan.kept` is indexed by parameter, `chosen` lists such indexes.
FcsFileFacts file_facts(const FcsHeader& header, const FcsText& text, Compensation compensation,
                        std::size_t matrix_size, const FcsReadPlan& plan,
                        const std::vector<std::size_t>& chosen) {
    FcsFileFacts facts;
    facts.version = fcs_version_name(header.version);
    facts.cytometer = shown_value(text, "$CYT");
    facts.date = shown_value(text, "$DATE");
    facts.begin_time = shown_value(text, "$BTIM");
    facts.source = shown_value(text, "$SRC");
    // The order is one of preference. A blank value counts as none, so a file with an empty TUBE
    // NAME and a filled $WELLID shows the latter.
    for (const char* name : {"TUBE NAME", "$WELLID", "WELL ID"}) {
        facts.tube = shown_value(text, name);
        if (!facts.tube.empty()) {
            facts.tube_keyword = name;
            break;
        }
    }
    facts.compensation_off = compensation == Compensation::none;
    // The keyword is recorded even when compensation is off, so the facts can tell a file without
    // a matrix from one whose matrix was left unused. Presence is enough here, whatever the value.
    for (const char* name : spillover_keywords) {
        if (first_keyword(text, name)) {
            facts.spillover_keyword = name;
            break;
        }
    }
    facts.spillover_parameters = matrix_size;
    // A parameter may be chosen more than once but counts once: for a choice of 3, 3, 5, all
    // compensated, the count is 2.
    std::vector<bool> counted(plan.kept.size(), false);
    for (std::size_t p : chosen) {
        if (plan.kept[p] == FcsKept::compensated && !counted[p]) {
            counted[p] = true;
            ++facts.compensated_selected;
        }
    }
    return facts;
}

// The parameters that a read keeps, chosen from the file's, in the order kept.
using ParameterChoice = std::function<std::vector<std::size_t>(const std::vector<FcsParameter>&)>;

// read_fcs_file on the opened `file`, counting the bytes it reads in
// `bytes_read`; the file is checked by the caller. The TEXT's keywords go to
// `keywords` when it is given.
EventData read_opened_file(const InputFile& file, const ParameterChoice& choose,
                           Compensation compensation, std::size_t chunk_bytes,
                           std::uint64_t& bytes_read, FcsKeywords* keywords) {
    const std::string& path = file.path;
    // `set` owns what the references below point into, so it must live to the end of the function.
    FcsDataSetHead set = read_data_set(file, bytes_read);
    const FcsHeader& header = set.header;
    const FcsText& text = set.text;
    const FcsEventLayout& layout = set.layout;
    FcsDataSegment& segment = set.segment;
    std::vector<std::string>& notes = set.notes;

    // The matrix is checked against the full parameter list and before the choice is made, so a
    // fault in it is reported ahead of one in the selection.
    std::optional<FcsSpillover> spillover;
    if (compensation == Compensation::apply) {
        spillover = read_spillover(text, layout.params, path);
    }
    const std::vector<std::size_t> chosen = choose(layout.params);
    std::optional<FcsCompensation> matrix;
    // `spillover` is moved from here and must not be used afterwards.
    if (spillover) matrix = compensation_for(std::move(*spillover), chosen, path);

    // Taken before the next statement moves the matrix away; later the list could be empty and the
    // size wrong.
    const std::size_t matrix_size = matrix ? matrix->params.size() : 0;
    const FcsReadPlan plan = plan_read(layout, chosen, std::move(matrix));
    // The result is indexed by parameter, like `layout.params`, and not by position in `chosen`.
    std::vector<Column> columns =
        read_event_columns(file, segment, layout, plan, chunk_bytes, bytes_read);

    const std::size_t events = static_cast<std::size_t>(segment.events);
    EventData data;
    data.fcs = file_facts(header, text, compensation, matrix_size, plan, chosen);
    // Notes keep the order of reading: those on the TEXT, those from parsing the data set, then
    // those from its DATA segment.
    data.input_notes = text_notes(text);
    for (std::string& note : notes) data.input_notes.push_back(std::move(note));
    for (std::string& note : segment.notes) data.input_notes.push_back(std::move(note));
    data.table.num_events = events;
    data.table.params.reserve(chosen.size());
    data.feature_names.reserve(chosen.size());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t p = chosen[k];
        // Two patterns may select the same parameter, so a column is copied while a later entry
        // still needs it and moved at its last use. For a choice of 2, 0, 2 the first entry copies
        // column 2 and the third moves it. Moving at once would leave the later entry an empty
        // column.
        bool used_later = false;
        for (std::size_t j = k + 1; j < chosen.size() && !used_later; ++j)
            used_later = chosen[j] == p;
        // The name must be copied before the column is moved from below.
        data.feature_names.push_back(columns[p].name);
        if (used_later) data.table.params.push_back(columns[p]);
        else data.table.params.push_back(std::move(columns[p]));
    }
    if (keywords != nullptr) {
        for_each_keyword(text, [&](const FcsTextEntry& entry) {
            keywords->emplace_back(entry.written_name, entry.keyword.value);
        });
    }
    data.event_num_col = numbered_events(events);
    return data;
}

EventData read_input(InputFile& file, const ParameterChoice& choose, Compensation compensation,
                     std::size_t chunk_bytes, FcsKeywords* keywords = nullptr) {
    // Its segments are read at their offsets.
    if (!file.regular) keep_in_memory(file);
    std::uint64_t bytes_read = 0;
    EventData data;
    // Only a RunFailure is held back for the check. If the file has changed, the failure that
    // check_input_unchanged throws replaces the first one; otherwise the first goes on unaltered.
    try {
        data = read_opened_file(file, choose, compensation, chunk_bytes, bytes_read, keywords);
    } catch (const RunFailure&) {
        // What a changing file holds is no evidence of a fault in the file.
        check_input_unchanged(file);
        throw;
    }
    // A read that succeeds is checked too, since a file rewritten halfway could give well-formed
    // events from two different states.
    check_input_unchanged(file);
    return data;
}

// The parameters that `patterns` select (select_parameters).
ParameterChoice selected_by(const std::vector<std::string>& patterns, const std::string& path) {
    // Both are captured by reference, so the callback must not outlive the caller's strings. The
    // callers here use it up within one call of read_input.
    return [&patterns, &path](const std::vector<FcsParameter>& params) {
        return select_parameters(params, patterns, path);
    };
}

}  // namespace

bool starts_as_fcs(std::string_view start) {
    // The length is tested first, so that the indexes up to 5 stay within `start`. Any digits
    // pass: "FCS9.9" is accepted here but not by is_fcs_file, which wants a version it knows.
    return start.size() >= 6 && start.substr(0, 3) == "FCS" && start[3] >= '0' && start[3] <= '9' &&
           start[4] == '.' && start[5] >= '0' && start[5] <= '9';
}

bool is_fcs_file(const std::string& path) {
    // Only a regular file is looked into: from a pipe, the bytes read here
    // would be lost (and opening one waits for a writer).
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is looked into as well.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    InputFile file;
    try {
        open_input(file, path);
        return fcs_version_of(peek_start(file, 6)).has_value();
    } catch (const RunFailure&) {
        return false;
    }
}

EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation) {
    return read_fcs_file(path, patterns, compensation, default_chunk_bytes);
}

EventData read_fcs_file(const std::string& path, const std::vector<std::string>& patterns,
                        Compensation compensation, std::size_t chunk_bytes) {
    InputFile file;
    open_input(file, path);
    return read_input(file, selected_by(patterns, path), compensation, chunk_bytes);
}

EventData read_fcs_input(InputFile& file, const std::vector<std::string>& patterns,
                         Compensation compensation) {
    return read_input(file, selected_by(patterns, file.path), compensation, default_chunk_bytes);
}

FcsWholeFile read_fcs_every_parameter(const std::string& path, Compensation compensation) {
    InputFile file;
    open_input(file, path);
    FcsWholeFile whole;
    // The callback is the one place where the parsed parameters can be seen from here, so it also
    // collects the stains. It returns 0 to n - 1 in order, which keeps `stains` in step with
    // `data.table.params`.
    const ParameterChoice every = [&whole](const std::vector<FcsParameter>& params) {
        for (const FcsParameter& p : params) whole.stains.push_back(p.stain);
        std::vector<std::size_t> all(params.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    };
    // The callback and the keyword pointer fill other members of `whole` while this call runs, and
    // `data` is assigned once it returns. When it throws, the partly filled `whole` is dropped.
    whole.data = read_input(file, every, compensation, default_chunk_bytes, &whole.keywords);
    return whole;
}
