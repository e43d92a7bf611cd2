#include "batch/summary_table.h"

#include <array>
#include <utility>

#include "base/utf8.h"
#include "base/version.h"
#include "phase_family.h"
#include "report/population_style.h"
#include "report/report_number.h"

namespace {

constexpr std::size_t outliers_kind = population_kind(Phase::outliers);

std::string percent_text(std::optional<double> x) { return x ? format_fixed(*x, 3) : ""; }

double percent(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// The DNA CV of the G1 population, when there is one with a CV.
std::optional<double> g1_dna_cv(const SampleStatistics& stats) {
    const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
    return g1 != nullptr ? g1->dna_cv : std::nullopt;
}

// The name patterns as --selectedParams takes them: "[DAPI-A, EdU-A, pH3-A]".
std::string selection_text(const SharedOptions& options) {
    if (!options.selected_features) return "";
    std::string text = "[";
    for (const std::string& pattern : *options.selected_features) {
        if (text.size() > 1) text += ", ";
        text += pattern;
    }
    return text + "]";
}

// The texts separated by commas.
std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& t : texts) {
        if (!text.empty()) text += ',';
        text += t;
    }
    return text;
}

void add_row(std::string& tsv, const std::vector<std::string>& fields) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) tsv += '\t';
        tsv += fields[k];
    }
    tsv += '\n';
}

// The columns that say which of the analysis options the batch was given,
// after the fixed ones; none without them, so that such a table stays as it
// always was.
std::vector<std::string> option_header(const SharedOptions& options) {
    std::vector<std::string> header;
    if (options.min_cluster_size) header.emplace_back("min_cluster_size_option");
    if (options.transforms[Role::s_marker].kind == TransformKind::arcsinh) {
        header.emplace_back("asinh_cofactor");
    }
    if (options.doublets) {
        for (const char* name :
             {"doublets_pattern", "doublet_column", "doublets", "doublets_percent"}) {
            header.emplace_back(name);
        }
    }
    return header;
}

void add_option_fields(std::vector<std::string>& row, const SharedOptions& options,
                       const SampleStatistics& stats) {
    if (options.min_cluster_size) row.push_back(std::to_string(*options.min_cluster_size));
    const Transform s_transform = options.transforms[Role::s_marker];
    if (s_transform.kind == TransformKind::arcsinh)
        row.push_back(cofactor_text(s_transform.cofactor));
    if (options.doublets) {
        row.push_back(tsv_cell(*options.doublets));
        row.push_back(tsv_cell(stats.doublet_column.value_or("")));
        row.push_back(std::to_string(stats.doublets));
        row.push_back(percent_text(
            stats.events > 0 ? std::optional<double>(percent(stats.doublets, stats.events))
                             : std::nullopt));
    }
}

}  // namespace

std::vector<std::size_t> kinds_found(const std::vector<SampleOutcome>& outcomes) {
    std::array<bool, population_kinds> found{};
    for (const SampleOutcome& outcome : outcomes) {
        if (!outcome.stats) continue;
        for (const PopulationStatistics& p : outcome.stats->populations) found[p.kind] = true;
    }
    std::vector<std::size_t> kinds;
    for (std::size_t kind : population_order()) {
        if (found[kind]) kinds.push_back(kind);
    }
    return kinds;
}

std::size_t kind_events(const SampleStatistics& stats, std::size_t kind) {
    std::size_t events = 0;
    for (const PopulationStatistics& p : stats.populations) {
        if (p.kind == kind) events += p.events;
    }
    return events;
}

std::optional<double> kind_percent(const SampleStatistics& stats, std::size_t kind) {
    if (stats.classified == 0) return std::nullopt;
    return percent(kind_events(stats, kind), stats.classified);
}

