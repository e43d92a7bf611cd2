// What the figures draw over the events: the DNA model's curve at the
// histogram's scale (its expected events per bin add up to the events drawn),
// the peaks where the model puts them, and the naming's reference lines where
// the means lie on the axes.
#include "report/model_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"
#include "report/dna_histogram.h"
#include "report/plot_svg.h"
#include "report/sample_review.h"
#include "report/text_width.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

FeatureTable generated_table(std::size_t events) {
    SampleOptions options;
    options.events = events;
    options.seed = 9;
    options.s_dna_start = 1.0;
    options.s_dna_span = 1.0;
    std::ostringstream csv;
    write_sample(csv, options);
    TempDir dir;
    write_file(dir.file("s.csv"), csv.str());
    EventData data = read_events_file(dir.file("s.csv"), {"^DAPI-A$", "^EdU-A$"}, ReadLayout{});
    for (std::size_t i = 0; i < data.table.num_events; ++i) {
        data.table.labels.push_back(0);
        data.table.phase.push_back(Phase::g1_2);
    }
    return std::move(data.table);
}

// The paths of one drawn group, in order.
std::vector<std::string> paths_in(const std::string& svg, const std::string& group) {
    const std::size_t from = svg.find("<g class=\"" + group + "\">");
    std::vector<std::string> paths;
    if (from == std::string::npos) return paths;
    const std::string part = svg.substr(from, svg.find("</g>", from) - from);
    const std::regex path("<path d=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), path);
         it != std::sregex_iterator(); ++it) {
        paths.push_back((*it)[1]);
    }
    return paths;
}

TEST(ModelFigureTest, TheModelsCurveAtTheHistogramsScaleAndItsPeaks) {
    const FeatureTable table = generated_table(20000);
    const DnaModel model = fit_dna_model(dna_values(table));
    ASSERT_EQ(model.status, DnaModelStatus::fitted);
    FigureDrawing histogram = dna_histogram(table, std::nullopt, {480, 360});
    const std::string bare = histogram.svg;
    draw_dna_model(histogram, model, peak_marks(model, sample_statistics(table)), 70000.0);
    // Drawn over the bars and axes, inside the same figure.
    EXPECT_EQ(histogram.svg.rfind("</svg>"), histogram.svg.size() - 6);
    EXPECT_EQ(histogram.svg.substr(0, bare.size() - 6), bare.substr(0, bare.size() - 6));

    // The midpoint line, three dashed parts, the whole model, two peak marks.
    const std::vector<std::string> paths = paths_in(histogram.svg, "dna-model");
    ASSERT_EQ(paths.size(), 1u + 3u + 1u + 2u);
    const PlotArea& area = histogram.area;
    const double bottom = area.top + area.height;
    const double per_event = area.height / (histogram.y.high - histogram.y.low);
    // The whole model's height in each bin, in events: they add up to the
    // events in the histogram, as the model's parts add up to the fitted ones.
    double total = 0.0;
    std::size_t points = 0;
    const std::regex point("[ML]([0-9.]+) ([0-9.]+)");
    for (auto it = std::sregex_iterator(paths[4].begin(), paths[4].end(), point);
         it != std::sregex_iterator(); ++it) {
        total += (bottom - std::stod((*it)[2])) / per_event;
        ++points;
    }
    EXPECT_EQ(points, histogram.bins);
    EXPECT_NEAR(total, static_cast<double>(histogram.events.drawn),
                0.02 * static_cast<double>(histogram.events.drawn));
    // The peak marks stand at the model's G1 and G2 means.
    for (const auto& [mark, mean] :
         {std::pair{paths[5], model.g1_mean}, {paths[6], model.g2_mean}}) {
        const double px = area.left + axis_fraction(histogram.x, mean) * area.width;
        EXPECT_EQ(mark.rfind("M" + svg_number(px - 5.0) + " ", 0), 0u) << mark;
    }
    // The midpoint's line runs top to bottom at its place.
    const double px = area.left + axis_fraction(histogram.x, 70000.0) * area.width;
    EXPECT_EQ(paths[0], "M" + svg_number(px) + " " + svg_number(area.top) + "L" + svg_number(px) +
                            " " + svg_number(bottom));
}

