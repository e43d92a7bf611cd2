#include "batch/summary_page.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "batch/plate_map.h"
#include "batch/summary_table.h"
#include "batch/well_position.h"
#include "parameter_roles.h"
#include "report/markup_text.h"
#include "report/page_style.h"
#include "report/population_style.h"
#include "report/report_number.h"
#include "report/warning_codes.h"

namespace {

constexpr std::string_view style_sheet = R"css(
:root { color-scheme: light; }
body { font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
  color: #111; background: #fff; margin: 0 auto; padding: 16px 20px 24px; max-width: 1500px; }
h1 { font-size: 21px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 22px 0 8px; }
.facts { color: #333; margin: 0 0 4px; }
.failed-count { color: #b00020; font-weight: 600; }
.legend { list-style: none; margin: 6px 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 2px 14px;
  font-size: 13px; }
.legend li { white-space: nowrap; }
.swatch { display: inline-block; width: 11px; height: 11px; margin-right: 4px; vertical-align: -1px; }
.maps { display: flex; flex-wrap: wrap; gap: 14px 16px; }
.maps svg { display: block; }
.note { font-size: 12.5px; color: #444; margin: 6px 0 0; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 13px; }
th, td { padding: 2px 7px; border-bottom: 1px solid #ddd; text-align: left; vertical-align: top; }
th { border-bottom: 2px solid #999; font-weight: 600; vertical-align: bottom; }
td.n, th.n { text-align: right; }
td.n { white-space: nowrap; }
tr.failed td { background: #fff0f0; }
td.failure { color: #b00020; overflow-wrap: anywhere; }
td.warnings { color: #8a4500; font-size: 12px; }
td.warnings .note { color: #555; }
td.warnings .code { white-space: nowrap; }
th.model, td.model { background: rgba(0, 0, 0, 0.035); }
dl.codes { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: 2px 14px; margin: 0;
  font-size: 13px; }
dl.codes dt { font-family: ui-monospace, "SF Mono", Menlo, Consolas, monospace; color: #8a4500; }
dl.codes dd { margin: 0; }
.thumbs { display: flex; flex-wrap: wrap; gap: 10px 12px; }
.thumbs figure { margin: 0; width: 300px; }
.thumbs figure > a, .thumbs figure > div { display: block; }
.thumbs svg { display: block; width: 300px; height: auto; }
.thumbs figcaption { font-size: 12px; margin: 0 0 2px; overflow-wrap: anywhere; }
.thumbs .failed-figure { height: 225px; border: 1px dashed #b00020; color: #b00020; font-size: 12px;
  padding: 6px; box-sizing: border-box; overflow: hidden; overflow-wrap: anywhere; }
footer { margin-top: 20px; font-size: 12px; color: #666; }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  .thumbs figure, .maps svg, tr { break-inside: avoid; }
  h2 { break-after: avoid; }
  @page { margin: 12mm; }
}
)css";

constexpr std::string_view dash = "\xE2\x80\x93";

constexpr std::array<MappedFraction, 4> mapped_fractions = {MappedFraction::s, MappedFraction::g1,
                                                            MappedFraction::g2, MappedFraction::m};

std::string_view fraction_title(MappedFraction fraction) {
    switch (fraction) {
        case MappedFraction::s: return "S";
        case MappedFraction::g1: return "G1";
        case MappedFraction::g2: return "G2 or G2M";
        case MappedFraction::m: return "M";
    }
    return "";
}

// The kinds whose events make up the fraction.
std::vector<std::size_t> fraction_kinds(MappedFraction fraction) {
    std::vector<std::size_t> kinds;
    for (Phase phase : family_phases(fraction)) kinds.push_back(population_kind(phase));
    return kinds;
}

std::string optional_text(const std::optional<double>& x, int decimals) {
    return x ? format_fixed(*x, decimals) : std::string(dash);
}

std::string link_to(const SampleInput& sample) { return report_link(sample.name); }

std::string legend_html(const std::vector<std::size_t>& kinds) {
    std::string html = "<ul class=\"legend\">";
    for (std::size_t kind : kinds) {
        append_parts(html,
                     "<li><span class=\"swatch\" style=\"background:", population_colour(kind),
                     "\"></span>", population_label(kind), "</li>");
    }
    return html + "</ul>";
}

std::string plate_maps_html(const BatchSettings& settings, const std::vector<SampleInput>& samples,
                            const std::vector<SampleOutcome>& outcomes) {
    std::vector<std::string> names;
    for (const SampleInput& sample : samples) names.push_back(sample.name);
    const PlateLayout layout = plate_layout(names);
    if (layout.rows == 0) {
        if (layout.note.empty()) return "";  // no name carries a well
        return "<section id=\"plate\"><h2>Plate</h2><p class=\"note\">" + markup_text(layout.note) +
               "</p></section>";
    }
    const std::vector<std::size_t> kinds = kinds_found(outcomes);
    auto found = [&](std::size_t kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };

    std::string html =
        "<section id=\"plate\"><h2>Plate: percent of the classified events</h2>"
        "<div class=\"maps\">";
    for (MappedFraction fraction : mapped_fractions) {
        const std::vector<std::size_t> parts = fraction_kinds(fraction);
        if (std::none_of(parts.begin(), parts.end(), found)) continue;  // no sample has it
        std::vector<MapWell> wells;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            if (!layout.wells[k]) continue;
            MapWell well;
            well.well = *layout.wells[k];
            std::string title = markup_text(samples[k].name) + " (" + well_label(well.well) + "): ";
            if (outcomes[k].ok && outcomes[k].stats) {
                well.value = mapped_value(*outcomes[k].stats, fraction);
                title +=
                    format_fixed(*well.value, 1) + "% " + std::string(fraction_title(fraction));
            } else {
                title += "failed";
            }
            well.title = title;
            if (settings.reports && outcomes[k].ok) well.link = link_to(samples[k]);
            wells.push_back(std::move(well));
        }
        html += plate_map_svg(layout.rows, layout.columns, wells, fraction_title(fraction));
    }
    html += "</div>";
    if (!layout.unplaced.empty()) {
        html += "<p class=\"note\">Not on the plate (no well in the name): ";
        for (std::size_t k = 0; k < layout.unplaced.size(); ++k) {
            if (k > 0) html += ", ";
            html += markup_text(samples[layout.unplaced[k]].name);
        }
        html += ".</p>";
    }
    return html +
           "<p class=\"note\">Crossed-out wells: samples that failed. Open wells: no "
           "sample.</p></section>";
}

std::string table_html(const BatchSettings& settings, const std::vector<SampleInput>& samples,
                       const std::vector<SampleOutcome>& outcomes) {
    const std::vector<std::size_t> kinds = kinds_found(outcomes);
    std::string html =
        "<section id=\"samples\"><h2>Samples</h2><div class=\"table-wrap\">"
        "<table id=\"summary\"><thead><tr><th>Sample</th><th>Status</th>"
        "<th class=\"n\">Events</th><th class=\"n\">Clusters</th>";
    std::size_t columns = 4;
    for (std::size_t kind : kinds) {
        if (kind == population_kind(Phase::outliers)) continue;
        append_parts(html, "<th class=\"n\">", population_label(kind), "&#160;%</th>");
        ++columns;
    }
    html += "<th class=\"n\">Outliers&#160;%</th>";
    const bool doublets = settings.shared.doublets.has_value();
    if (doublets) {
        html += "<th class=\"n\">Doublets&#160;%</th>";
        ++columns;
    }
    html +=
        "<th class=\"n\">G1 CV&#160;%</th><th class=\"n\">G2/G1</th>"
        "<th class=\"n\">S total&#160;%</th><th class=\"n\">G2+M total&#160;%</th>"
        "<th class=\"n model\">Model G1&#160;%</th>"
        "<th class=\"n model\">Model S&#160;%</th><th class=\"n model\">Model G2M&#160;%</th>"
        "<th>Warnings</th></tr></thead><tbody>";
    columns += 9;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const SampleOutcome& outcome = outcomes[k];
        const std::string name = markup_text(samples[k].name);
        const bool linked = settings.reports && outcome.ok;
        html += outcome.ok ? "<tr>" : "<tr class=\"failed\">";
        html += "<td>" +
                (linked ? "<a href=\"" + link_to(samples[k]) + "\">" + name + "</a>" : name) +
                "</td>";
        if (!outcome.ok || !outcome.stats) {
            html += "<td>failed</td><td class=\"failure\" colspan=\"" +
                    std::to_string(columns - 1) + "\">" + markup_text(outcome.failure, 2000) +
                    "</td></tr>";
            continue;
        }
        const SampleStatistics& stats = *outcome.stats;
        append_parts(html, "<td>ok</td><td class=\"n\">", format_count(stats.events),
                     "</td><td class=\"n\">", std::to_string(stats.clusters), "</td>");
        for (std::size_t kind : kinds) {
            if (kind == population_kind(Phase::outliers)) continue;
            append_parts(html, "<td class=\"n\">", optional_text(kind_percent(stats, kind), 1),
                         "</td>");
        }
        const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
        const std::optional<double> outliers =
            stats.events > 0 ? std::optional<double>(100.0 * static_cast<double>(stats.outliers) /
                                                     static_cast<double>(stats.events))
                             : std::nullopt;
        append_parts(html, "<td class=\"n\">", optional_text(outliers, 1), "</td>");
        if (doublets) {
            append_parts(
                html, "<td class=\"n\">",
                optional_text(stats.events > 0 ? std::optional<double>(
                                                     100.0 * static_cast<double>(stats.doublets) /
                                                     static_cast<double>(stats.events))
                                               : std::nullopt,
                              1),
                "</td>");
        }
        append_parts(html, "<td class=\"n\">", optional_text(g1 ? g1->dna_cv : std::nullopt, 1),
                     "</td><td class=\"n\">", optional_text(stats.g2_g1_ratio, 2),
                     "</td><td class=\"n\">", optional_text(stats.s_fraction, 1),
                     "</td><td class=\"n\">", optional_text(stats.g2m_fraction, 1), "</td>");
        const std::optional<ModelFractions>& model = outcome.model;
        for (const std::optional<double>& fraction :
             {model ? std::optional<double>(model->g1) : std::nullopt,
              model ? std::optional<double>(model->s) : std::nullopt,
              model ? std::optional<double>(model->g2m) : std::nullopt}) {
            append_parts(html, "<td class=\"n model\">", optional_text(fraction, 1), "</td>");
        }
        html += "<td class=\"warnings\">";
        // A code is never broken across lines; the list breaks after a comma.
        for (std::size_t w = 0; w < outcome.warnings.size(); ++w) {
            if (w > 0) html += ", ";
            html += "<span class=\"code\">" + markup_text(outcome.warnings[w]) + "</span>";
        }
        for (std::size_t n = 0; n < outcome.notes.size(); ++n) {
            if (n > 0 || !outcome.warnings.empty()) html += ", ";
            html += "<span class=\"note code\">note: " + markup_text(outcome.notes[n]) + "</span>";
        }
        html += "</td></tr>";
    }
    return html + "</tbody></table></div></section>";
}

// What every code in the table means, in the checks' order; nothing when no
// sample has one.
std::string codes_html(const std::vector<SampleOutcome>& outcomes) {
    std::string html;
    for (std::string_view code : warning_codes()) {
        bool shown = false;
        for (const SampleOutcome& outcome : outcomes) {
            for (const std::vector<std::string>* codes : {&outcome.warnings, &outcome.notes}) {
                shown = shown || std::find(codes->begin(), codes->end(), code) != codes->end();
            }
        }
        if (!shown) continue;
        append_parts(html, "<dt>", code, "</dt><dd>", markup_text(warning_code_meaning(code), 1000),
                     "</dd>");
    }
    if (html.empty()) return html;
    return "<section id=\"codes\"><h2>Warnings in the table</h2><dl class=\"codes\">" + html +
           "</dl><p class=\"note\">Each sample's report page says what was found, with the "
           "numbers, and what to check. Model: the DNA model fitted to each sample's DNA "
           "histogram alone, in percent of the cycling cells.</p></section>";
}

std::string figures_html(const BatchSettings& settings, const std::vector<SampleInput>& samples,
                         const std::vector<SampleOutcome>& outcomes) {
    std::string html = "<section id=\"figures\"><h2>" + std::string(role_name(Role::dna)) +
                       " against " + std::string(role_name(Role::s_marker)) + "</h2>" +
                       legend_html(kinds_found(outcomes)) +
                       "<p class=\"note\">Every plot on the same axes, from the lowest to the "
                       "highest end of the samples' own, so that the samples compare at a "
                       "glance.</p><div class=\"thumbs\">";
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const SampleOutcome& outcome = outcomes[k];
        const std::string name = markup_text(samples[k].name);
        html += "<figure><figcaption>" + name + "</figcaption>";
        if (!outcome.ok) {
            html += "<div class=\"failed-figure\">failed: " + markup_text(outcome.failure, 300) +
                    "</div>";
        } else if (settings.reports) {
            html += "<a href=\"" + link_to(samples[k]) + "\">" + outcome.figure + "</a>";
        } else {
            html += "<div>" + outcome.figure + "</div>";
        }
        html += "</figure>";
    }
    return html + "</div></section>";
}

// The analysis options the batch was given, for the page's facts: empty
// without them.
std::string options_text(const SharedOptions& options) {
    std::string text;
    const Transform s_transform = options.transforms[Role::s_marker];
    if (s_transform != default_transform(Role::s_marker)) {
        append_parts(text, " \xC2\xB7 ", role_name(Role::s_marker), " as ",
                     markup_text(values_phrase(s_transform)), " (<code>--", asinh_option, " ",
                     markup_text(cofactor_text(s_transform.cofactor)), "</code>)");
    }
    if (options.min_cluster_size) {
        append_parts(text,
                     " \xC2\xB7 minimum cluster size m = ", format_count(*options.min_cluster_size),
                     " (<code>--", min_cluster_size_option, " ",
                     std::to_string(*options.min_cluster_size), "</code>)");
    }
    if (options.doublets) {
        append_parts(text, " \xC2\xB7 doublets excluded by <code>--", doublets_option, " ",
                     markup_text(*options.doublets), "</code>");
    }
    return text;
}

}  // namespace

std::string report_link(const std::string& sample_name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string link;
    for (char c : report_file_name(sample_name)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (plain) {
            link += c;
        } else {
            link += '%';
            link += hex[byte >> 4];
            link += hex[byte & 15];
        }
    }
    return link;
}

double mapped_value(const SampleStatistics& stats, MappedFraction fraction) {
    if (fraction == MappedFraction::g2) {
        // The first of the family that the sample has: G2 where the mitosis
        // marker split G2 from M, else G2M (which holds the M cells too).
        const std::vector<std::size_t> kinds = fraction_kinds(fraction);
        const auto found = std::find_if(kinds.begin(), kinds.end(), [&](std::size_t kind) {
            return kind_events(stats, kind) > 0;
        });
        return kind_percent(stats, found != kinds.end() ? *found : kinds.back()).value_or(0.0);
    }
    double total = 0.0;
    for (std::size_t kind : fraction_kinds(fraction)) {
        total += kind_percent(stats, kind).value_or(0.0);
    }
    return total;
}

std::string summary_html(const BatchSettings& settings, const BatchFacts& facts,
                         const std::vector<SampleInput>& samples,
                         const std::vector<SampleOutcome>& outcomes) {
    std::size_t failed = 0;
    for (const SampleOutcome& outcome : outcomes) failed += outcome.ok ? 0 : 1;
    const std::string count =
        format_count(samples.size()) + (samples.size() == 1 ? " sample" : " samples");

    std::string patterns;
    const std::vector<std::string> selected =
        settings.shared.selected_features.value_or(std::vector<std::string>{});
    for (std::size_t k = 0; k < selected.size(); ++k) {
        if (k > 0) patterns += ", ";
        patterns += "<code>" + markup_text(selected[k]) + "</code>";
    }

    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Cell-cycle batch: " +
        count + "</title><style>";
    html += style_sheet;
    html += scroll_box_style();
    html += "</style></head><body><header><h1>Cell-cycle batch: " + count + "</h1>";
    append_parts(
        html, "<p class=\"facts\">", format_count(samples.size() - failed), " classified",
        failed > 0 ? ", <span class=\"failed-count\">" + format_count(failed) + " failed</span>"
                   : std::string(),
        " \xC2\xB7 parameters ", patterns, " \xC2\xB7 run ID <code>",
        markup_text(settings.shared.run_id.value_or("")), "</code>", options_text(settings.shared),
        "</p><p class=\"facts\">Started ", markup_text(facts.started), " \xC2\xB7 ",
        format_fixed(facts.seconds, facts.seconds < 10.0 ? 2 : 1), " s on ",
        std::to_string(facts.threads), facts.threads == 1 ? " thread" : " threads",
        " \xC2\xB7 the numbers of every sample are in <a href=\"summary.tsv\">summary.tsv</a>"
        "</p></header>");
    html += plate_maps_html(settings, samples, outcomes);
    html += table_html(settings, samples, outcomes);
    html += codes_html(outcomes);
    html += figures_html(settings, samples, outcomes);
    append_parts(html, "<footer>cellcycle-batch ", markup_text(facts.version),
                 ". Percentages of phases are of the classified events (every event in a "
                 "cluster); outliers are of all events. Each sample was classified exactly as "
                 "cellcycle-classify classifies it.</footer></body></html>\n");
    return html;
}