std::string tsv_cell(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = bytes + text.size();
    std::string cell;
    cell.reserve(text.size());
    while (bytes < end) {
        const unsigned char byte = *bytes;
        if (byte >= 0x80) {
            const int n = utf8_sequence_length(bytes, end);
            if (n > 0) {
                cell.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
                bytes += n;
                continue;
            }
        }
        ++bytes;
        switch (byte) {
            case '\\': cell += "\\\\"; continue;
            case '\n': cell += "\\n"; continue;
            case '\r': cell += "\\r"; continue;
            case '\t': cell += "\\t"; continue;
            case '\0': cell += "\\0"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F || byte >= 0x80) {
            cell += "\\x";
            cell += hex_digits[byte >> 4];
            cell += hex_digits[byte & 0xF];
        } else {
            cell += static_cast<char>(byte);
        }
    }
    return cell;
}

std::string summary_tsv(const std::vector<SampleInput>& samples,
                        const std::vector<SampleOutcome>& outcomes, const SharedOptions& options) {
    const std::vector<std::size_t> kinds = kinds_found(outcomes);
    std::vector<std::string> header = {
        "sample",           "file",    "status", "error", "events", "clusterable_events",
        "min_cluster_size", "clusters"};
    for (std::string& name : option_header(options)) header.push_back(std::move(name));
    for (std::size_t kind : kinds) {
        const std::string name(population_label(kind));
        header.push_back(name + "_events");
        if (kind != outliers_kind) header.push_back(name + "_percent");
    }
    for (const char* name :
         {"g1_dna_cv", "g2_g1_ratio", "s_fraction", "g2m_fraction", "outliers_percent",
          "model_g1_percent", "model_s_percent", "model_g2m_percent", "warnings", "doubtful_phases",
          "notes", "version", "selected_params", "run_id", "seconds"}) {
        header.push_back(name);
    }
    // What every row was made with, so that a row read apart from its
    // batch (joined with other plates', filtered, sorted) still says it.
    const std::vector<std::string> provenance = {std::string(program_version()),
                                                 tsv_cell(selection_text(options)),
                                                 tsv_cell(options.run_id.value_or(""))};

    std::string tsv;
    add_row(tsv, header);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const SampleOutcome& outcome = outcomes[k];
        std::vector<std::string> row = {tsv_cell(samples[k].name), tsv_cell(samples[k].path),
                                        outcome.ok ? "ok" : "failed", tsv_cell(outcome.failure)};
        if (outcome.ok && outcome.stats) {
            const SampleStatistics& stats = *outcome.stats;
            for (std::size_t n :
                 {stats.events, stats.clusterable, stats.min_cluster_size, stats.clusters}) {
                row.push_back(std::to_string(n));
            }
            add_option_fields(row, options, stats);
            for (std::size_t kind : kinds) {
                row.push_back(std::to_string(kind_events(stats, kind)));
                if (kind != outliers_kind) row.push_back(percent_text(kind_percent(stats, kind)));
            }
            row.push_back(percent_text(g1_dna_cv(stats)));
            row.push_back(stats.g2_g1_ratio ? format_fixed(*stats.g2_g1_ratio, 4) : "");
            row.push_back(percent_text(stats.s_fraction));
            row.push_back(percent_text(stats.g2m_fraction));
            row.push_back(percent_text(
                stats.events > 0 ? std::optional<double>(percent(stats.outliers, stats.events))
                                 : std::nullopt));
            row.push_back(outcome.model ? format_fixed(outcome.model->g1, 3) : "");
            row.push_back(outcome.model ? format_fixed(outcome.model->s, 3) : "");
            row.push_back(outcome.model ? format_fixed(outcome.model->g2m, 3) : "");
            row.push_back(joined(outcome.warnings));
            std::vector<std::string> doubtful;
            for (PhaseFamily family : outcome.doubtful) doubtful.emplace_back(family_name(family));
            row.push_back(joined(doubtful));
            row.push_back(joined(outcome.notes));
        } else {
            row.resize(header.size() - 1 - provenance.size());
        }
        row.insert(row.end(), provenance.begin(), provenance.end());
        row.push_back(format_fixed(outcome.seconds, 3));
        add_row(tsv, row);
    }
    return tsv;
}
