// check_score: scores the classifier's reported phase fractions and its
// warnings on generated samples with known phases (bench/run-check-bench).
//
//   check_score LIST SCORES RESULTS
//
// LIST is a tab-separated file with a header and one sample per line: name,
// group, events, dna_cv, mitosis (yes/no), s_range, truth (the phase each
// event was drawn from, one per line: G1, S, G2, M) and summary (the
// summary.tsv of the batch that classified the sample). From the summary
// row it takes the clusters' fractions (G1; S, S-early and S-late; G2 and
// G2M; M; percent of the classified events), the DNA model's G1, S and G2M
// and the warnings and doubtful phases. Without a mitosis marker the
// clusters' G2M is scored against G2 and M together; the model's G2M always
// is.
//
// A reported fraction more than 5 points from the truth must come with a
// warning that names its phase (doubtful_phases; a model's G2M is named by
// G2 or M); a sample whose fractions all lie within 2 points must carry no
// warning. Both are scored twice: over the clusters' fractions alone, and
// over the clusters' and the model's. SCORES gets one line per sample;
// RESULTS a Markdown summary by group against the goals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "check_score: %s\n", problem.c_str());
    std::exit(2);
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, by)) parts.push_back(part);
    return parts;
}

// A summary.tsv: rows by sample name, each as column -> cell.
using Row = std::map<std::string, std::string>;

std::map<std::string, Row> read_summary(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = fields_of(line);
    std::map<std::string, Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields_of(line);
        if (f.size() != header.size())
            fail(path + ": a row of " + std::to_string(f.size()) + " fields");
        Row row;
        for (std::size_t k = 0; k < f.size(); ++k) row[header[k]] = f[k];
        rows[row["sample"]] = row;
    }
    return rows;
}

double number(const Row& row, const std::string& column) {
    const auto it = row.find(column);
    if (it == row.end() || it->second.empty()) return 0.0;
    return std::stod(it->second);
}

bool has(const Row& row, const std::string& column) {
    const auto it = row.find(column);
    return it != row.end() && !it->second.empty();
}

struct Fractions {
    double g1 = 0, s = 0, g2 = 0, m = 0;  // G2: G2 alone, or G2 and M where not split
};

Fractions truth_of(const std::string& path, bool mitosis) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    double g1 = 0, s = 0, g2 = 0, m = 0, n = 0;
    std::string phase;
    while (std::getline(in, phase)) {
        ++n;
        if (phase == "G1") ++g1;
        else if (phase == "S") ++s;
        else if (phase == "G2") ++g2;
        else if (phase == "M") ++m;
        else fail(path + ": unknown phase " + phase);
    }
    if (n == 0) fail(path + ": no events");
    Fractions t{100 * g1 / n, 100 * s / n, 100 * g2 / n, 100 * m / n};
    if (!mitosis) {
        t.g2 += t.m;
        t.m = 0;
    }
    return t;
}

struct Tally {
    std::size_t samples = 0;
    std::size_t off_clusters = 0, named_clusters = 0;    // a cluster fraction > 5 off; all named
    std::size_t off_all = 0, named_all = 0;              // any fraction > 5 off; all named
    std::size_t within_clusters = 0, calm_clusters = 0;  // clusters within 2; no warning
    std::size_t within_all = 0, calm_all = 0;
    std::size_t warned = 0;
};

