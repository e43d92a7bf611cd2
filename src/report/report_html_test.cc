#include "report/report_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "parallel/thread_limit.h"
#include "report/doublet_figure.h"
#include "report/population_style.h"
#include "report/report_number.h"
#include "table_fixture.h"

namespace {

using testing_support::classified_table;
using testing_support::ClassifiedEvent;

double uniform(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}

struct Blob {
    int label;
    std::optional<Phase> phase;
    double dna, s_marker, mitosis;
    std::size_t events;
};

// Blobs of events around their centres, `scale` events per blob event listed, plus a
// few S-marker values of zero among the outliers.
FeatureTable blob_table(const std::vector<std::string>& names, const std::vector<Blob>& blobs,
                        std::size_t scale) {
    std::uint64_t state = 5;
    std::vector<ClassifiedEvent> events;
    for (const Blob& b : blobs) {
        for (std::size_t i = 0; i < b.events * scale; ++i) {
            std::vector<double> values{b.dna * (0.95 + 0.1 * uniform(state)),
                                       b.s_marker * std::exp(uniform(state) - 0.5),
                                       b.mitosis * std::exp(uniform(state) - 0.5)};
            values.resize(names.size());
            events.push_back({values, b.label, b.phase});
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<double> values{50000, 0, 100};
        values.resize(names.size());
        events.push_back({values, -1, Phase::outliers});
    }
    return classified_table(names, events);
}

const std::vector<Blob> three_parameter_blobs = {
    {0, Phase::g1, 50000, 60, 150, 500},   {1, Phase::s, 75000, 3000, 150, 300},
    {2, Phase::g2, 100000, 60, 150, 120},  {3, Phase::m, 100000, 60, 6000, 20},
    {4, Phase::other, 30000, 60, 150, 15}, {5, std::nullopt, 150000, 60, 150, 10},
    {6, std::nullopt, 170000, 60, 150, 5}, {-1, Phase::outliers, 70000, 300, 150, 30},
};

RunFacts facts_for(const FeatureTable& table) {
    RunFacts facts;
    facts.input_path = "/data/plate 1/<well A1>.csv";
    facts.run_id = "7 & 8";
    facts.started = "2025-01-31 14:02:07 +0100";
    facts.version = "9.8.7";
    for (const Column& column : table.params) facts.patterns.push_back(column.name + "$");
    facts.seconds = 1.5;
    return facts;
}

std::string page_for(const FeatureTable& table) {
    return report_html(facts_for(table), table, review_sample(table));
}

// Events per population as the table says, from its rows' data-population and events cells.
std::map<std::string, std::string> table_counts(const std::string& page) {
    std::map<std::string, std::string> counts;
    const std::regex row(
        "<tr data-population=\"([^\"]*)\">.*?<td class=\"n events\">([0-9,]+)</td>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row);
         it != std::sregex_iterator(); ++it) {
        counts[(*it)[1]] = (*it)[2];
    }
    return counts;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ReportHtmlTest, PageShowsTheFiguresAndTheCountsOfEveryPopulation) {
    const FeatureTable table = blob_table({"DAPI-A", "EdU <A>", "pH3-A"}, three_parameter_blobs, 4);
    const std::string page = page_for(table);

    // Counted straight from the phases and labels, not through the statistics.
    std::map<std::string, std::string> expected;
    std::map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < table.num_events; ++i) {
        std::string name = table.phase[i]
                               ? std::string(phase_name(*table.phase[i]))
                               : "Unnamed cluster " + std::to_string(table.labels[i] + 1);
        ++by_name[name];
    }
    for (const auto& [name, n] : by_name) expected[name] = format_count(n);
    EXPECT_EQ(table_counts(page), expected);
    EXPECT_EQ(expected["G1"], "2,000");
    EXPECT_EQ(expected["Outliers"], "123");
    EXPECT_EQ(expected["Unnamed cluster 6"], "40");
    EXPECT_EQ(expected["Unnamed cluster 7"], "20");
    // At a glance the unnamed clusters share one tile: 60 of 3,880 classified events.
    EXPECT_EQ(occurrences(page, "Unnamed (2 clusters)</span><span class=\"big\">1.5%"), 1u);

    for (const char* id : {"id=\"dna-histogram\"", "id=\"dna-s-marker\"", "id=\"dna-mitosis\"",
                           "id=\"statistics\"", "id=\"warnings\"", "id=\"parameters\""}) {
        EXPECT_EQ(occurrences(page, id), 1u) << id;
    }
    EXPECT_EQ(occurrences(page, "href=\"data:image/png;base64,"), 2u);
    EXPECT_EQ(occurrences(page, "<ul class=\"legend\">"), 3u);
    EXPECT_NE(page.find("G2/G1 ratio</dt><dd>2.00"), std::string::npos);
    EXPECT_NE(page.find("M fraction</dt>"), std::string::npos);
    // Every phase present has its colour in the page, as the histogram's bars and swatches.
    for (Phase phase : {Phase::g1, Phase::s, Phase::g2, Phase::m, Phase::other, Phase::outliers}) {
        EXPECT_GE(
            occurrences(page, "fill=\"" + std::string(population_colour(population_kind(phase)))),
            2u)
            << phase_name(phase);
    }

    // Warnings, then notes, in the order the review gives them; the Other and
    // unnamed clusters among them.
    std::vector<std::string> codes;
    const std::regex code("<li data-code=\"([a-z0-9-]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), code);
         it != std::sregex_iterator(); ++it) {
        codes.push_back((*it)[1]);
    }
    std::vector<std::string> expected_codes;
    for (bool notes : {false, true}) {
        for (const ReportWarning& w : review_sample(table).warnings) {
            if (w.note == notes) expected_codes.emplace_back(w.code);
        }
    }
    EXPECT_EQ(codes, expected_codes);
    for (const char* wanted : {"other-cluster", "unnamed-cluster"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), wanted), codes.end()) << wanted;
    }
}

