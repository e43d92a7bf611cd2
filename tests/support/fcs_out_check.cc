#include "fcs_out_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <ostream>
#include <set>
#include <streambuf>

#include "data/fcs/fcs_compensation.h"
#include "data/fcs/fcs_data_set.h"
#include "data/fcs/fcs_event_columns.h"
#include "data/fcs/fcs_spillover.h"
#include "data/input_file.h"
#include "data/read_data.h"
#include "fcs_out/event_codes.h"
#include "fcs_read_helpers.h"

namespace testing_support {

namespace {

class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

}  // namespace

std::vector<Column> all_parameters(const std::string& path, Compensation compensation) {
    InputFile file;
    open_input(file, path);
    std::uint64_t bytes_read = 0;
    ::FcsDataSetHead set = read_data_set(file, bytes_read);
    std::vector<std::size_t> all(set.layout.params.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    std::optional<FcsCompensation> matrix;
    if (compensation == Compensation::apply) {
        if (std::optional<FcsSpillover> spill = read_spillover(set.text, set.layout.params, path))
            matrix = compensation_for(std::move(*spill), all, path);
    }
    const FcsReadPlan plan = plan_read(set.layout, all, std::move(matrix));
    return read_event_columns(file, set.segment, set.layout, plan, std::size_t{1} << 20,
                              bytes_read);
}

std::vector<std::pair<std::string, std::string>> all_keywords(const std::string& path) {
    InputFile file;
    open_input(file, path);
    std::uint64_t bytes_read = 0;
    const ::FcsDataSetHead set = read_data_set(file, bytes_read);
    std::vector<std::pair<std::string, std::string>> keywords;
    for_each_keyword(set.text, [&](const FcsTextEntry& entry) {
        keywords.emplace_back(entry.keyword.name, entry.keyword.value);
    });
    return keywords;
}

std::map<std::string, std::string> keyword_map(const std::string& path) {
    std::map<std::string, std::string> map;
    for (auto& [name, value] : all_keywords(path)) map.emplace(name, value);
    return map;
}

std::vector<std::optional<Phase>> every_phase_in_turn(std::size_t events) {
    std::vector<std::optional<Phase>> phases(events);
    for (std::size_t i = 0; i < events; ++i) {
        const std::size_t kind = i % label_kinds;
        if (kind != unnamed_label) phases[i] = phase_at(kind);
    }
    return phases;
}

EventData classified_input(const std::string& input, const std::vector<std::string>& patterns) {
    NullBuffer discard;
    std::ostream quiet(&discard);
    EventData data = read_data(input, patterns, quiet, Compensation::none);
    data.table.phase = every_phase_in_turn(data.table.num_events);
    return data;
}

RunSettings fcs_out_settings(const std::string& input, const std::string& fcs_out) {
    RunSettings settings;
    settings.input_path = input;
    settings.fcs_out_path = fcs_out;
    settings.shared.run_id.emplace(1, '7');  // "7"
    return settings;
}

void expect_same_column(const Column& expected, const Column& actual, const std::string& label) {
    EXPECT_EQ(expected.type, actual.type) << label;
    EXPECT_EQ(expected.integers, actual.integers) << label;
    ASSERT_EQ(expected.doubles.size(), actual.doubles.size()) << label;
    for (std::size_t i = 0; i < expected.doubles.size(); ++i) {
        if (std::memcmp(&expected.doubles[i], &actual.doubles[i], sizeof(double)) != 0) {
            ADD_FAILURE() << label << ", event " << i + 1 << ": " << expected.doubles[i]
                          << " written as " << actual.doubles[i];
            return;
        }
    }
}

void expect_written_events(const std::vector<Column>& input_columns,
                           const std::vector<std::optional<Phase>>& phases,
                           const std::string& fcs_out) {
    const std::vector<Column> written = all_parameters(fcs_out);
    const std::size_t n = input_columns.size();
    ASSERT_EQ(written.size(), n + 2) << fcs_out;
    for (std::size_t k = 0; k < n; ++k) {
        expect_same_column(input_columns[k], written[k], "parameter " + std::to_string(k + 1));
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const std::vector<double> values = values_of(written[n + k]);
        ASSERT_EQ(values.size(), phases.size());
        for (std::size_t i = 0; i < phases.size(); ++i) {
            const std::size_t kind = label_kind(phases[i]);
            const int expected = k == 0 ? gate_number_of(kind) : phase_index_of(kind);
            ASSERT_EQ(values[i], expected)
                << (k == 0 ? "gate number" : "phase index") << " of event " << i + 1;
        }
    }

    // Every keyword the standard requires, and no keyword twice.
    std::set<std::string> names;
    for (const auto& [name, value] : all_keywords(fcs_out)) {
        EXPECT_TRUE(names.insert(name).second) << name << " written twice";
        EXPECT_FALSE(value.empty()) << name;
    }
    std::vector<std::string> required = {
        "$BEGINANALYSIS", "$BEGINDATA", "$BEGINSTEXT", "$BYTEORD",  "$DATATYPE", "$ENDANALYSIS",
        "$ENDDATA",       "$ENDSTEXT",  "$MODE",       "$NEXTDATA", "$PAR",      "$TOT"};
    for (std::size_t p = 1; p <= n + 2; ++p) {
        for (const char* letter : {"B", "E", "N", "R"}) {
            std::string name = "$P";
            name.append(std::to_string(p)).append(letter);
            required.push_back(name);
        }
    }
    for (const std::string& name : required) EXPECT_TRUE(names.count(name)) << name << " missing";
    const std::map<std::string, std::string> keywords = keyword_map(fcs_out);
    EXPECT_EQ(keywords.at("$PAR"), std::to_string(n + 2));
    EXPECT_EQ(keywords.at("$TOT"), std::to_string(phases.size()));
    EXPECT_EQ(keywords.at("$NEXTDATA"), "0");
    EXPECT_EQ(keywords.at("$BEGINANALYSIS"), "0");
}

}  // namespace testing_support
