#include "batch/sample_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "sample.h"
#include "temp_dir.h"
#include "text_files.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

// The options a batch shares with the classifier, none of them at its default.
SharedOptions every_shared_option_set() {
    SharedOptions shared;
    shared.selected_features = std::vector<std::string>{"DAPI-A", "EdU-A", "pH3-A"};
    shared.run_id = "run 7";
    shared.derived_param = "Vantile Population_run 7";
    shared.threads = 3;
    shared.no_compensation = true;
    shared.transforms[Role::s_marker] = identity_transform;
    return shared;
}

TEST(SampleRunTest, EverySampleGetsTheBatchsSharedOptionsWhole) {
    BatchSettings settings;
    settings.results_folder = "out";
    settings.shared = every_shared_option_set();
    ASSERT_NE(settings.shared, SharedOptions{});
    const RunSettings run = sample_settings({"plate_A01", "in/plate_A01.csv"}, settings);
    EXPECT_EQ(run.shared, settings.shared);
    EXPECT_EQ(run.input_path, "in/plate_A01.csv");
    EXPECT_EQ(run.output_path, "out/plate_A01.results.csv");
    EXPECT_EQ(run.qc_report_path, "out/plate_A01.report.html");
}

// The transform that the run's settings name for the S marker, in that one
// place, reaches the clustering, the sample's report page, its thumbnail and
// its warning codes.
TEST(SampleRunTest, TheSettingsTransformOfTheSMarkerReachesEveryOutput) {
    TempDir dir;
    {
        std::ofstream csv(dir.file("sample.csv"));
        SampleOptions options;
        options.events = 4000;
        write_sample(csv, options);
    }
    for (const bool as_read : {false, true}) {
        SCOPED_TRACE(as_read ? "S marker as read" : "S marker as its logarithm");
        BatchSettings settings;
        settings.results_folder = dir.path.string();
        settings.shared.selected_features = std::vector<std::string>{"DAPI-A", "EdU-A", "pH3-A"};
        settings.shared.run_id = "run 7";
        settings.shared.derived_param = "Vantile Population_run 7";
        if (as_read) settings.shared.transforms[Role::s_marker] = identity_transform;
        const SampleOutcome outcome = run_sample({"sample", dir.file("sample.csv")}, settings);
        ASSERT_TRUE(outcome.ok) << outcome.failure;
        const std::string page = read_file(dir.file("sample.report.html"));
        const std::string axis =
            as_read ? "EdU-A (S marker, linear)" : "EdU-A (S marker, log scale)";
        EXPECT_NE(page.find(axis), std::string::npos);
        ASSERT_TRUE(outcome.sketch);
        EXPECT_EQ(outcome.sketch->y_title, axis);
        EXPECT_EQ(page.find("logarithm") != std::string::npos, !as_read);
        ASSERT_TRUE(outcome.stats);
        EXPECT_EQ(outcome.stats->transforms[Role::s_marker],
                  as_read ? identity_transform : log_transform);
        // The sample holds S-marker values of 0 or below: outliers under the
        // logarithm, counted among the checks (too few for a warning), and
        // clusterable as read, where that check is not made.
        EXPECT_EQ(
            std::find(outcome.warnings.begin(), outcome.warnings.end(), "s-marker-nonpositive"),
            outcome.warnings.end());
        const std::string check = "<b>S-marker values of 0 or below</b>: ";
        const std::size_t at = page.find(check);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(page.compare(at + check.size(), 10, "clustering") == 0, as_read)
            << page.substr(at, 120);
        EXPECT_EQ(outcome.stats->s_marker_nonpositive > 0, !as_read);
        EXPECT_EQ(outcome.stats->clusterable == outcome.stats->events, as_read);
    }
}

}  // namespace