std::string share(std::size_t part, std::size_t whole) {
    if (whole == 0) return "\xE2\x80\x93";
    char text[64];
    std::snprintf(text, sizeof text, "%zu/%zu (%.0f%%)", part, whole,
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: check_score LIST SCORES RESULTS");
    std::ifstream list(argv[1]);
    if (!list) fail(std::string("cannot read ") + argv[1]);
    std::ofstream scores(argv[2], std::ios::trunc);
    std::ofstream results(argv[3], std::ios::trunc);
    if (!scores || !results) fail("cannot write the results");

    std::string line;
    std::getline(list, line);
    const std::vector<std::string> expected = {"name",    "group",   "events", "dna_cv",
                                               "mitosis", "s_range", "truth",  "summary"};
    if (fields_of(line) != expected) fail("the list's header is not " + line);
    std::map<std::string, std::map<std::string, Row>> summaries;
    std::vector<std::string> group_order;
    std::map<std::string, Tally> tallies;
    scores << "name\tgroup\tevents\tdna_cv\tmitosis\ts_range\ttruth_g1\ttruth_s\ttruth_g2\ttruth_m"
              "\tclusters_g1\tclusters_s\tclusters_g2\tclusters_m\tmodel_g1\tmodel_s\tmodel_g2m"
              "\tlargest_cluster_error\tlargest_model_error\twarnings\tdoubtful_phases"
              "\tmore_than_5_off\tnot_named\n";
    while (std::getline(list, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> f = fields_of(line);
        if (f.size() != expected.size()) fail("a line without 8 fields: " + line);
        const std::string& name = f[0];
        const std::string& group = f[1];
        const bool mitosis = f[4] == "yes";
        if (!summaries.count(f[7])) summaries[f[7]] = read_summary(f[7]);
        const auto found = summaries[f[7]].find(name);
        if (found == summaries[f[7]].end()) fail(f[7] + ": no row for " + name);
        const Row& row = found->second;
        if (row.at("status") != "ok") fail(name + " failed: " + row.at("error"));
        const Fractions truth = truth_of(f[6], mitosis);

        Fractions clusters;
        clusters.g1 = number(row, "G1_percent");
        clusters.s = number(row, "S_percent") + number(row, "S-early_percent") +
                     number(row, "S-late_percent");
        clusters.g2 = number(row, "G2_percent") + number(row, "G2M_percent");
        clusters.m = number(row, "M_percent");
        const bool model = has(row, "model_g1_percent");
        const double model_g1 = number(row, "model_g1_percent");
        const double model_s = number(row, "model_s_percent");
        const double model_g2m = number(row, "model_g2m_percent");
        const std::vector<std::string> doubtful = split(row.at("doubtful_phases"), ',');
        auto named = [&](const std::string& phase) {
            return std::find(doubtful.begin(), doubtful.end(), phase) != doubtful.end();
        };
        const bool warned = !row.at("warnings").empty();

        // Each reported fraction: its error and the phases a warning may name for it.
        struct Reported {
            const char* what;
            double error;
            std::vector<std::string> names;
            bool model;
        };
        std::vector<Reported> reported = {
            {"G1", clusters.g1 - truth.g1, {"G1"}, false},
            {"S", clusters.s - truth.s, {"S"}, false},
            {mitosis ? "G2" : "G2M", clusters.g2 - truth.g2, {"G2"}, false},
        };
        if (mitosis) reported.push_back({"M", clusters.m - truth.m, {"M"}, false});
        if (model) {
            reported.push_back({"model G1", model_g1 - truth.g1, {"G1"}, true});
            reported.push_back({"model S", model_s - truth.s, {"S"}, true});
            reported.push_back({"model G2M", model_g2m - (truth.g2 + truth.m), {"G2", "M"}, true});
        }
        double largest_cluster = 0, largest_model = 0;
        std::string off, missed;
        bool off_clusters = false, off_all = false, missed_clusters = false, missed_all = false;
        bool within_clusters = true, within_all = true;
        for (const Reported& r : reported) {
            const double e = std::fabs(r.error);
            (r.model ? largest_model : largest_cluster) =
                std::max(r.model ? largest_model : largest_cluster, e);
            if (e > 2.0) {
                within_all = false;
                if (!r.model) within_clusters = false;
            }
            if (e <= 5.0) continue;
            const bool is_named = std::any_of(r.names.begin(), r.names.end(), named);
            if (!off.empty()) off += ',';
            off += r.what;
            off_all = true;
            if (!r.model) off_clusters = true;
            if (!is_named) {
                if (!missed.empty()) missed += ',';
                missed += r.what;
                missed_all = true;
                if (!r.model) missed_clusters = true;
            }
        }
        // Without a model, no model fraction is reported: the sample is scored on the clusters'.
        if (!model) within_all = within_clusters;

        // The clean samples also by size.
        std::vector<std::string> keys = {group};
        if (group.rfind("clean", 0) == 0) keys.push_back("clean, " + f[2] + " events");
        for (const std::string& key : keys) {
            if (!tallies.count(key)) group_order.push_back(key);
            Tally& t = tallies[key];
            ++t.samples;
            t.warned += warned ? 1 : 0;
            if (off_clusters) {
                ++t.off_clusters;
                t.named_clusters += missed_clusters ? 0 : 1;
            }
            if (off_all) {
                ++t.off_all;
                t.named_all += missed_all ? 0 : 1;
            }
            if (within_clusters) {
                ++t.within_clusters;
                t.calm_clusters += warned ? 0 : 1;
            }
            if (within_all) {
                ++t.within_all;
                t.calm_all += warned ? 0 : 1;
            }
        }

        char numbers[512];
        std::snprintf(numbers, sizeof numbers,
                      "%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%s\t%s\t%s\t%.3f\t%.3f",
                      truth.g1, truth.s, truth.g2, truth.m, clusters.g1, clusters.s, clusters.g2,
                      clusters.m, model ? std::to_string(model_g1).c_str() : "",
                      model ? std::to_string(model_s).c_str() : "",
                      model ? std::to_string(model_g2m).c_str() : "", largest_cluster,
                      largest_model);
        scores << name << '\t' << group << '\t' << f[2] << '\t' << f[3] << '\t' << f[4] << '\t'
               << f[5] << '\t' << numbers << '\t' << row.at("warnings") << '\t'
               << row.at("doubtful_phases") << '\t' << off << '\t' << missed << '\n';
    }

    Tally total;
    results << "| Samples | n | any warning | a cluster fraction > 5 off: named | any reported "
               "fraction > 5 off: named | clusters within 2: no warning | all reported within 2: "
               "no warning |\n|---|---:|---:|---:|---:|---:|---:|\n";
    // The groups, then the clean samples by size (not counted again in the total).
    std::stable_partition(group_order.begin(), group_order.end(), [](const std::string& key) {
        return key.find(" events") == std::string::npos;
    });
    for (const std::string& group : group_order) {
        const Tally& t = tallies[group];
        if (group.find(" events") != std::string::npos) continue;
        results << "| " << group << " | " << t.samples << " | " << share(t.warned, t.samples)
                << " | " << share(t.named_clusters, t.off_clusters) << " | "
                << share(t.named_all, t.off_all) << " | "
                << share(t.calm_clusters, t.within_clusters) << " | "
                << share(t.calm_all, t.within_all) << " |\n";
        total.samples += t.samples;
        total.warned += t.warned;
        total.off_clusters += t.off_clusters;
        total.named_clusters += t.named_clusters;
        total.off_all += t.off_all;
        total.named_all += t.named_all;
        total.within_clusters += t.within_clusters;
        total.calm_clusters += t.calm_clusters;
        total.within_all += t.within_all;
        total.calm_all += t.calm_all;
    }
    for (const std::string& group : group_order) {
        if (group.find(" events") == std::string::npos) continue;
        const Tally& t = tallies[group];
        results << "| " << group << " | " << t.samples << " | " << share(t.warned, t.samples)
                << " | " << share(t.named_clusters, t.off_clusters) << " | "
                << share(t.named_all, t.off_all) << " | "
                << share(t.calm_clusters, t.within_clusters) << " | "
                << share(t.calm_all, t.within_all) << " |\n";
    }
    results << "| **all** | " << total.samples << " | " << share(total.warned, total.samples)
            << " | " << share(total.named_clusters, total.off_clusters) << " | "
            << share(total.named_all, total.off_all) << " | "
            << share(total.calm_clusters, total.within_clusters) << " | "
            << share(total.calm_all, total.within_all) << " |\n";
    scores.flush();
    results.flush();
    if (!scores || !results) fail("writing the results failed");
    std::fprintf(stderr, "check_score: %zu samples scored\n", total.samples);
    return 0;
}
