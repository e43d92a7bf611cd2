/*
 * Checks text widths against known figures of the font, then tests fitted_ticks in two ways. A
 * table of axes gives the exact labels expected, and a sweep over scales, sides and lengths checks
 * only the rules that a result must keep. The table shows which labels are chosen; the sweep
 * covers sizes nobody worked out by hand.
 */
#include "report/axis_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/text_width.h"

namespace {

// Joins the power with a caret, as decade ticks all carry the text "10" and would otherwise look
// the same: label "10" with power 4 reads "10^4".
std::vector<std::string> labels_of(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks) {
        if (t.labelled)
            labels.push_back(t.power ? t.label + "^" + std::to_string(*t.power) : t.label);
    }
    return labels;
}

TEST(TextWidthTest, WidthsFromTheFontSize) {
    // DejaVu Sans: digits 0.636 em, the comma 0.318 em.
    EXPECT_NEAR(text_width("100,000", 10.0), 10.0 * (6 * 0.6362 + 0.3179), 1e-9);
    EXPECT_NEAR(text_width("100,000", 20.0), 2.0 * text_width("100,000", 10.0), 1e-9);
    EXPECT_DOUBLE_EQ(text_width("", 12.0), 0.0);
    // A character reference is the one character it stands for; a letter outside
    // ASCII, or a byte that starts no character, counts a whole em.
    EXPECT_DOUBLE_EQ(markup_width("A&amp;B", 10.0), text_width("A&B", 10.0));
    EXPECT_DOUBLE_EQ(markup_width("&#39;", 10.0), text_width("'", 10.0));
    // Two bytes of UTF-8 but one letter, so one em and not two.
    EXPECT_DOUBLE_EQ(text_width("\xC3\xA9", 10.0), 10.0);
    EXPECT_DOUBLE_EQ(text_width("\xFF", 10.0), 10.0);
    // The minus sign U+2212 followed by a 5. The literal is split because a 5 right after \x92
    // would be read as part of the hex escape.
    EXPECT_NEAR(text_width("\xE2\x88\x92"
                           "5",
                           10.0),
                10.0 * (0.8379 + 0.6362), 1e-9);
}

TEST(AxisLabelsTest, LabelsThinnedUntilTheyFit) {
    struct Case {
        const char* what;
        AxisScale scale;
        AxisRoom room;
        AxisSide side;
        std::vector<std::string> labels;
    };
    const AxisScale dna{identity_transform, 0, 118000};
    // At font 10 "20,000" is about 35 px wide and the gap is 5, so neighbours need 40 px. On 223
    // px they stand 37.8 apart, hence every other one. On 90 px stride 2 gives only 30.5, but
    // stride 5 sets 0 and 100,000 76 px apart, where 29 suffice. On 30 px those two are 25 apart,
    // so one label is left, and 0 wins as the roundest. On the short decade axis 10^2, 10^4, 10^6
    // beat the odd powers because they hold 10^6.
    const std::vector<Case> cases = {
        {"room for all",
         dna,
         {400, 40, 40},
         AxisSide::bottom,
         {"0", "20,000", "40,000", "60,000", "80,000", "100,000"}},
        // A thumbnail's axis: 20,000 apart the labels would touch ("200,000400,000").
        {"every other one", dna, {223, 40, 20}, AxisSide::bottom, {"0", "40,000", "80,000"}},
        {"every fifth", dna, {90, 40, 20}, AxisSide::bottom, {"0", "100,000"}},
        {"one", dna, {30, 20, 20}, AxisSide::bottom, {"0"}},
        // The last label would run past the figure's right edge.
        {"no room past the end",
         {identity_transform, 0, 100000},
         {400, 40, 5},
         AxisSide::bottom,
         {"0", "20,000", "40,000", "60,000", "80,000"}},
        {"decades up a short axis",
         {log_transform, std::log(2.0), std::log(2e6)},
         {50, 10, 10},
         AxisSide::left,
         {"10^2", "10^4", "10^6"}},
        {"decades up a tall axis",
         {log_transform, std::log(2.0), std::log(2e6)},
         {300, 10, 10},
         AxisSide::left,
         {"10^1", "10^2", "10^3", "10^4", "10^5", "10^6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AxisTick> ticks = fitted_ticks(c.scale, c.room, 10.0, c.side);
        EXPECT_EQ(labels_of(ticks), c.labels);
        // Thinning takes labels away, never ticks.
        EXPECT_EQ(ticks.size(), axis_ticks(c.scale).size());
    }
}

// Over many axis lengths and ranges, the labels kept never come closer than
// their half widths and the gap, never leave their room, and at least one is
// kept where one fits at all.
TEST(AxisLabelsTest, KeptLabelsNeverTouch) {
    // Ends are raw values for identity and natural logs for the log axes. The log ranges reach
    // different ways of making ticks: several decades, no round power inside (70,000 to 95,000),
    // and a single one (15 to 600).
    const std::vector<AxisScale> scales = {
        {identity_transform, 0, 118000},
        {identity_transform, -452000, 812000},
        {identity_transform, 0.0, 1.05},
        {log_transform, std::log(1.5), std::log(30000.0)},
        {log_transform, std::log(70000.0), std::log(95000.0)},
        {log_transform, std::log(15.0), std::log(600.0)},
    };
    for (const AxisScale& scale : scales) {
        for (AxisSide side : {AxisSide::bottom, AxisSide::left}) {
            for (double length = 20; length <= 800; length += 7) {
                SCOPED_TRACE(::testing::Message()
                             << scale.low << " to " << scale.high << ", " << length << " px");
                const double font = 11.0;
                const AxisRoom room{length, 30, 30};
                const std::vector<AxisTick> ticks = fitted_ticks(scale, room, font, side);
                // Measured here again from the public functions, since the helper in
                // axis_labels.cc is local to that file.
                const auto extent = [&](const AxisTick& t) {
                    return side == AxisSide::bottom ? tick_label_width(t, font) : text_height(font);
                };
                const AxisTick* previous = nullptr;
                for (const AxisTick& t : ticks) {
                    if (!t.labelled) continue;
                    const double at = t.fraction * length;
                    // The small slack allows for rounding, as the sums are not formed in the same
                    // order as in fitted_ticks.
                    EXPECT_GE(at - extent(t) / 2, -room.before_low - 1e-9);
                    EXPECT_LE(at + extent(t) / 2, length + room.after_high + 1e-9);
                    if (previous != nullptr) {
                        // The distance is signed, so this also fails if the ticks do not come in
                        // rising order.
                        EXPECT_GE(
                            at - previous->fraction * length,
                            (extent(t) + extent(*previous)) / 2 + label_gap(font, side) - 1e-9)
                            << previous->label << " and " << t.label;
                    }
                    previous = &t;
                }
                // With no label at all the checks above would pass unnoticed. Shorter axes may
                // rightly end up with none, so one is demanded only from 200 px on.
                if (length >= 200) {
                    EXPECT_NE(previous, nullptr);
                }
            }
        }
    }
}

}  // namespace