// The tiles at a glance, by name (the swatch left out): whether each has the
// warning's frame, and its share.
struct Tile {
    bool framed;
    std::string share;
};
std::map<std::string, Tile> tiles_of(const std::string& page) {
    std::map<std::string, Tile> tiles;
    const std::regex tile(
        "<li( class=\"doubt\")?><span class=\"name\">(?:<svg.*?</svg>)?([^<]*)"
        "</span><span class=\"big\">([^<]*)</span>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tile);
         it != std::sregex_iterator(); ++it) {
        tiles[(*it)[2]] = {(*it)[1].matched, (*it)[3]};
    }
    return tiles;
}

// A tile that a warning concerns has the warning's frame: the fractions it
// doubts, the population or number it is about, and a G2/G1 ratio that
// could not be taken; a note's phases frame none. The legends give the same
// shares as the tiles (of the classified events), the outliers' labelled as
// of all events.
TEST(ReportHtmlTest, TilesThatAWarningConcernsHaveItsFrameAndTheLegendsTheirShares) {
    using enum PhaseFamily;
    const std::vector<Blob> sound = {{0, Phase::g1, 50000, 60, 150, 500},
                                     {1, Phase::s, 75000, 3000, 150, 300},
                                     {2, Phase::g2, 100000, 60, 150, 120},
                                     {3, Phase::m, 100000, 60, 6000, 20},
                                     {4, Phase::other, 30000, 60, 150, 15}};
    const std::vector<Blob> no_g2 = {{0, Phase::g1, 50000, 60, 150, 500},
                                     {1, Phase::s, 75000, 3000, 150, 300}};
    const auto warning = [](std::string_view code, std::vector<PhaseFamily> phases,
                            bool note = false) {
        ReportWarning w;
        w.code = code;
        w.text = "found";
        w.check = "check";
        w.phases = std::move(phases);
        w.note = note;
        return w;
    };
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        std::vector<ReportWarning> warnings;
        std::vector<std::string> framed;
    };
    const std::vector<Case> cases = {
        {"no warning", sound, {}, {}},
        {"M probably G2", sound, {warning("m-not-high", {g2, m})}, {"G2", "M"}},
        {"an Other cluster", sound, {warning("other-cluster", {g1})}, {"G1", "Other"}},
        {"many outliers", sound, {warning("outliers-high", {})}, {"Outliers"}},
        {"the ratio", sound, {warning("g2g1-ratio", {g1, g2})}, {"G1", "G2", "G2/G1 ratio"}},
        {"a note", sound, {warning("g1-cv-high", {g1}, true)}, {}},
        {"no G2: no ratio", no_g2, {}, {"G2/G1 ratio"}},
        {"unnamed clusters",
         three_parameter_blobs,
         {warning("unnamed-cluster", {g2})},
         {"G2", "Unnamed (2 clusters)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FeatureTable table = blob_table({"DAPI-A", "EdU-A", "pH3-A"}, c.blobs, 4);
        SampleReview review = review_sample(table);
        review.warnings = c.warnings;
        const std::string page = report_html(facts_for(table), table, review);
        const std::map<std::string, Tile> tiles = tiles_of(page);
        ASSERT_GE(tiles.size(), 5u);
        std::vector<std::string> framed;
        for (const auto& [name, tile] : tiles) {
            if (tile.framed) framed.push_back(name);
        }
        EXPECT_EQ(framed, c.framed);
        for (const char* name : {"G1", "S"}) {
            const std::string share = tiles.at(name).share;
            ASSERT_FALSE(share.empty());
            const std::regex entry(std::string(name) + " [0-9,]+ \\(" +
                                   std::regex_replace(share, std::regex("\\."), "\\.") +
                                   "\\)</li>");
            EXPECT_TRUE(std::regex_search(page, entry)) << name << " " << share;
        }
        EXPECT_TRUE(std::regex_search(
            page,
            std::regex("Outliers [0-9,]+ \\(" +
                       std::regex_replace(tiles.at("Outliers").share, std::regex("\\."), "\\.") +
                       " of all\\)</li>")));
    }
}

TEST(ReportHtmlTest, PageNeedsNothingFromOutside) {
    const FeatureTable table = blob_table({"DAPI-A", "EdU <A>", "pH3-A"}, three_parameter_blobs, 1);
    const std::string page = page_for(table);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    // The only address is the SVG namespace, which names and never fetches.
    EXPECT_EQ(occurrences(page, "://"), occurrences(page, "xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_EQ(occurrences(page, "href="), occurrences(page, "href=\"data:image/png;base64,"));
    // Names from the run stand as text, never as markup.
    EXPECT_EQ(page.find("<well A1>"), std::string::npos);
    EXPECT_NE(page.find("&lt;well A1&gt;.csv"), std::string::npos);
    EXPECT_EQ(page.find("EdU <A>"), std::string::npos);
    EXPECT_NE(page.find("EdU &lt;A&gt;"), std::string::npos);
    EXPECT_NE(page.find("7 &amp; 8"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(ReportHtmlTest, TwoParametersDrawNoMitosisFigure) {
    std::vector<Blob> blobs = {{0, Phase::g1, 50000, 60, 0, 200},
                               {1, Phase::g2m, 100000, 60, 0, 50},
                               {2, Phase::s, 75000, 3000, 0, 100}};
    const FeatureTable table = blob_table({"DNA", "EdU"}, blobs, 1);
    const std::string page = page_for(table);
    EXPECT_EQ(page.find("id=\"dna-mitosis\""), std::string::npos);
    EXPECT_EQ(occurrences(page, "<figure "), 2u);
    EXPECT_EQ(page.find("M fraction</dt>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(page, std::regex("G2/G1 ratio</dt><dd>(1\\.9[5-9]|2\\.0[0-5]) "
                                                   "\\(mean DNA of G2M over G1")));
}

// The part of the page from `start` to the next `end`, or nothing.
std::string part_of(const std::string& page, const std::string& start, const std::string& end) {
    const std::size_t from = page.find(start);
    if (from == std::string::npos) return "";
    return page.substr(from, page.find(end, from) - from);
}

// One change of a role's transform, in the table alone, and every place where
// the page says how clustering saw that parameter follows: the axis and its
// ticks, the captions and the notes under the figures, the header, the footer
// and the warnings.
TEST(ReportHtmlTest, AxesCaptionsAndWarningsFollowTheTransformsOfTheRoles) {
    struct Case {
        const char* what;
        Role role;
        Transform transform;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        bool s_axis_in_decades;
    };
    const std::vector<Case> cases = {
        {"as by default",
         Role::s_marker,
         log_transform,
         {"EdU &lt;A&gt; (S marker, log scale)", "as clustered (S marker on a log scale)",
          "an S-marker value of 0 or below, which has no logarithm",
          "Such a value has no logarithm", "Clusterable (S marker above 0)",
          "(mitosis marker on a log scale; clustering used its linear values)",
          "a value of 0 or below, which a log scale cannot show",
          "pH3-A (mitosis marker, log scale)", "(S marker as its logarithm, all standardised)",
          "DAPI-A (DNA, linear)", "data-code=\"s-marker-nonpositive\""},
         {},
         true},
        {"S marker as read",
         Role::s_marker,
         identity_transform,
         {"EdU &lt;A&gt; (S marker, linear)", "as clustered (S marker on a linear scale)",
          "Clusterable</dt>", "(mitosis marker on a log scale; clustering used its linear values)",
          "a value of 0 or below, which a log scale cannot show", "(all standardised)"},
         {"(S marker, log scale)", "logarithm", "above 0", "s-marker-nonpositive",
          "non-positive S-marker"},
         false},
        {"mitosis marker as its logarithm",
         Role::mitosis,
         log_transform,
         {"(mitosis marker on a log scale). M cells",
          "a value of 0 or below, which has no logarithm",
          "(S marker as its logarithm, mitosis marker as its logarithm, all standardised)"},
         {"clustering used its linear values", "cannot show"},
         true},
        {"DNA as its logarithm",
         Role::dna,
         log_transform,
         {"DAPI-A (DNA, log scale)",
          "(DNA as its logarithm, S marker as its logarithm, all standardised)"},
         {"(DNA, linear)"},
         true},
        // Every value has an arcsinh: no S-marker value is left out, the
        // mitosis marker is drawn on the same scale, and its 0 is drawn too.
        {"S marker as arcsinh(x / 5)",
         Role::s_marker,
         arcsinh_transform(5),
         {"EdU &lt;A&gt; (S marker, arcsinh scale, cofactor 5)",
          "as clustered (S marker on an arcsinh scale, arcsinh(x / 5))",
          "<dt>S marker scale</dt><dd>arcsinh(x / 5) of its values, chosen with <code>--asinh "
          "5</code></dd>",
          "Clusterable</dt>", "pH3-A (mitosis marker, arcsinh scale, cofactor 5)",
          "(mitosis marker on an arcsinh scale, arcsinh(x / 5); clustering used its linear values)",
          "(S marker as arcsinh(x / 5) of its values, all standardised)"},
         {"(S marker, log scale)", "logarithm", "above 0", "s-marker-nonpositive",
          "non-positive S-marker", "not drawn (a missing value, or"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeatureTable table = blob_table({"DAPI-A", "EdU <A>", "pH3-A"}, three_parameter_blobs, 1);
        table.params[position_of(Role::mitosis)].doubles.back() = 0.0;  // one outlier
        // S-marker values of 0 or below in 5% of the events, above the limit of a warning.
        for (std::size_t i = 0; i < table.num_events / 20; ++i) {
            table.params[position_of(Role::s_marker)].doubles[i] = 0.0;
        }
        table.transforms[c.role] = c.transform;
        const std::string page = page_for(table);
        for (const std::string& text : c.present)
            EXPECT_NE(page.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(page.find(text), std::string::npos) << text;
        // A log axis is labelled at its powers of ten, a linear one in plain numbers.
        const std::string s_figure = part_of(page, "<figure id=\"dna-s-marker\"", "</figure>");
        ASSERT_FALSE(s_figure.empty());
        EXPECT_EQ(s_figure.find("<tspan") != std::string::npos, c.s_axis_in_decades);
    }
}

// Without any analysis option the page names none of them; a chosen m and a
// doublet gate are named in the header, the gate has its tile and figure, and
// the figure's line stands where the gate's limit puts it.
TEST(ReportHtmlTest, AnalysisChoicesAreNamedOnlyWhenMade) {
    FeatureTable table = blob_table({"DAPI-A", "EdU-A", "pH3-A"}, three_parameter_blobs, 1);
    const std::string plain = page_for(table);
    // (Its three S-marker values of 0 are advised --asinh in their warning.)
    for (const char* part : {"chosen with", "--min-cluster-size", "--doublets", "Doublets",
                             "doublet-gate", "S marker scale"}) {
        EXPECT_EQ(plain.find(part), std::string::npos) << part;
    }
    EXPECT_NE(plain.find("<dt>Minimum cluster size m</dt><dd>54 (\xE2\x88\x9A(events \xC3\x97 "
                         "parameters))</dd>"),
              std::string::npos);  // 1,003 events by 3 parameters

    // A height gate: two of every fifty events marked, their height at 70% of the others'.
    const std::size_t n = table.num_events;
    DoubletGate gate;
    gate.pulse.name = "DAPI-H";
    gate.pulse.type = ColumnType::floating;
    gate.measure = PulseMeasure::height;
    gate.median = std::log(1 / 0.82);
    gate.spread = 0.03;
    gate.limit = gate.median + doublet_limit_spreads * gate.spread;
    gate.judged = n;
    table.doublet.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const double area = table.params[0].doubles[i];
        const bool doublet = i % 25 == 0;
        gate.pulse.doubles.push_back(area * 0.82 * (doublet ? 0.7 : 1.0));
        table.doublet[i] = doublet ? 1 : 0;
        gate.doublets += doublet ? 1 : 0;
    }
    table.doublet_gate = gate;
    table.min_cluster_size = 12;
    const std::string page = page_for(table);
    const std::string count = format_count(gate.doublets);
    for (const std::string& part : std::vector<std::string>{
             "<dt>Minimum cluster size m</dt><dd>12 (chosen with <code>--min-cluster-size "
             "12</code>)</dd>",
             "<dt>Doublets excluded</dt><dd>" + count + " (",
             "by <code>DAPI-H</code>, chosen with <code>--doublets</code>; written as Outliers",
             "<span class=\"name\">Doublets</span>", "<figure id=\"doublet-gate\">",
             "DAPI-A against DAPI-H</b>: the doublet gate. " + count + " events above the line",
             "more than 1.13 times the singlets' median area-to-height ratio",
             "DAPI-H (DNA height, linear)", "DAPI-A (DNA area, linear)",
             "The Outliers include the " + count + " doublets"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // The line: area = height x e^limit, through the origin of both axes.
    const std::string figure = part_of(page, "<figure id=\"doublet-gate\"", "</figure>");
    EXPECT_NE(figure.find("<line "), std::string::npos);
    EXPECT_NE(figure.find("<polygon "), std::string::npos);
    EXPECT_EQ(figure.find("the line lies beyond the axes"), std::string::npos);
    // A width gate far past every event: the axes end before its line, and
    // the caption says so instead of pointing at a line nobody can see.
    FeatureTable far = table;
    far.doublet_gate->measure = PulseMeasure::width;
    far.doublet_gate->limit = std::log(1e12);  // widths of 10^12
    const std::string far_figure =
        part_of(page_for(far), "<figure id=\"doublet-gate\"", "</figure>");
    EXPECT_NE(far_figure.find("; the line lies beyond the axes, past every event drawn"),
              std::string::npos);
    std::vector<double> pulse_values = gate.pulse.doubles;
    const AxisScale pulse_axis = choose_axis(pulse_values, identity_transform);
    const AxisScale dna_axis = parameter_axis(table, 0, identity_transform);
    const GateOutline outline = gate_outline(gate, pulse_axis, dna_axis);
    ASSERT_TRUE(outline.crosses);
    for (const auto& [fx, fy] :
         {std::pair{outline.x0, outline.y0}, std::pair{outline.x1, outline.y1}}) {
        const double height = pulse_axis.low + fx * (pulse_axis.high - pulse_axis.low);
        const double area = dna_axis.low + fy * (dna_axis.high - dna_axis.low);
        EXPECT_NEAR(area, height * std::exp(gate.limit), 1e-6 * dna_axis.high);
    }
    // The doublets' side holds the corner of large areas and small heights.
    bool corner = false;
    for (const auto& [fx, fy] : outline.doublet_side) corner |= fx == 0.0 && fy == 1.0;
    EXPECT_TRUE(corner);
}

TEST(ReportHtmlTest, PageStaysSmallAndTheSameForEveryThreadCount) {
    // 300,000 events: the figures are rasters and bins, so the page does not grow with them.
    const FeatureTable table = blob_table({"DAPI-A", "EdU-A", "pH3-A"}, three_parameter_blobs, 300);
    ASSERT_GT(table.num_events, 298000u);
    const std::string one = with_thread_limit(1, [&] { return page_for(table); });
    const std::string many = with_thread_limit(6, [&] { return page_for(table); });
    EXPECT_EQ(one, many);
    EXPECT_LT(one.size(), 2u * 1000 * 1000);
    EXPECT_NE(one.find("150,000"), std::string::npos);  // G1 holds 500 x 300 events
}

}  // namespace
