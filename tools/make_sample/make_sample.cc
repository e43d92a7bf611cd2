// make-sample: writes a seeded cell-cycle sample as the host exports it.
//
//   make-sample [--events N] [--seed S] [--no-mitosis] [--extra-columns C]
//               [--shape NAME] [--doublet-share F] [--mass-cytometry]
//               [--truth PATH] [-o PATH]
//
// Without -o the CSV goes to standard output. --truth writes the phase each
// event was drawn from, one per line, in event order. --shape bends the
// values into a stress shape (sample.h): realistic (the default), identical,
// saturated-5, saturated-20, saturated-50, levels-256, cauchy.
// --doublet-share F makes that share of the events (0 to 1) doublets, with
// DNA heights and widths that follow the pulses (truth "Doublet").
// --mass-cytometry writes ion counts as a mass cytometer gives them (Ir191,
// Ir193, I127, Eu153, Event_length).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sample.h"

namespace {

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "make-sample: " << problem << "\n"
              << "usage: make-sample [--events N] [--seed S] [--no-mitosis] "
                 "[--extra-columns C] [--shape NAME] [--doublet-share F] "
                 "[--mass-cytometry] [--truth PATH] [-o PATH]\n";
    std::exit(2);
}

std::uint64_t number(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-')
        usage(std::string("bad value for ") + option + ": " + text);
    return v;
}

double share(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 0.0 && v <= 1.0))
        usage(std::string("bad value for ") + option + " (a share from 0 to 1): " + text);
    return v;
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
        if (a == "--events") options.events = number("--events", value());
        else if (a == "--seed") options.seed = number("--seed", value());
        else if (a == "--extra-columns") options.extra_columns = number("--extra-columns", value());
        else if (a == "--no-mitosis") options.mitosis_marker = false;
        else if (a == "--shape") {
            const char* name = value();
            const std::optional<SampleShape> shape = sample_shape_named(name);
            if (!shape) usage(std::string("unknown shape ") + name);
            options.shape = *shape;
        } else if (a == "--doublet-share")
            options.doublet_share = share("--doublet-share", value());
        else if (a == "--mass-cytometry") options.mass_cytometry = true;
        else if (a == "--truth") truth_path = value();
        else if (a == "-o") output_path = value();
        else usage("unknown argument " + a);
    }

    if (options.mass_cytometry && options.shape != SampleShape::realistic) {
        usage("--mass-cytometry takes no --shape");
    }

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
