/*
 * Turns a reviewed sample into HTML fragments and captions for its page: the verdict with its
 * warnings, notes and checks, the DNA model's column in the statistics table, the model's facts
 * and the figure captions. Everything is built as strings from the SampleReview passed in, and
 * nothing is kept between calls. The verdict splits warnings from notes first, since only warnings
 * decide its heading. Where the model was not fitted, the fragments about it give a dash or the
 * reason instead of numbers.
 */
#include "report/review_html.h"

#include <algorithm>
#include <cmath>

#include "phase_family.h"
#include "report/cycle_checks.h"
#include "report/markup_text.h"
#include "report/population_style.h"
#include "report/report_number.h"

namespace {

// The class names and the #statistics id tie these rules to the markup: verdict, doubts, checks,
// notes and model are written by the functions below, so a rename has to be made in both places.
constexpr std::string_view style_sheet = R"css(
.verdict h3 { font-size: 13px; margin: 10px 0 2px; color: #333; }
.verdict .doubts { display: block; color: #8a4500; font-size: 12.5px; }
.verdict ul.checks { margin: 2px 0 4px; padding-left: 20px; font-size: 13px; color: #333; }
.verdict ul.checks li { margin: 1px 0; }
.verdict .notes li { margin: 4px 0; }
#statistics td.model { border-left: 1px solid #ddd; }
)css";

// The family's name as the sample has it: G2M where no mitosis marker split it.
std::string family_label(PhaseFamily family, const SampleStatistics& stats) {
    if (family == PhaseFamily::g2 && stats.parameter_names.size() < 3) return "G2M";
    return std::string(family_name(family));
}

// Writes one list item for a warning or a note. The code and the phase labels also go into data
// attributes, with the labels separated by spaces, so they can be read without parsing the
// sentence.
std::string warning_item(const ReportWarning& w, const SampleStatistics& stats) {
    std::string phases;
    for (PhaseFamily family : w.phases) {
        if (!phases.empty()) phases += ' ';
        phases += family_label(family, stats);
    }
    std::string html = "<li data-code=\"";
    // `code` is a string_view, which operator+ does not join to a std::string before C++26, so it
    // is appended in a statement of its own.
    html += w.code;
    html += "\" data-phases=\"" + phases + "\"><strong>" + markup_text(w.text, 2000) +
            "</strong> <span class=\"code\">[";
    html += w.code;
    html +=
        "]</span><span class=\"check\">What to check: " + markup_text(w.check, 2000) + "</span>";
    // A note is about the measurement, not a doubt about the fractions.
    if (!w.phases.empty() && !w.note) {
        std::vector<PhaseFamily> shown = w.phases;
        std::string list;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            // Puts " and " before the last name and a comma before the others in between: three
            // names read "G1, S and G2", two read "G1 and S", and one gets no separator.
            if (k > 0) list += k + 1 == shown.size() ? " and " : ", ";
            list += family_label(shown[k], stats);
        }
        html += "<span class=\"doubts\">Doubtful: the " + list +
                (shown.size() == 1 ? " fraction" : " fractions") + ".</span>";
    }
    return html + "</li>";
}

// Serves passed checks and checks not made, whose `detail` is filled. A warned outcome has an
// empty detail and is not listed this way.
std::string check_item(const CheckOutcome& outcome) {
    return "<li><b>" + markup_text(outcome.name) + "</b>: " + markup_text(outcome.detail, 1000) +
           "</li>";
}

std::string percent_cell(double x, std::size_t rows) {
    std::string cell = "<td class=\"n model\"";
    // The attribute is written only for a cell that covers several rows; a single row needs none.
    if (rows > 1) cell += " rowspan=\"" + std::to_string(rows) + "\"";
    return cell + ">" + format_percent(x) + "</td>";
}

// The group of rows that one of the model's fractions stands beside: 0 G1,
// 1 S, 2 G2M, 3 G1/2 (G1 and G2M together); none for the other rows.
std::optional<int> model_group(std::size_t kind) {
    // The numbers 0 to 3 index the `values` array in model_column_cells(), so both must keep the
    // same order.
    if (kind == population_kind(Phase::g1)) return 0;
    if (kind == population_kind(Phase::g1_2)) return 3;
    for (Phase phase : family_phases(PhaseFamily::s)) {
        if (kind == population_kind(phase)) return 1;
    }
    // G2 and M share a group because the model gives a single fraction for both, g2m_percent.
    for (PhaseFamily family : {PhaseFamily::g2, PhaseFamily::m}) {
        for (Phase phase : family_phases(family)) {
            if (kind == population_kind(phase)) return 2;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view review_style_sheet() { return style_sheet; }

// Joins names as warning_item() does, but takes no sample, so G2 keeps its family name here even
// where a sample has no mitosis marker. An empty list gives an empty text.
std::string families_text(const std::vector<PhaseFamily>& families) {
    std::string text;
    for (std::size_t k = 0; k < families.size(); ++k) {
        if (k > 0) text += k + 1 == families.size() ? " and " : ", ";
        text += family_name(families[k]);
    }
    return text;
}

std::string verdict_html(const SampleReview& review) {
    std::vector<const ReportWarning*> warnings;
    std::vector<const ReportWarning*> notes;
    // Stores pointers into review.warnings instead of copies; they stay valid because `review`
    // outlives this call. Both lists keep the original order.
    for (const ReportWarning& w : review.warnings) (w.note ? notes : warnings).push_back(&w);
    std::string html;
    const std::string notes_text = notes.empty() ? std::string()
                                                 : " \xC2\xB7 " + std::to_string(notes.size()) +
                                                       (notes.size() == 1 ? " note" : " notes");
    // Notes do not turn the verdict: a sample with two notes and no warning gets the "ok" section,
    // headed "No warnings · 2 notes".
    if (warnings.empty()) {
        html += "<section class=\"verdict ok\" id=\"warnings\"><h2>No warnings" + notes_text +
                "</h2><p>None of the checks below found a doubt about the fractions. Still look "
                "at the figures.</p>";
    } else {
        html += "<section class=\"verdict warn\" id=\"warnings\"><h2>" +
                std::to_string(warnings.size()) +
                (warnings.size() == 1 ? " warning" : " warnings") +
                ": check before relying on these results" + notes_text + "</h2><ol>";
        for (const ReportWarning* w : warnings) html += warning_item(*w, review.stats);
        html += "</ol>";
    }
    if (!notes.empty()) {
        html += "<div class=\"notes\"><h3>On the measurement</h3><ul>";
        for (const ReportWarning* w : notes) html += warning_item(*w, review.stats);
        html += "</ul></div>";
    }
    std::string passed;
    std::string not_made;
    // Warned outcomes go into neither list, because their doubts are shown above from
    // review.warnings. That list therefore has to agree with review.checks, or a doubt would be
    // missing from the page.
    for (const CheckOutcome& outcome : review.checks) {
        if (outcome.result == CheckResult::passed) passed += check_item(outcome);
        if (outcome.result == CheckResult::not_made) not_made += check_item(outcome);
    }
    if (!passed.empty()) {
        html +=
            "<h3>Checks passed</h3><ul class=\"checks\" id=\"checks-passed\">" + passed + "</ul>";
    }
    if (!not_made.empty()) {
        html += "<h3>Checks not made</h3><ul class=\"checks\" id=\"checks-not-made\">" + not_made +
                "</ul>";
    }
    return html + "</section>";
}

std::string model_column_heading() { return "<th class=\"n\">DNA model</th>"; }

// Returns one string per row of the statistics table, in row order. Adjacent rows of one group
// share a cell with a rowspan: if G2 and M follow each other, G2's cell spans 2 rows and M's
// string stays empty. An empty string means that the caller must write no cell for that row, since
// an extra one would shift the row's columns.
std::vector<std::string> model_column_cells(const SampleReview& review) {
    const std::vector<PopulationStatistics>& rows = review.stats.populations;
    const DnaModel& model = review.model;
    const bool fitted = model.status == DnaModelStatus::fitted;
    std::vector<std::string> cells(rows.size());
    std::size_t k = 0;
    while (k < rows.size()) {
        const std::optional<int> group = model_group(rows[k].kind);
        if (!group) {
            // A row outside the model, such as the outliers, still gets a real but blank cell,
            // unlike a row covered by a rowspan.
            cells[k++] = "<td class=\"model\"></td>";
            continue;
        }
        // Counts the run of neighbouring rows in the same group. Rows of a group that are not
        // adjacent form separate runs, and each run shows the fraction again. The bounds test
        // comes first so that the row past the end is not read.
        std::size_t span = 1;
        while (k + span < rows.size() && model_group(rows[k + span].kind) == group) ++span;
        // Without a fit the layout stays the same and an en dash stands in the place of the
        // number.
        if (!fitted) {
            cells[k] = "<td class=\"n model\"" +
                       (span > 1 ? " rowspan=\"" + std::to_string(span) + "\"" : std::string()) +
                       ">\xE2\x80\x93</td>";
        } else {
            // In the order of model_group(). A G1/2 row holds G1 and G2M together, so it gets
            // their sum: 50% and 15% would give 65%.
            const double values[] = {model.g1_percent, model.s_percent, model.g2m_percent,
                                     model.g1_percent + model.g2m_percent};
            cells[k] = percent_cell(values[*group], span);
        }
        // Skips the rows that the cell covers, which leaves their strings empty.
        k += span;
    }
    return cells;
}

// Returns dt and dd pairs without the list element around them, which the caller has to supply.
// The first dd is opened before the status is tested, so both paths have to close it.
std::string model_facts_html(const SampleReview& review) {
    const DnaModel& model = review.model;
    std::string html = "<dt>DNA model</dt><dd>";
    if (model.status != DnaModelStatus::fitted) {
        return html + "not fitted: " + markup_text(model.reason, 400) + "</dd>";
    }
    // The subtraction is unsigned, so events_piled_up must not exceed events; otherwise the count
    // would wrap to a huge number.
    html += "G1 " + format_percent(model.g1_percent) + ", S " + format_percent(model.s_percent) +
            ", G2M " + format_percent(model.g2m_percent) + " of the cycling cells, fitted to the " +
            "DNA histogram of " + format_count(model.events - model.events_piled_up) + " events";
    if (model.events_piled_up > 0) {
        html += " (" + format_count(model.events_piled_up) +
                " more left out as a pile-up at an end of the scale)";
    }
    if (model.debris_used) html += "; debris " + format_percent(model.debris_percent);
    // At least 1, so that the square root below does not divide by zero when every event was piled
    // up.
    const std::size_t fitted = std::max<std::size_t>(1, model.events - model.events_piled_up);
    html += ". At this many events its S fraction scatters by about \xC2\xB1" +
            format_fixed(model_s_spread / std::sqrt(static_cast<double>(fitted)), 1) +
            " points (its SD over generated samples)";
    html += "</dd><dt>Model peaks</dt><dd>G1 at " + format_value(model.g1_mean) + " (CV " +
            format_percent(model.g1_cv) + "), G2 at " + format_value(model.g2_mean) + " (CV " +
            format_percent(model.g2_cv) + "), G2/G1 " + format_fixed(model.g2_g1_ratio, 2) +
            "</dd><dt>Model fit</dt><dd>reduced chi-square " +
            format_fixed(model.reduced_chi_square, 2) + " over " +
            format_count(model.degrees_of_freedom) +
            " degrees of freedom (about 1 when the model describes the histogram)" +
            (model.converged ? std::string() : "; the fit did not settle") + "</dd>";
    return html;
}

// The reason has already passed through markup_text(), so the caption is markup and escaping it
// again would show the entities.
std::string histogram_overlay_caption(const SampleReview& review) {
    std::string caption;
    if (review.model.status == DnaModelStatus::fitted) {
        caption =
            "Black line: the DNA model fitted to this histogram (dashed: its G1, S and G2M "
            "parts); triangles: its G1 and G2 peaks";
    } else {
        caption = "Triangles: the DNA medians of G1 and G2 (no DNA model: " +
                  markup_text(review.model.reason, 300) + ")";
    }
    // Independent of the model: the dotted line is explained after either beginning, whenever the
    // profile has a midpoint.
    if (review.profile.dna_midpoint) {
        caption +=
            "; dotted line: the mean DNA of all clustered events, which sends S-negative "
            "clusters to G1 (left) or G2 (right)";
    }
    return caption;
}

// `y_role` is used only when `y_line` is set; without a line in that direction the caption speaks
// of DNA alone.
std::string reference_lines_caption(std::string_view y_role, bool y_line) {
    std::string caption = "Dotted lines: the means of all clustered events";
    if (y_line) {
        caption += " in DNA and in the " + std::string(y_role) +
                   ", which phase naming compares each cluster's mean with";
    } else {
        caption += " in DNA, which phase naming compares each cluster's mean with";
    }
    return caption;
}
