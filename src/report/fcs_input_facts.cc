#include "report/fcs_input_facts.h"

#include "report/markup_text.h"

namespace {

void append_fact(std::string& html, const std::string& term, const std::string& value) {
    html += "<dt>" + term + "</dt><dd>" + value + "</dd>";
}

std::string parameters(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " parameter" : " parameters");
}

}  // namespace

std::string compensation_text(const FcsFileFacts& facts) {
    const std::string keyword = markup_text(facts.spillover_keyword, 40);
    if (facts.compensation_off) {
        return facts.spillover_keyword.empty() ? std::string("not applied (--no-compensation)")
                                               : "not applied (--no-compensation); the file's " +
                                                     keyword + " matrix left unused";
    }
    if (facts.spillover_keyword.empty()) return "none: the file carries no spillover matrix";
    if (facts.spillover_parameters == 0) {
        return "none: the file's " + keyword + " matrix lists no parameter";
    }
    if (facts.compensated_selected == 0) {
        return "not needed: the file's " + keyword + " matrix (" +
               parameters(facts.spillover_parameters) + ") lists none of the selected parameters";
    }
    return "applied with the file's " + keyword + " matrix (" +
           parameters(facts.spillover_parameters) + "), to " +
           std::to_string(facts.compensated_selected) + " of the selected parameters";
}

std::string fcs_input_facts_html(const FcsFileFacts& facts, const std::vector<std::string>& notes) {
    std::string html;
    append_fact(html, "FCS version", markup_text(facts.version, 20));
    if (!facts.cytometer.empty()) {
        append_fact(html, "Cytometer ($CYT)", markup_text(facts.cytometer, 120));
    }
    if (!facts.date.empty() || !facts.begin_time.empty()) {
        std::string term = "Acquired (";
        std::string value;
        if (!facts.date.empty()) {
            term += "$DATE";
            value = markup_text(facts.date, 60);
        }
        if (!facts.begin_time.empty()) {
            term += facts.date.empty() ? "$BTIM" : ", $BTIM";
            if (!value.empty()) value.push_back(' ');
            value.append(markup_text(facts.begin_time, 60));
        }
        append_fact(html, term + ")", value);
    }
    if (!facts.source.empty()) append_fact(html, "Source ($SRC)", markup_text(facts.source, 120));
    if (!facts.tube.empty()) {
        append_fact(html, "Tube or well (" + markup_text(facts.tube_keyword, 40) + ")",
                    markup_text(facts.tube, 120));
    }
    append_fact(html, "Compensation", compensation_text(facts));
    if (!notes.empty()) {
        // A row of its own across the list's columns.
        html +=
            "<dt style=\"grid-column: 1\">Read through</dt><dd style=\"grid-column: 2 / -1\">"
            "<ul style=\"margin: 0; padding-left: 18px\">";
        for (const std::string& note : notes) html += "<li>" + markup_text(note, 1000) + "</li>";
        html += "</ul></dd>";
    }
    return html;
}
