/*
 * Classifies one generated sample with doublets twice, without and with a pulse column for the
 * gate, and compares the two DNA models. The generator's own labels give the true G2M share, and
 * the gated model must come closer to it than the ungated one.
 */
#include "report/sample_review.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/classify_sample.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// The DNA model sees the cells: the events that the doublet gate excluded
// are missing to it, as they are to clustering, so that G1 doublets no
// longer fill its G2M peak.
TEST(SampleReviewTest, TheDnaModelLeavesTheDoubletsOut) {
    TempDir dir;
    SampleOptions options;
    options.events = 20000;
    options.seed = 6;
    options.doublet_share = 0.15;
    std::vector<std::string> truth;
    {
        // The inner block closes the stream, so the whole file is written before it is read.
        std::ofstream csv(dir.file("sample.csv"), std::ios::binary);
        write_sample(csv, options, &truth);
    }
    std::size_t doublets = 0, g2m = 0;
    for (const std::string& t : truth) {
        doublets += t == "Doublet";
        g2m += t == "G2" || t == "M";
    }
    auto review_of = [&](const std::optional<std::string>& pulse) {
        RunSettings run;
        run.input_path = dir.file("sample.csv");
        run.shared.selected_features = std::vector<std::string>{"DAPI-A", "EdU-A", "pH3-A"};
        run.shared.derived_param = std::string("Vantile Population_1");
        run.shared.doublets = pulse;
        std::ostringstream sink;
        const EventData data = classify_sample(run, sink);
        const std::vector<double> dna = dna_values(data.table);
        std::size_t missing = 0;
        for (double x : dna) missing += std::isnan(x) ? 1 : 0;
        // The gate's events are the only NaN expected; without a gate there are none.
        EXPECT_EQ(missing, pulse ? data.table.doublet_gate->doublets : 0u);
        return review_sample(data.table);
    };
    const SampleReview plain = review_of(std::nullopt);
    const SampleReview gated = review_of(std::string("DAPI-H"));
    ASSERT_EQ(plain.model.status, DnaModelStatus::fitted);
    ASSERT_EQ(gated.model.status, DnaModelStatus::fitted);
    EXPECT_EQ(plain.model.events, 20000u);
    // The gate need not catch every doublet: with 3000 of them, say, fewer than 20000 - 2700 =
    // 17300 events may remain.
    EXPECT_LT(gated.model.events, 20000u - doublets * 9 / 10);
    // Doublets leave the denominator, since the model's fractions are percentages of cells.
    const double truth_g2m =
        100.0 * static_cast<double>(g2m) / static_cast<double>(truth.size() - doublets);
    EXPECT_LT(std::fabs(gated.model.g2m_percent - truth_g2m),
              std::fabs(plain.model.g2m_percent - truth_g2m));
}

}  // namespace
