#include "batch/summary_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace {

using testing_support::add_events;
using testing_support::classified_table;
using testing_support::ClassifiedEvent;
using testing_support::cluster_events;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

SampleOutcome outcome_of(const std::vector<std::pair<std::optional<Phase>, std::size_t>>& parts) {
    std::vector<ClassifiedEvent> events;
    int label = 0;
    for (const auto& [phase, n] : parts) {
        std::vector<double> dna;
        for (std::size_t i = 0; i < n; ++i) dna.push_back(100.0 + static_cast<double>(i));
        const bool outliers = phase == Phase::outliers;
        add_events(events, cluster_events(dna, {50.0}, outliers ? -1 : label++, phase));
    }
    SampleOutcome outcome;
    outcome.ok = true;
    outcome.stats = sample_statistics(classified_table({"DNA", "EdU"}, events));
    outcome.figure = "<svg class=\"thumb\"></svg>";
    return outcome;
}

SampleOutcome failed(const std::string& report) {
    SampleOutcome outcome;
    outcome.failure = report;
    return outcome;
}

const SampleOutcome cycling = outcome_of(
    {{Phase::g1, 50}, {Phase::s, 30}, {Phase::g2, 15}, {Phase::m, 5}, {Phase::outliers, 4}});

BatchSettings settings_with(bool reports) {
    BatchSettings settings;
    settings.shared.selected_features = std::vector<std::string>{"DAPI-A", "EdU-A", "pH3-A"};
    settings.shared.run_id = "run 7";
    settings.reports = reports;
    return settings;
}

TEST(SummaryPageTest, MappedFractionsArePercentsOfTheClassifiedEvents) {
    EXPECT_DOUBLE_EQ(mapped_value(*cycling.stats, MappedFraction::g1), 50.0);
    EXPECT_DOUBLE_EQ(mapped_value(*cycling.stats, MappedFraction::g2), 15.0);
    EXPECT_DOUBLE_EQ(mapped_value(*cycling.stats, MappedFraction::m), 5.0);
    const SampleOutcome two_parameter =
        outcome_of({{Phase::g1, 60}, {Phase::s_early, 10}, {Phase::s_late, 10}, {Phase::g2m, 20}});
    EXPECT_DOUBLE_EQ(mapped_value(*two_parameter.stats, MappedFraction::s), 20.0);
    EXPECT_DOUBLE_EQ(mapped_value(*two_parameter.stats, MappedFraction::g2), 20.0);  // G2M
    EXPECT_DOUBLE_EQ(mapped_value(*two_parameter.stats, MappedFraction::m), 0.0);
}

TEST(SummaryPageTest, TableMapsAndFiguresLinkEveryClassifiedSample) {
    const std::vector<SampleInput> samples = {
        {"p_A1", "a.csv"}, {"p_A2 <b>&amp;", "b.csv"}, {"p_B1", "c.csv"}, {"blank", "d.csv"}};
    const std::vector<SampleOutcome> outcomes = {cycling, cycling, failed("no <column> matched"),
                                                 cycling};
    const std::string page = summary_html(settings_with(true), {}, samples, outcomes);

    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(occurrences(page, "<script"), 0u);
    EXPECT_EQ(occurrences(page, "http"), occurrences(page, "xmlns=\"http://www.w3.org/2000/svg\""))
        << "nothing from the network: only the SVG name space";
    // A plate map per fraction, each linking the three classified samples on it.
    for (const char* title : {"aria-label=\"S\"", "aria-label=\"G1\"", "aria-label=\"G2 or G2M\"",
                              "aria-label=\"M\""}) {
        EXPECT_EQ(occurrences(page, title), 1u) << title;
    }
    // Table, figure and four maps for the two samples on the plate; table and
    // figure for the one off it; nothing for the failed one.
    EXPECT_EQ(occurrences(page, "href=\"p_A1.report.html\""), 6u);
    EXPECT_EQ(occurrences(page, "href=\"p_A2%20%3Cb%3E%26amp%3B.report.html\""), 6u);
    EXPECT_EQ(occurrences(page, "href=\"blank.report.html\""), 2u);
    EXPECT_EQ(occurrences(page, "p_B1.report.html"), 0u);
    EXPECT_EQ(occurrences(page, "<b>&amp;"), 0u);
    EXPECT_NE(page.find("no &lt;column&gt; matched"), std::string::npos);
    EXPECT_NE(page.find("Not on the plate (no well in the name): blank."), std::string::npos);
    EXPECT_EQ(occurrences(page, "<svg class=\"thumb\"></svg>"), 3u);
    EXPECT_EQ(occurrences(page, "<figure>"), 4u);
    EXPECT_EQ(occurrences(page, "<tr"), 5u);

    const std::string no_reports = summary_html(settings_with(false), {}, samples, outcomes);
    EXPECT_EQ(occurrences(no_reports, ".report.html"), 0u);
    EXPECT_EQ(occurrences(no_reports, "<figure>"), 4u);
}

