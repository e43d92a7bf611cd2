// The report page's FCS facts: the rows a file's keywords give, the notes,
// how compensation went, names as text; and a page with them is the page
// without them and these rows, nothing else changed.
#include "report/fcs_input_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_html.h"
#include "report/report_warnings.h"
#include "report/sample_statistics.h"
#include "table_fixture.h"

namespace {

FcsFileFacts lsr_facts() {
    FcsFileFacts facts;
    facts.version = "FCS3.0";
    facts.cytometer = "LSR <II>";
    facts.date = "28-FEB-2013";
    facts.begin_time = "15:19:53";
    facts.source = "Specimen & 1";
    facts.tube = "A1";
    facts.tube_keyword = "TUBE NAME";
    facts.spillover_keyword = "SPILL";
    facts.spillover_parameters = 4;
    facts.compensated_selected = 3;
    return facts;
}

TEST(FcsInputFactsTest, RowsOfWhatTheFileGives) {
    EXPECT_EQ(fcs_input_facts_html(lsr_facts(), {}),
              "<dt>FCS version</dt><dd>FCS3.0</dd>"
              "<dt>Cytometer ($CYT)</dt><dd>LSR &lt;II&gt;</dd>"
              "<dt>Acquired ($DATE, $BTIM)</dt><dd>28-FEB-2013 15:19:53</dd>"
              "<dt>Source ($SRC)</dt><dd>Specimen &amp; 1</dd>"
              "<dt>Tube or well (TUBE NAME)</dt><dd>A1</dd>"
              "<dt>Compensation</dt><dd>applied with the file's SPILL matrix (4 parameters), to 3 "
              "of the selected parameters</dd>");

    // What the file does not give is left out; the notes on a row of their own.
    FcsFileFacts bare;
    bare.version = "FCS2.0";
    bare.begin_time = "16:31:33";
    EXPECT_EQ(fcs_input_facts_html(bare, {"4 keywords have an empty value", "a <b>"}),
              "<dt>FCS version</dt><dd>FCS2.0</dd>"
              "<dt>Acquired ($BTIM)</dt><dd>16:31:33</dd>"
              "<dt>Compensation</dt><dd>none: the file carries no spillover matrix</dd>"
              "<dt style=\"grid-column: 1\">Read through</dt><dd style=\"grid-column: 2 / -1\">"
              "<ul style=\"margin: 0; padding-left: 18px\"><li>4 keywords have an empty value</li>"
              "<li>a &lt;b&gt;</li></ul></dd>");
}

TEST(FcsInputFactsTest, HowCompensationWent) {
    struct Case {
        bool off;
        const char* keyword;
        std::size_t listed, selected;
        const char* text;
    };
    const std::vector<Case> cases = {
        {false, "$SPILLOVER", 8, 1,
         "applied with the file's $SPILLOVER matrix (8 parameters), to 1 of the selected "
         "parameters"},
        {false, "SPILL", 1, 0,
         "not needed: the file's SPILL matrix (1 parameter) lists none of the selected parameters"},
        {false, "$SPILL", 0, 0, "none: the file's $SPILL matrix lists no parameter"},
        {false, "", 0, 0, "none: the file carries no spillover matrix"},
        {true, "SPILL", 0, 0,
         "not applied (--no-compensation); the file's SPILL matrix left unused"},
        {true, "", 0, 0, "not applied (--no-compensation)"},
    };
    for (const Case& c : cases) {
        FcsFileFacts facts;
        facts.compensation_off = c.off;
        facts.spillover_keyword = c.keyword;
        facts.spillover_parameters = c.listed;
        facts.compensated_selected = c.selected;
        EXPECT_EQ(compensation_text(facts), c.text);
    }
}

TEST(FcsInputFactsTest, ThePageGainsTheRowsAndNothingElse) {
    using testing_support::ClassifiedEvent;
    std::vector<ClassifiedEvent> events;
    for (int i = 0; i < 200; ++i) {
        const bool g1 = i % 2 == 0;
        events.push_back({{g1 ? 50000.0 + i : 100000.0 + i, 60.0 + i % 7},
                          g1 ? 0 : 1,
                          g1 ? Phase::g1 : Phase::g2m});
    }
    const FeatureTable table = testing_support::classified_table({"DAPI-A", "EdU-A"}, events);
    const SampleReview review = review_sample(table);
    RunFacts facts;
    facts.input_path = "a.fcs";
    facts.run_id = std::string(1, '7');  // (not = "7": g++ 12 warns falsely there)
    const std::string csv_page = report_html(facts, table, review);
    facts.fcs = lsr_facts();
    facts.input_notes = {"the TEXT segment ends in 1 byte of padding"};
    const std::string fcs_page = report_html(facts, table, review);
    const std::string rows = fcs_input_facts_html(*facts.fcs, facts.input_notes);
    const std::size_t at = csv_page.find("</dl>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(fcs_page, csv_page.substr(0, at) + rows + csv_page.substr(at));
}

}  // namespace
