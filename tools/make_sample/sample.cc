#include "sample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <iterator>
#include <random>

namespace {

// The generator must give the same file on every platform, so the uniform and
// normal draws are our own on top of the fully specified 64-bit Mersenne twister.
struct Draws {
    std::mt19937_64 engine;
    double uniform() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }
    double normal() {
        double u = uniform();
        double v = uniform();
        return std::sqrt(-2.0 * std::log1p(-u)) * std::cos(6.283185307179586 * v);
    }
    double normal(double mean, double sd) { return mean + sd * normal(); }
    double lognormal(double median, double sigma) { return median * std::exp(sigma * normal()); }
};

enum class Drawn { g1, s, g2, m };

// Where the uniform draw passes from one phase to the next: the running sums
// of the mix over its total. Whole-number shares summing to 100, as the
// default, give exactly the thresholds 0.52, 0.84 and 0.97.
struct PhaseThresholds {
    double g1, s, g2;
};

PhaseThresholds thresholds_of(const SampleOptions& o) {
    const double total = o.g1_share + o.s_share + o.g2_share + o.m_share;
    return {o.g1_share / total, (o.g1_share + o.s_share) / total, (o.g1_share + o.s_share + o.g2_share) / total};
}

Drawn draw_phase(Draws& r, const PhaseThresholds& at) {
    double u = r.uniform();
    if (u < at.g1) return Drawn::g1;
    if (u < at.s) return Drawn::s;
    if (u < at.g2) return Drawn::g2;
    return Drawn::m;
}

const char* phase_text(Drawn p) {
    switch (p) {
        case Drawn::g1: return "G1";
        case Drawn::s: return "S";
        case Drawn::g2: return "G2";
        case Drawn::m: return "M";
    }
    return "";
}

void put(std::string& line, double value, int decimals) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    line.append(buf, res.ptr);
}

// The shortest text that reads back as the same double.
void put_exact(std::string& line, double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    line.append(buf, res.ptr);
}

void put(std::string& line, std::uint64_t value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    line.append(buf, res.ptr);
}

// Measured values from the first marker channel on (EdU-A) are fluorescence;
// those before it are scatter and DNA content. Value 0 is the time.
constexpr std::size_t first_marker_value = 8;

// An 8-bit channel: 256 levels over the detector's range, linear or over its
// decades (a value below 1 reads as level 0).
double level_of(double value, bool logarithmic) {
    double level = 0.0;
    if (!logarithmic) {
        level = std::round(value * 256.0 / (sample_detector_maximum + 1.0));
    } else if (value >= 1.0) {
        level = std::round(255.0 * std::log10(value) / std::log10(sample_detector_maximum + 1.0));
    }
    return std::clamp(level, 0.0, 255.0);
}

// Decimals that stand for the shortest exact text of each value.
constexpr int exact_text = -1;

// Bends the measured values of one event (all but the time) into `shape`;
// returns the decimals to write them with (or exact_text). Draws only for the
// shapes that need them, so that the realistic sample stays as it always was.
int reshape(SampleShape shape, Draws& r, std::vector<double>& values,
            std::vector<double>& first_values) {
    auto saturate_share = [&](double share) {
        if (r.uniform() < share) std::fill(values.begin() + 1, values.end(), sample_detector_maximum);
    };
    switch (shape) {
        case SampleShape::realistic:
            break;
        case SampleShape::identical:
            if (first_values.empty()) first_values = values;
            std::copy(first_values.begin() + 1, first_values.end(), values.begin() + 1);
            break;
        case SampleShape::saturated_5: saturate_share(0.05); break;
        case SampleShape::saturated_20: saturate_share(0.20); break;
        case SampleShape::saturated_50: saturate_share(0.50); break;
        case SampleShape::levels_256:
            for (std::size_t k = 1; k < values.size(); ++k) values[k] = level_of(values[k], k >= first_marker_value);
            return 0;
        case SampleShape::cauchy:
            // Cauchy noise of a scale a few percent of the value: most events
            // stay near their place, a few land decades away.
            for (std::size_t k = 1; k < values.size(); ++k) {
                const double scale = 0.03 * std::fabs(values[k]) + 5.0;
                values[k] += scale * std::tan(3.141592653589793 * (r.uniform() - 0.5));
            }
            break;
        case SampleShape::standard_cauchy:
            for (std::size_t k = 1; k < values.size(); ++k) {
                double c = std::tan(3.141592653589793 * (r.uniform() - 0.5));
                if (k == first_marker_value) {
                    while (!(std::fabs(c) <= 700.0)) c = std::tan(3.141592653589793 * (r.uniform() - 0.5));
                    c = std::exp(c);
                }
                values[k] = c;
            }
            return exact_text;
    }
    return 2;
}

}  // namespace

