// dna_model_score: fits the DNA model to each generated sample of a
// manifest and scores its G1, S and G2M fractions against the phases the
// sample's events were drawn from.
//
//   dna_model_score [--repeat R] MANIFEST RESULTS
//
// MANIFEST is the tab-separated list bench/run-dna-bench writes: a header,
// then one sample per line with the columns name, events, dna_cv, mix,
// mitosis, s_range, csv and truth (paths relative to the manifest's folder).
// Each sample's DNA values are its DAPI-A column, read by the classifier's
// own reader; its truth file holds one drawn phase per event (G1, S, G2, M;
// the G2M truth is G2 and M together). RESULTS gets a header and one
// tab-separated line per sample: the manifest's columns but the paths, the
// model's status, the truth's and the model's fractions (percent), their
// differences, the largest difference, the model's G1 CV, G2/G1 ratio,
// reduced chi-square, whether it used debris and converged, and the seconds
// of the fit alone (the best of R fits, default 3; reading not included).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "column.h"
#include "data/csv/csv_reader.h"
#include "dna_model/dna_model.h"

namespace {

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "dna_model_score: %s\n", problem.c_str());
    std::exit(2);
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    return fields;
}

std::vector<double> dna_values(const std::string& csv) {
    const EventData data = read_events_file(csv, {"^DAPI-A$"}, ReadLayout{});
    const Column& column = data.table.params.at(0);
    std::vector<double> values;
    if (column.type == ColumnType::integer) {
        for (std::int64_t v : column.integers) values.push_back(static_cast<double>(v));
    } else {
        values = column.doubles;
    }
    return values;
}

struct Truth {
    double g1 = 0.0, s = 0.0, g2m = 0.0;  // percent
};

Truth truth_of(const std::string& path, std::size_t events) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::size_t g1 = 0, s = 0, g2m = 0, n = 0;
    std::string phase;
    while (std::getline(in, phase)) {
        ++n;
        if (phase == "G1") ++g1;
        else if (phase == "S") ++s;
        else if (phase == "G2" || phase == "M") ++g2m;
        else fail(path + ": unknown phase " + phase);
    }
    if (n != events)
        fail(path + ": " + std::to_string(n) + " phases for " + std::to_string(events) + " events");
    const double total = static_cast<double>(n);
    return {100.0 * static_cast<double>(g1) / total, 100.0 * static_cast<double>(s) / total,
            100.0 * static_cast<double>(g2m) / total};
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--repeat") {
        repeat = std::max(1, std::atoi(argv[i + 1]));
        i += 2;
    }
    if (argc - i != 2) fail("usage: dna_model_score [--repeat R] MANIFEST RESULTS");
    const std::string manifest_path = argv[i];
    const std::string folder = manifest_path.substr(0, manifest_path.find_last_of('/') + 1);
    std::ifstream manifest(manifest_path);
    if (!manifest) fail("cannot read " + manifest_path);
    std::ofstream results(argv[i + 1], std::ios::trunc);
    if (!results) fail(std::string("cannot write ") + argv[i + 1]);

    std::string line;
    std::getline(manifest, line);
    const std::vector<std::string> header = fields_of(line);
    const std::vector<std::string> expected = {"name",    "events",  "dna_cv", "mix",
                                               "mitosis", "s_range", "csv",    "truth"};
    if (header != expected)
        fail(manifest_path +
             ": the header is not name, events, dna_cv, mix, mitosis, s_range, csv, truth");
    results
        << "name\tevents\tdna_cv\tmix\tmitosis\ts_range\tstatus\ttruth_g1\ttruth_s\ttruth_g2m\tmodel_g1\tmodel_s"
           "\tmodel_g2m\terror_g1\terror_s\terror_g2m\tlargest_error\tg1_cv\tg2_g1_ratio\treduced_chi_square"
           "\tdebris\tconverged\tfit_seconds\n";
    std::size_t samples = 0;
    try {
        while (std::getline(manifest, line)) {
            if (line.empty()) continue;
            const std::vector<std::string> f = fields_of(line);
            if (f.size() != expected.size())
                fail(manifest_path + ": a line without 8 fields: " + line);
            const std::size_t events = std::stoul(f[1]);
            const std::vector<double> dna = dna_values(folder + f[6]);
            if (dna.size() != events) fail(f[6] + ": not " + f[1] + " events");
            const Truth truth = truth_of(folder + f[7], events);

            DnaModel model;
            double best = 1e300;
            for (int r = 0; r < repeat; ++r) {
                const auto start = std::chrono::steady_clock::now();
                model = fit_dna_model(dna);
                best = std::min(
                    best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                              .count());
            }
            const bool fitted = model.status == DnaModelStatus::fitted;
            const double e1 = model.g1_percent - truth.g1;
            const double es = model.s_percent - truth.s;
            const double e2 = model.g2m_percent - truth.g2m;
            const double largest =
                fitted ? std::max({std::fabs(e1), std::fabs(es), std::fabs(e2)}) : 100.0;
            char numbers[512];
            std::snprintf(
                numbers, sizeof numbers,
                "%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.4f\t%.4f\t%s\t%s\t%.6f",
                truth.g1, truth.s, truth.g2m, model.g1_percent, model.s_percent, model.g2m_percent,
                e1, es, e2, largest, model.g1_cv, model.g2_g1_ratio, model.reduced_chi_square,
                model.debris_used ? "yes" : "no", model.converged ? "yes" : "no", best);
            results << f[0] << '\t' << f[1] << '\t' << f[2] << '\t' << f[3] << '\t' << f[4] << '\t'
                    << f[5] << '\t' << dna_model_status_code(model.status) << '\t' << numbers
                    << '\n';
            ++samples;
        }
    } catch (const std::exception& failure) {
        fail(failure.what());
    }
    results.flush();
    if (!results) fail("writing the results failed");
    std::fprintf(stderr, "dna_model_score: %zu samples scored\n", samples);
    return 0;
}