TEST(ModelFigureTest, WithoutAModelThePeaksOfTheClustersAndNoCurve) {
    const FeatureTable table = generated_table(50);  // too few for a model
    const DnaModel model = fit_dna_model(dna_values(table));
    ASSERT_NE(model.status, DnaModelStatus::fitted);
    FigureDrawing histogram = dna_histogram(table, std::nullopt, {480, 360});
    draw_dna_model(histogram, model, PeakMarks{52000.0, std::nullopt}, std::nullopt);
    EXPECT_EQ(paths_in(histogram.svg, "dna-model").size(), 1u);  // one peak mark
    EXPECT_EQ(histogram.svg.find("stroke-dasharray=\"4 2\""), std::string::npos);
}

TEST(ModelFigureTest, ReferenceLinesWhereTheMeansLieAndNoneOffTheAxes) {
    FigureDrawing figure;
    figure.svg = "<svg></svg>";
    figure.x = {identity_transform, 0.0, 100.0};
    figure.y = {log_transform, 0.0, std::log(10000.0)};
    figure.area = {60.0, 10.0, 400.0, 300.0, 12.0, {480, 360}};
    draw_reference_lines(figure, 25.0, "DNA mean", 100.0, "S-marker mean");
    const std::vector<std::string> paths = paths_in(figure.svg, "naming-references");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "M160.0 10.0L160.0 310.0");  // a quarter across
    EXPECT_EQ(paths[1], "M60.0 160.0L460.0 160.0");  // 100 halfway up four decades
    EXPECT_NE(figure.svg.find(">S-marker mean</text>"), std::string::npos);

    FigureDrawing off = figure;
    off.svg = "<svg></svg>";
    draw_reference_lines(off, 250.0, "DNA mean", -1.0, "S-marker mean");
    EXPECT_TRUE(paths_in(off.svg, "naming-references").empty());
}

// The labels' boxes in an SVG's text elements, from their anchors and the
// widths text_width gives.
struct LabelBox {
    std::string text;
    double left, right, baseline;
};
std::vector<LabelBox> label_boxes(const std::string& svg, double font) {
    std::vector<LabelBox> boxes;
    const std::regex text(
        "<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" text-anchor=\"(start|end)\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it) {
        const double x = std::stod((*it)[1]);
        const double width = text_width((*it)[4].str(), font);
        const bool start = (*it)[3] == "start";
        boxes.push_back(
            {(*it)[4], start ? x : x - width, start ? x + width : x, std::stod((*it)[2])});
    }
    return boxes;
}

bool meet(const LabelBox& a, const LabelBox& b, double font) {
    return a.left < b.right && b.left < a.right &&
           std::fabs(a.baseline - b.baseline) < text_height(font);
}

// Labels that would meet move aside: the G1 peak's name left of its mark when
// the G2 peak stands close, the S-marker line's label off the corner where the
// DNA line's label stands; every label stays inside the plot.
TEST(ModelFigureTest, LabelsMoveAsideRatherThanMeet) {
    const FeatureTable table = generated_table(2000);
    FigureDrawing histogram =
        dna_histogram(table, AxisScale{identity_transform, 0, 400000}, {480, 360});
    draw_dna_model(histogram, DnaModel{}, PeakMarks{52000.0, 60000.0}, std::nullopt);
    const double font = tick_font(histogram.area);
    const std::string marks = histogram.svg.substr(histogram.svg.find("<g class=\"dna-model\">"));
    std::vector<LabelBox> peaks = label_boxes(marks, font);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FALSE(meet(peaks[0], peaks[1], font));
    EXPECT_LT(peaks[0].right, 52000.0 / 400000.0 * histogram.area.width + histogram.area.left);

    FigureDrawing figure;
    figure.svg = "<svg></svg>";
    figure.x = {identity_transform, 0.0, 100.0};
    figure.y = {log_transform, 0.0, std::log(10000.0)};
    figure.area = {60.0, 10.0, 400.0, 300.0, 13.5, {480, 360}};
    for (double x : {5.0, 50.0, 90.0, 99.0}) {
        for (double y : {1.02, 2.0, 100.0, 9000.0}) {
            SCOPED_TRACE(::testing::Message() << "lines at " << x << ", " << y);
            FigureDrawing drawn = figure;
            draw_reference_lines(drawn, x, "DNA mean", y, "S-marker mean");
            const std::vector<LabelBox> labels = label_boxes(drawn.svg, tick_font(figure.area));
            ASSERT_GE(labels.size(), 1u);
            for (const LabelBox& label : labels) {
                EXPECT_GE(label.left, figure.area.left);
                EXPECT_LE(label.right, figure.area.left + figure.area.width);
            }
            if (labels.size() == 2) {
                EXPECT_FALSE(meet(labels[0], labels[1], tick_font(figure.area)));
            }
        }
    }
}

}  // namespace
