// make-sample: writes a seeded cell-cycle sample as the host exports it.
//
//   make-sample [--events N] [--seed S] [--no-mitosis] [--extra-columns C]
//               [--shape NAME] [--dna-cv PERCENT] [--mix G1,S,G2,M]
//               [--dna-s-range LOW,HIGH] [--doublet-share F] [--mass-cytometry]
//               [--truth PATH] [-o PATH]
//
// Without -o the CSV goes to standard output. --truth writes the phase each
// event was drawn from, one per line, in event order. --shape bends the
// values into a stress shape (sample.h): realistic (the default), identical,
// saturated-5, saturated-20, saturated-50, levels-256, cauchy,
// standard-cauchy. --dna-cv sets
// the CV of the DNA peaks in percent (default 4); --mix the phases' shares
// in proportion, such as 52,32,13,3 (the default) or 60,25,10,5;
// --dna-s-range the DNA content of S-phase cells in G1 units (default
// 1.05,1.95; 1,2 lets S reach both peaks' means). --doublet-share F makes
// that share of the events (0 to 1) doublets, with DNA heights and widths
// that follow the pulses (truth "Doublet"). --mass-cytometry writes ion counts
// as a mass cytometer gives them (Ir191, Ir193, I127, Eu153, Event_length).
// -h or --help prints the usage on standard output.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sample.h"

namespace {

constexpr const char* usage_line =
    "usage: make-sample [--events N] [--seed S] [--no-mitosis] "
    "[--extra-columns C] [--shape NAME] [--dna-cv PERCENT] [--mix G1,S,G2,M] "
    "[--dna-s-range LOW,HIGH] [--doublet-share F] [--mass-cytometry] [--truth PATH] "
    "[-o PATH]\n";

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "make-sample: " << problem << "\n" << usage_line;
    std::exit(2);
}

[[noreturn]] void help() {
    SampleOptions defaults;
    std::cout << usage_line
              << "\n"
                 "Writes a seeded cell-cycle sample as the host exports it (CSV).\n"
                 "\n"
                 "  --events N         events to draw (default "
              << defaults.events << ")\n"
              << "  --seed S           the seed; the same seed gives the same sample (default "
              << defaults.seed << ")\n"
              << "  --no-mitosis       no mitosis marker (the pH3 channels)\n"
              << "  --extra-columns C  unused channels appended after the others\n";
    // The shapes, wrapped to the width of a terminal.
    const std::string indent(21, ' ');
    std::string line = "  --shape NAME       ";
    for (std::size_t k = 0; k < std::size(sample_shape_names); ++k) {
        std::string item = sample_shape_names[k];
        if (k == 0) item += " (the default)";
        if (k + 1 < std::size(sample_shape_names)) item += ",";
        if (line.size() > indent.size() && line.size() + 1 + item.size() > 79) {
            std::cout << line << "\n";
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        line += item;
    }
    std::cout << line << "\n"
              << "  --dna-cv PERCENT   the CV of the DNA peaks (default 4)\n"
                 "  --mix G1,S,G2,M    the phases' shares in proportion (default 52,32,13,3)\n"
                 "  --dna-s-range LOW,HIGH\n"
                 "                     the DNA content of S-phase cells in G1 units\n"
                 "                     (default 1.05,1.95)\n"
                 "  --doublet-share F  that share of the events (0 to 1) doublets, the DNA\n"
                 "                     height and width following the cells' pulses\n"
                 "  --mass-cytometry   ion counts as a mass cytometer gives them: Ir191, Ir193,\n"
                 "                     I127 (IdU, 0 for about 30% of the events), Eu153 and\n"
                 "                     Event_length\n"
                 "  --truth PATH       the phase each event was drawn from, one per line\n"
                 "  -o PATH            the sample's file (default: standard output)\n"
                 "  -h, --help         this text\n";
    std::cout.flush();
    std::exit(std::cout ? 0 : 1);
}

std::uint64_t number(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-')
        usage(std::string("bad value for ") + option + ": " + text);
    return v;
}

double decimal(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v))
        usage(std::string("bad value for ") + option + ": " + text);
    return v;
}

// `count` numbers separated by commas.
std::vector<double> decimals(const char* option, const char* text, std::size_t count,
                             const char* form) {
    std::vector<double> numbers;
    std::string rest = text;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t comma = rest.find(',');
        if ((comma == std::string::npos) != (k + 1 == count))
            usage(std::string(option) + " needs " + form + ": " + text);
        numbers.push_back(decimal(option, rest.substr(0, comma).c_str()));
        if (comma != std::string::npos) rest.erase(0, comma + 1);
    }
    return numbers;
}

}  // namespace

int main(int argc, char** argv) {
    SampleOptions options;
    std::string output_path, truth_path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") help();
        if (a == "--events") options.events = number("--events", value());
        else if (a == "--seed") options.seed = number("--seed", value());
        else if (a == "--extra-columns") options.extra_columns = number("--extra-columns", value());
        else if (a == "--no-mitosis") options.mitosis_marker = false;
        else if (a == "--shape") {
            const char* name = value();
            const std::optional<SampleShape> shape = sample_shape_named(name);
            if (!shape) usage(std::string("unknown shape ") + name);
            options.shape = *shape;
        } else if (a == "--dna-cv") options.dna_cv = decimal("--dna-cv", value()) / 100.0;
        else if (a == "--doublet-share")
            options.doublet_share = decimal("--doublet-share", value());
        else if (a == "--mass-cytometry") options.mass_cytometry = true;
        else if (a == "--mix") {
            const std::vector<double> shares =
                decimals("--mix", value(), 4, "four shares G1,S,G2,M");
            options.g1_share = shares[0];
            options.s_share = shares[1];
            options.g2_share = shares[2];
            options.m_share = shares[3];
        } else if (a == "--dna-s-range") {
            const std::vector<double> range = decimals("--dna-s-range", value(), 2, "LOW,HIGH");
            options.s_dna_start = range[0];
            options.s_dna_span = range[1] - range[0];
        } else if (a == "--truth") truth_path = value();
        else if (a == "-o") output_path = value();
        else usage("unknown argument " + a);
    }

    if (const std::optional<std::string> problem = sample_options_problem(options)) usage(*problem);

    std::vector<std::string> truth;
    std::ofstream file;
    if (!output_path.empty()) {
        file.open(output_path, std::ios::binary | std::ios::trunc);
        if (!file) usage("cannot create " + output_path);
    }
    std::ostream& csv = output_path.empty() ? std::cout : file;
    write_sample(csv, options, truth_path.empty() ? nullptr : &truth);
    csv.flush();
    if (!csv) {
        std::cerr << "make-sample: writing the sample failed\n";
        return 1;
    }
    if (!truth_path.empty()) {
        std::ofstream t(truth_path, std::ios::binary | std::ios::trunc);
        for (const auto& p : truth) t << p << '\n';
        if (!t.flush()) {
            std::cerr << "make-sample: writing the truth failed\n";
            return 1;
        }
    }
    return 0;
}
