// make-sample: writes a seeded cell-cycle sample as the host exports it.
//
//   make-sample [--events N] [--seed S] [--no-mitosis] [--extra-columns C]
//               [--shape NAME] [--truth PATH] [-o PATH]
//
// Without -o the CSV goes to standard output. --truth writes the phase each
// event was drawn from, one per line, in event order. --shape bends the
// values into a stress shape (sample.h): realistic (the default), identical,
// saturated-5, saturated-20, saturated-50, levels-256, cauchy, standard-cauchy.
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
                 "[--extra-columns C] [--shape NAME] [--truth PATH] [-o PATH]\n";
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
        }
        else if (a == "--truth") truth_path = value();
        else if (a == "-o") output_path = value();
        else usage("unknown argument " + a);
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
