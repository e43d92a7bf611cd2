#include "report/report_html.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

#include "output/results.h"
#include "parameter_roles.h"
#include "phase_family.h"
#include "run_settings.h"
#include "report/density_figure.h"
#include "report/dna_histogram.h"
#include "report/doublet_figure.h"
#include "report/fcs_input_facts.h"
#include "report/markup_text.h"
#include "report/model_figure.h"
#include "report/page_style.h"
#include "report/population_style.h"
#include "report/report_number.h"
#include "report/review_html.h"

namespace {

constexpr FigureSize figure_size{480, 360};
// How many selected parameters the header lists one by one.
constexpr std::size_t listed_parameters = 12;

constexpr std::string_view style_sheet = R"css(
:root { color-scheme: light; }
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
  color: #111; background: #fff; max-width: 1024px; margin: 0 auto; padding: 16px 20px 24px; }
h1 { font-size: 21px; margin: 0 0 2px; }
h2 { font-size: 16px; margin: 22px 0 8px; }
.subtitle { color: #444; margin: 0 0 12px; }
.facts { display: grid; grid-template-columns: max-content minmax(0, 1fr) max-content minmax(0, 1fr);
  gap: 3px 14px; margin: 0; }
.facts dt { color: #555; }
.facts dd { margin: 0; overflow-wrap: anywhere; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: 3px 8px; border-bottom: 1px solid #ddd; text-align: left; vertical-align: top; }
th { border-bottom: 2px solid #999; font-weight: 600; }
td.n, th.n { text-align: right; white-space: nowrap; }
tr.total td { border-top: 2px solid #999; border-bottom: none; font-weight: 600; }
.parameters { margin-top: 8px; }
.parameters td { overflow-wrap: anywhere; }
code { font-family: ui-monospace, "SF Mono", Menlo, Consolas, monospace; font-size: 0.92em; }
.glance { display: flex; flex-wrap: wrap; gap: 8px; margin: 16px 0 0; padding: 0; list-style: none; }
.glance li { border: 1px solid #ccc; border-radius: 6px; padding: 4px 12px 5px; min-width: 84px; }
.glance li.doubt { border: 2px solid #b35900; background: #fff7e6; }
.glance .name { font-size: 13px; color: #333; }
.glance .big { display: block; font-size: 20px; font-weight: 600; font-variant-numeric: tabular-nums; }
.glance .small { display: block; font-size: 12px; color: #555; }
.verdict { border: 2px solid; border-radius: 6px; padding: 8px 14px; margin-top: 16px; }
.verdict h2 { margin: 2px 0 6px; }
.verdict.ok { border-color: #2e7d32; }
.verdict.warn { border-color: #b35900; background: #fff7e6; }
.verdict ol { margin: 4px 0; padding-left: 22px; }
.verdict li { margin: 6px 0; }
.verdict .check { display: block; color: #333; }
.verdict .code { color: #666; font-size: 12px; }
.figures { display: flex; flex-wrap: wrap; gap: 18px 20px; }
figure { margin: 0; width: 480px; max-width: 100%; break-inside: avoid; }
figure > svg { display: block; width: 100%; height: auto; }
figcaption { font-size: 13px; color: #333; margin: 0 0 4px; }
figcaption b { color: #111; font-size: 14px; }
.legend { list-style: none; margin: 4px 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 2px 14px;
  font-size: 13px; }
.legend li { white-space: nowrap; }
.swatch { vertical-align: -1px; margin-right: 4px; }
.note { font-size: 12.5px; color: #444; margin: 4px 0 0; }
.note.shares { margin-top: 6px; }
.summary { display: grid; grid-template-columns: max-content auto; gap: 3px 14px; margin: 12px 0 0; }
.summary dt { font-weight: 600; }
.summary dd { margin: 0; }
.definitions { font-size: 12.5px; color: #444; max-width: 900px; }
footer { margin-top: 20px; font-size: 12px; color: #666; }
@media (max-width: 760px) {
  .facts { grid-template-columns: max-content minmax(0, 1fr); }
}
@media (max-width: 520px) {
  body { padding: 12px 10px 20px; }
  .facts { grid-template-columns: minmax(0, 1fr); gap: 0 14px; }
  .facts dd { margin-bottom: 4px; }
  .figures { gap: 22px 0; }
  figure { width: 100%; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  .facts { grid-template-columns: max-content minmax(0, 1fr) max-content minmax(0, 1fr); font-size: 9pt; }
  #statistics { width: 100%; font-size: 8.5pt; }
  #statistics th, #statistics td { padding: 2px 4px; }
  .verdict.warn { background: none; }
  .figures { gap: 10px 12px; }
  figure { width: calc(50% - 6px); }
  .verdict, table, .summary { break-inside: avoid; }
  h2 { break-after: avoid; }
  @page { margin: 12mm; }
}
)css";

std::string swatch(std::size_t kind) {
    return "<svg class=\"swatch\" width=\"12\" height=\"12\" aria-hidden=\"true\"><rect width=\"12\" "
           "height=\"12\" fill=\"" +
           std::string(population_colour(kind)) + "\"/></svg>";
}

std::string percent_of(std::size_t part, std::size_t whole) {
    return whole == 0
               ? std::string("\xE2\x80\x93")
               : format_percent(100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

std::string optional_percent(const std::optional<double>& x) {
    return x ? format_percent(*x) : std::string("\xE2\x80\x93");
}

std::string row_name(const PopulationStatistics& p) {
    std::string name(population_label(p.kind));
    if (p.kind == unnamed_kind) return "Unnamed cluster " + std::to_string(p.cluster + 1);
    if (p.clusters > 1) name += " (" + std::to_string(p.clusters) + " clusters)";
    return name;
}

// What the population's events hold in the result file.
std::string result_value(const PopulationStatistics& p) {
    if (p.kind == unnamed_kind) return "(empty)";
    const DerivedValue value = derived_value_of(static_cast<Phase>(p.kind));
    if (const int* gate = std::get_if<int>(&value)) return std::to_string(*gate);
    return std::string(std::get<std::string_view>(value));
}

std::string duration_text(double seconds) {
    if (seconds < 1.0) return format_fixed(seconds * 1000.0, 0) + " ms";
    if (seconds < 60.0) return format_fixed(seconds, 2) + " s";
    const auto whole = static_cast<long long>(std::floor(seconds));
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

// The text with its first letter in upper case: "Mitosis marker".
std::string capitalised(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string parameter_role(std::size_t j) {
    if (const std::optional<Role> role = role_at(j)) return capitalised(role_long_name(*role));
    return "parameter " + std::to_string(j + 1) + " (clustered, not used for names)";
}

// The S-marker values that clustering could take: all of them, or only those
// above 0.
bool s_marker_positive_only(const SampleStatistics& stats) {
    return positive_only(stats.transforms[Role::s_marker]);
}

// The last part of a path: "sample.csv".
std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ", chosen with --asinh 5": how the page names an option that the run was given.
std::string option_text(std::string_view option, const std::string& value) {
    return ", chosen with <code>--" + std::string(option) + " " + markup_text(value) + "</code>";
}

std::string min_cluster_size_text(const SampleStatistics& stats) {
    const std::string m = format_count(stats.min_cluster_size);
    if (stats.min_cluster_size_chosen) {
        return m + " (chosen with <code>--" + std::string(min_cluster_size_option) + " " +
               std::to_string(stats.min_cluster_size) + "</code>)";
    }
    if (stats.doublet_column) {
        return m + " (\xE2\x88\x9A((events \xE2\x88\x92 doublets) \xC3\x97 parameters))";
    }
    return m + " (\xE2\x88\x9A(events \xC3\x97 parameters))";
}

std::string doublets_text(const SampleStatistics& stats) {
    return format_count(stats.doublets) + " (" + percent_of(stats.doublets, stats.events) +
           " of all) by <code>" + markup_text(*stats.doublet_column, 120) +
           "</code>, chosen with <code>--" + std::string(doublets_option) +
           "</code>; written as Outliers";
}

void append_fact(std::string& html, std::string_view term, const std::string& value) {
    html += "<dt>";
    html += term;
    html += "</dt><dd>" + value + "</dd>";
}

void append_header(std::string& html, const RunFacts& facts, const SampleStatistics& stats) {
    html += "<header><h1>Cell-cycle classification report</h1><p class=\"subtitle\">" +
            markup_text(file_name_of(facts.input_path), 200) + " \xC2\xB7 run " +
            markup_text(facts.run_id, 100) + "</p><dl class=\"facts\">";
    append_fact(html, "Input file", "<code>" + markup_text(facts.input_path, 300) + "</code>");
    append_fact(html, "Run ID", markup_text(facts.run_id, 100));
    append_fact(html, "Run started", markup_text(facts.started));
    append_fact(html, "Program", "cellcycle-classify " + markup_text(facts.version));
    append_fact(html, "Events read", format_count(stats.events));
    append_fact(html, "With a value in every parameter",
                format_count(stats.events - stats.events_with_missing));
    append_fact(html,
                s_marker_positive_only(stats)
                    ? "Clusterable (" + std::string(role_name(Role::s_marker)) + " above 0)"
                    : std::string("Clusterable"),
                format_count(stats.clusterable));
    append_fact(html, "Minimum cluster size m", min_cluster_size_text(stats));
    const Transform s_transform = stats.transforms[Role::s_marker];
    if (s_transform != default_transform(Role::s_marker)) {
        append_fact(html, capitalised(role_name(Role::s_marker)) + " scale",
                    values_phrase(s_transform) +
                        option_text(asinh_option, cofactor_text(s_transform.cofactor)));
    }
    if (stats.doublet_column) append_fact(html, "Doublets excluded", doublets_text(stats));
    append_fact(html, "Clusters found", format_count(stats.clusters));
    append_fact(html, "Time taken", duration_text(facts.seconds));
    if (facts.fcs) html += fcs_input_facts_html(*facts.fcs, facts.input_notes);
    html += "</dl>";

    html +=
        "<table class=\"parameters\" id=\"parameters\"><thead><tr><th>Parameter</th><th>Pattern</th>"
        "<th>Column found</th><th class=\"n\">Missing values</th></tr></thead><tbody>";
    const std::size_t d = stats.parameter_names.size();
    for (std::size_t j = 0; j < d && j < listed_parameters; ++j) {
        const std::string pattern = j < facts.patterns.size() ? facts.patterns[j] : std::string();
        html += "<tr><td>" + parameter_role(j) + "</td><td><code>" + markup_text(pattern, 120) +
                "</code></td><td><code>" + markup_text(stats.parameter_names[j], 120) +
                "</code></td><td class=\"n\">" + format_count(stats.missing_per_parameter[j]) +
                "</td></tr>";
    }
    if (d > listed_parameters) {
        html += "<tr><td colspan=\"4\">\xE2\x80\xA6 and " + format_count(d - listed_parameters) +
                " more parameters</td></tr>";
    }
    html += "</tbody></table></header>";
}

// Whether a warning (not a note) has the code.
bool warned(const SampleReview& review, std::string_view code) {
    return std::any_of(review.warnings.begin(), review.warnings.end(),
                       [&](const ReportWarning& w) { return !w.note && w.code == code; });
}

// Whether a warning doubts a fraction that the population's events count in:
// its family's, or for G1/2 either G1's or G2's.
bool fraction_doubted(const SampleReview& review, std::size_t kind) {
    const auto in_family = [&](PhaseFamily family) {
        if (kind == population_kind(Phase::g1_2)) {
            return family == PhaseFamily::g1 || family == PhaseFamily::g2;
        }
        for (Phase phase : family_phases(family)) {
            if (kind == population_kind(phase)) return true;
        }
        return false;
    };
    for (const ReportWarning& w : review.warnings) {
        if (w.note) continue;
        if (std::any_of(w.phases.begin(), w.phases.end(), in_family)) return true;
    }
    return false;
}

// The result at a glance: each population's share of the classified events (the
// outliers' of all events), the G2/G1 ratio and the G1 DNA CV. A tile that a
// warning concerns (a fraction it doubts, the population or number it is
// about) has the warning's frame, as has a ratio that could not be taken.
void append_glance(std::string& html, const SampleReview& review) {
    const SampleStatistics& stats = review.stats;
    html += "<ul class=\"glance\" id=\"glance\" aria-label=\"Result at a glance\">";
    const auto tile = [&](const std::string& name, const std::string& big, const std::string& small,
                          bool doubt = false) {
        html += std::string(doubt ? "<li class=\"doubt\">" : "<li>") + "<span class=\"name\">" +
                name + "</span><span class=\"big\">" + big + "</span><span class=\"small\">" +
                small + "</span></li>";
    };
    // The unnamed clusters share one tile, where the first of them stands.
    std::size_t unnamed_events = 0;
    std::size_t unnamed_clusters = 0;
    for (const PopulationStatistics& p : stats.populations) {
        if (p.kind != unnamed_kind) continue;
        unnamed_events += p.events;
        ++unnamed_clusters;
    }
    bool unnamed_shown = false;
    for (const PopulationStatistics& p : stats.populations) {
        if (p.kind == unnamed_kind) {
            if (unnamed_shown) continue;
            unnamed_shown = true;
            tile(swatch(unnamed_kind) + "Unnamed (" + format_count(unnamed_clusters) +
                     (unnamed_clusters == 1 ? " cluster)" : " clusters)"),
                 percent_of(unnamed_events, stats.classified),
                 format_count(unnamed_events) + " events", true);
            continue;
        }
        const bool outliers = p.kind == population_kind(Phase::outliers);
        const std::string share =
            outliers ? format_percent(p.percent_of_all) : optional_percent(p.percent_of_classified);
        const bool doubt = outliers ? warned(review, "outliers-high")
                           : p.kind == population_kind(Phase::other)
                               ? warned(review, "other-cluster") || fraction_doubted(review, p.kind)
                               : fraction_doubted(review, p.kind);
        tile(swatch(p.kind) + markup_text(row_name(p)), share,
             format_count(p.events) + (outliers ? " events, of all" : " events"), doubt);
    }
    if (stats.doublet_column) {
        tile("Doublets", percent_of(stats.doublets, stats.events),
             format_count(stats.doublets) + " events, of all (among the Outliers)");
    }
    const std::optional<double>& ratio = stats.g2_g1_ratio;
    tile("G2/G1 ratio", ratio ? format_fixed(*ratio, 2) : "\xE2\x80\x93", "about 2 expected",
         !ratio || warned(review, "g2g1-ratio"));
    const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
    const std::optional<double> g1_cv = g1 != nullptr ? g1->dna_cv : std::nullopt;
    tile("G1 DNA CV", optional_percent(g1_cv), "8% or less expected",
         g1_cv && *g1_cv > g1_cv_limit_percent);
    html +=
        "</ul><p class=\"note shares\">Shares of the classified events (the events in a "
        "cluster), as in the figures' legends; Outliers as a share of all events.</p>";
}

std::string not_drawn_note(const BinnedEvents& events, std::string_view undrawable_reason) {
    std::string note;
    if (events.undrawable > 0) {
        note += format_count(events.undrawable) + (events.undrawable == 1 ? " event" : " events") +
                " not drawn (";
        note += undrawable_reason;
        note += "). ";
    }
    if (events.outside > 0) {
        note += format_count(events.outside) + (events.outside == 1 ? " event" : " events") +
                " beyond the axis ends not drawn.";
    }
    return note.empty() ? note : "<p class=\"note\">" + note + "</p>";
}

void append_figure(std::string& html, std::string_view id, const std::string& caption,
                   const FigureDrawing& drawing, const std::string& legend,
                   std::string_view undrawable_reason) {
    html += "<figure id=\"";
    html += id;
    html += "\"><figcaption>" + caption + "</figcaption>" + drawing.svg + legend +
            not_drawn_note(drawing.events, undrawable_reason) + "</figure>";
}

// The column name of the role's parameter, as markup.
std::string parameter_name(const SampleStatistics& stats, Role role) {
    return markup_text(stats.parameter_names[position_of(role)], 60);
}

// A role's axis as a caption names it: "S marker on a log scale", and how
// clustering saw it when that was another scale.
std::string scale_caption(Role role, Transform drawn, Transform clustered) {
    std::string caption = std::string(role_name(role)) + " on " + std::string(scale_phrase(drawn));
    if (drawn != clustered) caption += "; clustering used " + std::string(values_phrase(clustered));
    return caption;
}

// Why a figure leaves an event out, drawing `role` under `drawn` where
// clustering used `clustered`.
std::string undrawable_reason(std::string_view value, Transform drawn, Transform clustered) {
    if (!positive_only(drawn)) return "a missing value";
    const std::string reason =
        "a missing value, or " + std::string(value) + " of 0 or below, which ";
    if (drawn == clustered) return reason + std::string(no_value_phrase(drawn));
    return reason + std::string(scale_phrase(drawn)) + " cannot show";
}

// The doublet gate: the DNA area against the pulse column, the gate's line
// and how far above the singlets it lies.
void append_doublet_figure(std::string& html, const FeatureTable& table,
                           const SampleStatistics& stats, const AxisScale& dna_axis,
                           const std::string& legend) {
    const DoubletGate& gate = *table.doublet_gate;
    const bool height = gate.measure == PulseMeasure::height;
    const std::string pulse = markup_text(gate.pulse.name, 60);
    const std::string factor = format_fixed(std::exp(gate.limit - gate.median), 2);
    const FigureDrawing drawing = doublet_figure(table, dna_axis, figure_size);
    // Where no event lies near the gate, the axes may end before its line.
    const bool line_drawn = gate_outline(gate, drawing.x, drawing.y).crosses;
    const std::string caption =
        "<b>" + parameter_name(stats, Role::dna) + " against " + pulse +
        "</b>: the doublet gate. " + format_count(gate.doublets) +
        (gate.doublets == 1 ? " event " : " events ") +
        (height ? "above the line, whose area is more than " + factor +
                      " times the singlets' median area-to-height ratio,"
                : "right of the line, whose width is more than " + factor +
                      " times the singlets' median width,") +
        " were excluded as doublets (" + format_fixed(doublet_limit_spreads, 0) +
        " spreads above the singlets' median on a log scale) and written as Outliers" +
        (line_drawn ? "" : "; the line lies beyond the axes, past every event drawn");
    append_figure(html, "doublet-gate", caption, drawing, legend, "a missing value");
}

void append_figures(std::string& html, const FeatureTable& table, const SampleReview& review) {
    const SampleStatistics& stats = review.stats;
    const CycleProfile& profile = review.profile;
    const std::string legend = legend_html(stats);
    const RoleTransforms& transforms = table.transforms;
    const AxisScale dna_axis =
        parameter_axis(table, position_of(Role::dna), drawn_transform(Role::dna, transforms));
    const std::string dna(role_name(Role::dna));
    html += "<section id=\"figures\"><h2>Figures</h2><div class=\"figures\">";

    FigureDrawing histogram = dna_histogram(table, dna_axis, figure_size);
    draw_dna_model(histogram, review.model, peak_marks(review.model, stats), profile.dna_midpoint);
    append_figure(html, "dna-histogram",
                  "<b>" + std::string(role_long_name(Role::dna)) + "</b>: events per " +
                      parameter_name(stats, Role::dna) +
                      " bin, each bar split by population (G1 at the bottom). " +
                      histogram_overlay_caption(review),
                  histogram, legend, "no " + dna + " value");

    FigureAxes s_axes = dna_s_marker_axes(transforms);
    s_axes.x_scale = dna_axis;
    FigureDrawing s_figure = density_figure(table, s_axes, figure_size);
    draw_reference_lines(s_figure, profile.dna_midpoint, "DNA mean", profile.s_reference,
                         "S-marker mean");
    append_figure(
        html, "dna-s-marker",
        "<b>" + parameter_name(stats, Role::s_marker) + " against " + dna + "</b>, as clustered (" +
            scale_caption(Role::s_marker, s_axes.y_transform, s_axes.y_transform) +
            "). Each pixel shows the population with most events there; stronger "
            "colour, more events. " +
            reference_lines_caption(role_name(Role::s_marker), profile.s_reference.has_value()) +
            (profile.s_reference ? ": clusters above the S-marker line are S; below "
                                   "it, G1 left of the DNA line and G2 right of it"
                                 : std::string()),
        s_figure, legend,
        undrawable_reason("an S-marker value", s_axes.y_transform, transforms[Role::s_marker]));

    if (table.params.size() > position_of(Role::mitosis)) {
        FigureAxes m_axes = dna_mitosis_axes(transforms);
        m_axes.x_scale = dna_axis;
        const Transform m_clustered = transforms[Role::mitosis];
        FigureDrawing m_figure = density_figure(table, m_axes, figure_size);
        draw_reference_lines(m_figure, profile.dna_midpoint, "DNA mean", profile.mitosis_reference,
                             "mitosis-marker mean");
        append_figure(html, "dna-mitosis",
                      "<b>" + parameter_name(stats, Role::mitosis) + " against " + dna + "</b> (" +
                          scale_caption(Role::mitosis, m_axes.y_transform, m_clustered) +
                          "). M cells lie high, G2 cells low, at twice the G1 DNA. " +
                          reference_lines_caption(role_name(Role::mitosis),
                                                  profile.mitosis_reference.has_value()) +
                          (profile.mitosis_reference
                               ? ": S-negative clusters right of the DNA line are M above the "
                                 "mitosis-marker line and G2 below it"
                               : std::string()),
                      m_figure, legend,
                      undrawable_reason("a value", m_axes.y_transform, m_clustered));
    }
    if (table.doublet_gate) append_doublet_figure(html, table, stats, dna_axis, legend);
    html += "</div></section>";
}

// How clustering saw the values, for the footer: "S marker as its logarithm,
// all standardised".
std::string clustered_values_text(const RoleTransforms& transforms) {
    std::string text;
    for (std::size_t k = 0; k < role_count; ++k) {
        const Role role = *role_at(k);
        if (transforms[role] == identity_transform) continue;
        append_parts(text, role_name(role), " as ", values_phrase(transforms[role]), ", ");
    }
    return text + "all standardised";
}

void append_statistics(std::string& html, const SampleReview& review) {
    const SampleStatistics& stats = review.stats;
    const std::vector<std::string> model_cells = model_column_cells(review);
    html +=
        "<section id=\"statistics-section\"><h2>Statistics</h2>"
        "<div class=\"table-wrap\"><table id=\"statistics\"><thead><tr><th>Population</th><th>In result file</th>"
        "<th class=\"n\">Events</th><th class=\"n\">% of all</th><th class=\"n\">% of classified</th>"
        "<th class=\"n\">DNA mean</th><th class=\"n\">DNA median</th><th class=\"n\">DNA CV</th>"
        "<th class=\"n\">DNA robust CV</th>" +
        model_column_heading() + "</tr></thead><tbody>";
    const auto value_or_dash = [](const ValueSummary& s, double x) {
        return s.count > 0 ? format_value(x) : std::string("\xE2\x80\x93");
    };
    for (std::size_t row = 0; row < stats.populations.size(); ++row) {
        const PopulationStatistics& p = stats.populations[row];
        html += "<tr data-population=\"" + markup_text(row_name(p)) + "\"><td>" + swatch(p.kind) +
                markup_text(row_name(p)) + "</td><td>" + result_value(p) +
                "</td><td class=\"n events\">" + format_count(p.events) + "</td><td class=\"n\">" +
                format_percent(p.percent_of_all) + "</td><td class=\"n\">" +
                optional_percent(p.percent_of_classified) + "</td><td class=\"n\">" +
                value_or_dash(p.dna, p.dna.mean) + "</td><td class=\"n\">" +
                value_or_dash(p.dna, p.dna.median) + "</td><td class=\"n\">" +
                optional_percent(p.dna_cv) + "</td><td class=\"n\">" +
                optional_percent(p.dna_robust_cv) + "</td>" + model_cells[row] + "</tr>";
    }
    html += "</tbody><tfoot><tr class=\"total\"><td>All events</td><td></td><td class=\"n\">" +
            format_count(stats.events) + "</td><td class=\"n\">100.0%</td><td class=\"n\">" +
            percent_of(stats.classified, stats.events) +
            " classified</td><td colspan=\"5\"></td></tr></tfoot></table></div>";

    html += "<dl class=\"summary\" id=\"cell-cycle\">";
    std::string ratio = "\xE2\x80\x93 (needs a G1 and a G2, G2M or G1/2 population)";
    if (stats.g2_g1_ratio) {
        ratio = format_fixed(*stats.g2_g1_ratio, 2) + " (mean DNA of " +
                std::string(phase_name(*stats.g2_g1_numerator)) + " over G1; about 2 expected)";
    }
    append_fact(html, "G2/G1 ratio", ratio);
    append_fact(html, "S-phase fraction",
                stats.s_fraction ? format_percent(*stats.s_fraction) +
                                       " of classified events (S, S-early and S-late)"
                                 : std::string("\xE2\x80\x93 (no event classified)"));
    if (stats.m_fraction) {
        append_fact(html, "M fraction",
                    format_percent(*stats.m_fraction) + " of classified events");
    }
    html += model_facts_html(review) + "</dl>";
    html +=
        "<p class=\"definitions\">Classified events are the events in a cluster (outliers "
        "excluded). CV: standard deviation (divisor n \xE2\x88\x92 1) over the mean. Robust CV: "
        "half the distance between the 15.87th and 84.13th percentiles over the median (equal "
        "to the CV for a normal peak, but blind to its tails). Percentiles and medians "
        "interpolate linearly between the sorted values at rank (n \xE2\x88\x92 1) \xC3\x97 p. "
        "DNA statistics count the events with a DNA value. DNA model: G1 and G2 Gaussians and "
        "an S phase between them fitted to the DNA histogram alone, in percent of the "
        "cycling cells (its G2M holds G2 and M)." +
        (stats.doublet_column ? " The Outliers include the " + format_count(stats.doublets) +
                                    " doublets that the gate excluded before clustering."
                              : std::string()) +
        "</p></section>";
}

}  // namespace

std::string legend_html(const SampleStatistics& stats) {
    std::string html = "<ul class=\"legend\">";
    std::size_t unnamed_events = 0;
    std::size_t unnamed_clusters = 0;
    for (const PopulationStatistics& p : stats.populations) {
        if (p.kind == unnamed_kind) {
            unnamed_events += p.events;
            unnamed_clusters += 1;
            continue;
        }
        const bool outliers = p.kind == population_kind(Phase::outliers);
        html += "<li>" + swatch(p.kind) + markup_text(population_label(p.kind)) + " " +
                format_count(p.events) + " (" +
                (outliers ? format_percent(p.percent_of_all) + " of all"
                          : optional_percent(p.percent_of_classified)) +
                ")</li>";
    }
    if (unnamed_clusters > 0) {
        html += "<li>" + swatch(unnamed_kind) + "Unnamed, " + std::to_string(unnamed_clusters) +
                (unnamed_clusters == 1 ? " cluster " : " clusters ") +
                format_count(unnamed_events) + " (" + percent_of(unnamed_events, stats.classified) +
                ")</li>";
    }
    html += "</ul>";
    return html;
}

std::string report_html(const RunFacts& facts, const FeatureTable& table,
                        const SampleReview& review) {
    const SampleStatistics& stats = review.stats;
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src data:; style-src 'unsafe-inline'\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Cell-cycle report: " +
        markup_text(facts.input_path, 120) + ", run " + markup_text(facts.run_id, 60) +
        "</title><style>";
    html += style_sheet;
    html += scroll_box_style();
    html += review_style_sheet();
    html += "</style></head>\n<body>\n";
    append_header(html, facts, stats);
    append_glance(html, review);
    html += "\n";
    html += verdict_html(review);
    html += "\n";
    append_figures(html, table, review);
    html += "\n";
    append_statistics(html, review);
    html += "\n<footer>Written by cellcycle-classify " + markup_text(facts.version) +
            ". Events in a cluster are grouped by density (HDBSCAN) on the selected parameters (" +
            clustered_values_text(stats.transforms) +
            "); each cluster is named by where its mean lies against the mean of all clustered "
            "events.</footer>\n</body></html>\n";
    return html;
}