TEST(SummaryPageTest, LinksLeadToTheSamplesOwnPageWhateverItsName) {
    struct Case {
        const char* name;
        const char* link;
    };
    for (const Case& c : std::vector<Case>{
             {"plate_A01", "plate_A01.report.html"},
             {"A#1 50% ?x=1", "A%231%2050%25%20%3Fx%3D1.report.html"},
             {"a/b\\c\"'<&>", "a%2Fb%5Cc%22%27%3C%26%3E.report.html"},
             {"w\xC3\xA9ll~", "w%C3%A9ll~.report.html"},
         }) {
        EXPECT_EQ(report_link(c.name), c.link) << c.name;
    }
}

TEST(SummaryPageTest, PlateMapsOnlyWhereTheNamesLayOutAPlate) {
    const SampleOutcome no_mitosis =
        outcome_of({{Phase::g1, 50}, {Phase::s, 30}, {Phase::g2m, 20}});
    const std::string unplaced =
        summary_html(settings_with(true), {}, {{"control", "a.csv"}, {"treated", "b.csv"}},
                     {no_mitosis, no_mitosis});
    EXPECT_EQ(occurrences(unplaced, "id=\"plate\""), 0u);

    const std::string two_parameters = summary_html(
        settings_with(true), {}, {{"x_A1", "a.csv"}, {"x_A2", "b.csv"}}, {no_mitosis, no_mitosis});
    EXPECT_EQ(occurrences(two_parameters, "id=\"plate\""), 1u);
    EXPECT_EQ(occurrences(two_parameters, "aria-label=\"M\""), 0u) << "no sample has M";
    EXPECT_EQ(occurrences(two_parameters, "aria-label=\"G2 or G2M\""), 1u);

    const std::string clash = summary_html(
        settings_with(true), {}, {{"x_A1", "a.csv"}, {"y_A01", "b.csv"}}, {no_mitosis, no_mitosis});
    EXPECT_NE(clash.find("no plate map: samples x_A1 and y_A01 both name well A1"),
              std::string::npos);
    EXPECT_EQ(occurrences(clash, "aria-label=\"G1\""), 0u);
}

}  // namespace

namespace {

// Every code the table shows, warning or note, is explained once under it, in
// the checks' order; codes that no sample has are not; the DNA model's
// fractions stand in their columns.
TEST(SummaryPageTest, EveryCodeShownIsExplainedAndTheModelsFractionsShown) {
    SampleOutcome warned = cycling;
    warned.warnings = {"saturation", "m-not-high"};
    warned.notes = {"g1-cv-high"};
    warned.model = ModelFractions{51.25, 33.5, 15.25};
    SampleOutcome also = cycling;
    also.warnings = {"m-not-high"};
    const std::vector<SampleInput> samples = {
        {"p_A1", "p_A1.csv"}, {"p_A2", "p_A2.csv"}, {"p_A3", "p_A3.csv"}};
    const std::string page =
        summary_html(settings_with(true), {}, samples, {warned, also, cycling});
    const std::string section = page.substr(page.find("<section id=\"codes\""));
    std::vector<std::size_t> at;
    for (const std::string code : {"m-not-high", "saturation", "g1-cv-high"}) {
        EXPECT_EQ(occurrences(section, "<dt>" + code + "</dt><dd>"), 1u) << code;
        at.push_back(section.find("<dt>" + code + "</dt>"));
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "not in the checks' order";
    for (const std::string code : {"no-clusters", "dna-model-differs", "not-cell-cycle"}) {
        EXPECT_EQ(section.find("<dt>" + code + "</dt>"), std::string::npos) << code;
    }
    EXPECT_NE(page.find("note: g1-cv-high"), std::string::npos);
    for (const char* cell : {">51.2</td>", ">33.5</td>", ">15.2</td>"}) {
        EXPECT_NE(page.find(cell), std::string::npos) << cell;
    }
    // No code in the table, no section.
    EXPECT_EQ(summary_html(settings_with(true), {}, samples, {cycling, cycling, cycling})
                  .find("id=\"codes\""),
              std::string::npos);
}

}  // namespace
