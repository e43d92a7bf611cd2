// The box of warnings and checks, and the DNA model's place in the
// statistics, on generated samples named by the phases their events were
// drawn from.
#include "report/review_html.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"
#include "report/markup_text.h"
#include "report/population_style.h"
#include "report/report_number.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

// A generated sample of `events`, each named by its drawn phase (G2 and M
// together as G2M without the mitosis marker; `no_g2` makes them outliers).
FeatureTable truth_table(std::size_t events, bool mitosis, bool no_g2 = false) {
    SampleOptions options;
    options.events = events;
    options.seed = 3;
    options.mitosis_marker = mitosis;
    std::ostringstream csv;
    std::vector<std::string> truth;
    write_sample(csv, options, &truth);
    TempDir dir;
    write_file(dir.file("s.csv"), csv.str());
    std::vector<std::string> patterns = {"^DAPI-A$", "^EdU-A$"};
    if (mitosis) patterns.push_back("^pH3-A$");
    EventData data = read_events_file(dir.file("s.csv"), patterns, ReadLayout{});
    FeatureTable& table = data.table;
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const double s = table.params[1].doubles[i];
        int label = -1;
        Phase phase = Phase::outliers;
        if (s > 0.0 && truth[i] == "G1") label = 0, phase = Phase::g1;
        if (s > 0.0 && truth[i] == "S") label = 1, phase = Phase::s;
        if (s > 0.0 && !no_g2 && (truth[i] == "G2" || (truth[i] == "M" && !mitosis))) {
            label = 2, phase = mitosis ? Phase::g2 : Phase::g2m;
        }
        if (s > 0.0 && !no_g2 && truth[i] == "M" && mitosis) label = 3, phase = Phase::m;
        table.labels.push_back(label);
        table.phase.push_back(phase);
    }
    return std::move(table);
}

std::string part_of(const std::string& html, const std::string& start, const std::string& end) {
    const std::size_t from = html.find(start);
    if (from == std::string::npos) return "";
    return html.substr(from, html.find(end, from) - from);
}

// The calm box lists the checks that were made, each with its value, and the
// ones that were not, each with why; it never names a check as passed that
// could not be made.
TEST(ReviewHtmlTest, TheCalmBoxListsOnlyTheChecksMadeWithTheirValues) {
    const SampleReview review = review_sample(truth_table(10000, false));
    const std::string html = verdict_html(review);
    EXPECT_NE(html.find("class=\"verdict ok\""), std::string::npos);
    EXPECT_NE(html.find("<h2>No warnings</h2>"), std::string::npos);
    const std::string passed = part_of(html, "id=\"checks-passed\"", "</ul>");
    const std::string not_made = part_of(html, "id=\"checks-not-made\"", "</ul>");
    for (const std::string made :
         {"<b>Cell-cycle selection</b>: DNA peaks at 1 : 2.0", "<b>G2/G1 ratio</b>: 2.0",
          "<b>G1 DNA CV</b>: 4.0%; at most 8%", "<b>Outliers</b>: 0.",
          "<b>DNA model against the clusters</b>: within", "<b>Saturation</b>: no events piled"}) {
        EXPECT_NE(passed.find(made), std::string::npos) << made;
    }
    for (const std::string missing :
         {"<b>M above G2 in the mitosis marker</b>: no mitosis marker selected",
          "<b>M against the mitosis-high events</b>: no mitosis marker selected"}) {
        EXPECT_NE(not_made.find(missing), std::string::npos) << missing;
        EXPECT_EQ(passed.find(missing.substr(0, missing.find(':'))), std::string::npos);
    }
    std::size_t listed = 0;
    for (const CheckOutcome& check : review.checks) {
        const std::string& list = check.result == CheckResult::passed ? passed : not_made;
        EXPECT_NE(
            list.find("<b>" + markup_text(check.name) + "</b>: " + markup_text(check.detail, 1000)),
            std::string::npos)
            << check.name;
        ++listed;
    }
    EXPECT_EQ(listed, review.checks.size());

    // Without a G2 population the G2/G1 ratio is not made, and says so.
    const std::string without_g2 = verdict_html(review_sample(truth_table(10000, false, true)));
    EXPECT_NE(part_of(without_g2, "id=\"checks-not-made\"", "</ul>")
                  .find("<b>G2/G1 ratio</b>: no G2, G2M or G1/2 population"),
              std::string::npos);
    EXPECT_EQ(part_of(without_g2, "id=\"checks-passed\"", "</ul>").find("G2/G1 ratio"),
              std::string::npos);
}

// A warning names what was found, what to check and the fractions it doubts.
TEST(ReviewHtmlTest, AWarningNamesTheFractionsItDoubts) {
    const std::string html = verdict_html(review_sample(truth_table(10000, false, true)));
    EXPECT_NE(html.find("class=\"verdict warn\""), std::string::npos);
    EXPECT_NE(html.find("<h2>1 warning: check before relying on these results</h2>"),
              std::string::npos);
    EXPECT_NE(html.find("<li data-code=\"g1-g2-not-separated\" data-phases=\"G1 G2M\">"),
              std::string::npos);
    EXPECT_NE(html.find("Doubtful: the G1 and G2M fractions."), std::string::npos);
    EXPECT_NE(html.find("What to check: "), std::string::npos);
}

// A note (a broad G1 peak) stands apart in the calm box and doubts no fraction.
TEST(ReviewHtmlTest, ANoteStandsApartAndDoubtsNoFraction) {
    SampleReview review = review_sample(truth_table(10000, false));
    ReportWarning note{
        "g1-cv-high", "The DNA CV of G1 is 9.0%.", "Look at the stain.", {PhaseFamily::g1}, true};
    review.warnings.push_back(note);
    const std::string html = verdict_html(review);
    EXPECT_NE(html.find("<h2>No warnings \xC2\xB7 1 note</h2>"), std::string::npos);
    const std::string notes = part_of(html, "<div class=\"notes\">", "</div>");
    EXPECT_NE(notes.find("data-code=\"g1-cv-high\""), std::string::npos);
    EXPECT_EQ(html.find("Doubtful:"), std::string::npos);
}

// The model's fractions stand beside the clusters': G1 beside G1, S beside
// the S rows, G2M beside G2 and M together.
TEST(ReviewHtmlTest, TheModelsFractionsStandBesideTheClusters) {
    const SampleReview review = review_sample(truth_table(10000, true));
    ASSERT_EQ(review.model.status, DnaModelStatus::fitted);
    const std::vector<std::string> cells = model_column_cells(review);
    ASSERT_EQ(cells.size(), review.stats.populations.size());
    std::vector<std::string> by_row;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        by_row.push_back(std::string(population_label(review.stats.populations[k].kind)) + ": " +
                         cells[k]);
    }
    const auto percent = [](double x) { return format_percent(x); };
    EXPECT_EQ(by_row[0], "G1: <td class=\"n model\">" + percent(review.model.g1_percent) + "</td>");
    EXPECT_EQ(by_row[1], "S: <td class=\"n model\">" + percent(review.model.s_percent) + "</td>");
    EXPECT_EQ(by_row[2], "G2: <td class=\"n model\" rowspan=\"2\">" +
                             percent(review.model.g2m_percent) + "</td>");
    EXPECT_EQ(by_row[3], "M: ");
    EXPECT_EQ(by_row[4], "Outliers: <td class=\"model\"></td>");
    const std::string facts = model_facts_html(review);
    EXPECT_NE(facts.find("reduced chi-square"), std::string::npos);
    EXPECT_NE(facts.find("G2/G1 2.0"), std::string::npos);
}

}  // namespace