std::optional<std::string> sample_options_problem(const SampleOptions& options) {
    if (!(options.dna_cv >= 0.0 && options.dna_cv < 1.0)) return "the DNA CV must be at least 0 and below 100%";
    const double shares[] = {options.g1_share, options.s_share, options.g2_share, options.m_share};
    for (double share : shares) {
        if (!(share >= 0.0 && std::isfinite(share))) return "a phase share must be a number of at least 0";
    }
    if (!(shares[0] + shares[1] + shares[2] + shares[3] > 0.0)) return "the phase shares must not all be 0";
    if (!(options.s_dna_start >= 1.0 && options.s_dna_span >= 0.0 &&
          options.s_dna_start + options.s_dna_span <= 2.0)) {
        return "the S-phase DNA range must lie within 1 to 2 times the G1 content";
    }
    return std::nullopt;
}

std::optional<SampleShape> sample_shape_named(std::string_view name) {
    for (std::size_t k = 0; k < std::size(sample_shape_names); ++k) {
        if (name == sample_shape_names[k]) return static_cast<SampleShape>(k);
    }
    return std::nullopt;
}

void write_sample(std::ostream& csv, const SampleOptions& options,
                  std::vector<std::string>* truth) {
    Draws r{std::mt19937_64(options.seed)};
    std::string line;
    line.reserve(1 << 16);

    line += "EventNumberDP,Time,FSC-A,FSC-H,SSC-A,SSC-H,DAPI-A,DAPI-H,DAPI-W,EdU-A,EdU-H";
    if (options.mitosis_marker) line += ",pH3-A,pH3-H";
    for (std::size_t c = 0; c < options.extra_columns; ++c) {
        line += ",FL";
        put(line, static_cast<std::uint64_t>(c + 4));
        line += c % 2 == 0 ? "-A" : "-H";
    }
    line += '\n';
    if (truth) {
        truth->clear();
        truth->reserve(options.events);
    }

    std::vector<double> values, first_values;
    const PhaseThresholds thresholds = thresholds_of(options);
    const double g1_dna = 52000.0;  // G1 peak; G2/M sits at twice the DNA content
    double time = 0.0;
    for (std::size_t e = 0; e < options.events; ++e) {
        Drawn phase = draw_phase(r, thresholds);
        if (truth) truth->push_back(phase_text(phase));

        // DNA content: G1 and G2/M peaks with the stain's CV; S phase spread between them.
        double ploidy = 1.0;
        if (phase == Drawn::s) ploidy = options.s_dna_start + options.s_dna_span * r.uniform();
        if (phase == Drawn::g2 || phase == Drawn::m) ploidy = 2.0;
        double dna = r.normal(g1_dna * ploidy, g1_dna * ploidy * options.dna_cv);

        // S-phase marker: dim in G1 and G2/M, one to two decades brighter in S;
        // compensation spreads the dim cells around a small value, some below zero.
        double s_marker = phase == Drawn::s ? r.lognormal(3000.0, 0.45)
                                            : r.lognormal(60.0, 0.35) + r.normal(0.0, 18.0);
        // Mitosis marker: bright only in mitotic cells.
        double mitosis = phase == Drawn::m ? r.lognormal(6000.0, 0.3)
                                           : r.lognormal(150.0, 0.4) + r.normal(0.0, 20.0);

        double size = 0.85 + 0.3 * (ploidy - 1.0);
        double fsc = r.normal(90000.0 * size, 9000.0);
        double ssc = r.normal(40000.0 * size, 6000.0);
        time += 0.02 + 0.01 * r.uniform();

        // The measured values in column order, after the event number; the
        // draws are taken in this order whatever the shape.
        values.clear();
        values.push_back(time);
        values.push_back(fsc);
        values.push_back(fsc * r.normal(0.78, 0.03));
        values.push_back(ssc);
        values.push_back(ssc * r.normal(0.8, 0.03));
        values.push_back(dna);
        values.push_back(dna * r.normal(0.82, 0.02));
        values.push_back(r.normal(70000.0, 4000.0));
        values.push_back(s_marker);
        values.push_back(s_marker * 0.7 + r.normal(0.0, 8.0));
        if (options.mitosis_marker) {
            values.push_back(mitosis);
            values.push_back(mitosis * 0.75 + r.normal(0.0, 10.0));
        }
        for (std::size_t c = 0; c < options.extra_columns; ++c) {
            values.push_back(r.lognormal(500.0, 1.0) + r.normal(0.0, 40.0));
        }
        const int decimals = reshape(options.shape, r, values, first_values);

        put(line, static_cast<std::uint64_t>(e + 1));
        line += ',';
        put(line, values[0], 2);
        for (std::size_t k = 1; k < values.size(); ++k) {
            line += ',';
            if (decimals == exact_text) put_exact(line, values[k]);
            else put(line, values[k], decimals);
        }
        line += '\n';
        if (line.size() > (1 << 16) - 1024) {
            csv.write(line.data(), static_cast<std::streamsize>(line.size()));
            line.clear();
        }
    }
    csv.write(line.data(), static_cast<std::streamsize>(line.size()));
}
