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
    // A Poisson count of mean `mean`: by multiplying uniforms up to a mean of
    // 30, beyond it the normal approximation, rounded and kept at 0 or above.
    double poisson(double mean) {
        if (mean < 30.0) {
            const double limit = std::exp(-mean);
            double product = uniform();
            double count = 0.0;
            while (product > limit) {
                product *= uniform();
                count += 1.0;
            }
            return count;
        }
        return std::max(0.0, std::round(normal(mean, std::sqrt(mean))));
    }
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
    return {o.g1_share / total, (o.g1_share + o.s_share) / total,
            (o.g1_share + o.s_share + o.g2_share) / total};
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

// One cell's own values, before any channel's detector draws.
struct Cell {
    Drawn phase = Drawn::g1;
    double ploidy = 1.0;
    double dna = 0.0;
    double s_marker = 0.0;
    double mitosis = 0.0;
    double size = 1.0;
    double fsc = 0.0;
    double ssc = 0.0;
};

constexpr double g1_dna = 52000.0;  // G1 peak; G2/M sits at twice the DNA content

// A cell of a flow sample; the draws in the order the bundled example was
// made with.
Cell draw_cell(Draws& r, const SampleOptions& options, const PhaseThresholds& thresholds) {
    Cell c;
    c.phase = draw_phase(r, thresholds);
    // DNA content: G1 and G2/M peaks with the stain's CV; S phase spread between them.
    if (c.phase == Drawn::s) c.ploidy = options.s_dna_start + options.s_dna_span * r.uniform();
    if (c.phase == Drawn::g2 || c.phase == Drawn::m) c.ploidy = 2.0;
    c.dna = r.normal(g1_dna * c.ploidy, g1_dna * c.ploidy * options.dna_cv);

    // S-phase marker: dim in G1 and G2/M, one to two decades brighter in S;
    // compensation spreads the dim cells around a small value, some below zero.
    c.s_marker = c.phase == Drawn::s ? r.lognormal(3000.0, 0.45)
                                     : r.lognormal(60.0, 0.35) + r.normal(0.0, 18.0);
    // Mitosis marker: bright only in mitotic cells.
    c.mitosis = c.phase == Drawn::m ? r.lognormal(6000.0, 0.3)
                                    : r.lognormal(150.0, 0.4) + r.normal(0.0, 20.0);

    c.size = 0.85 + 0.3 * (c.ploidy - 1.0);
    c.fsc = r.normal(90000.0 * c.size, 9000.0);
    c.ssc = r.normal(40000.0 * c.size, 6000.0);
    return c;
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
        if (r.uniform() < share)
            std::fill(values.begin() + 1, values.end(), sample_detector_maximum);
    };
    switch (shape) {
        case SampleShape::realistic: break;
        case SampleShape::identical:
            if (first_values.empty()) first_values = values;
            std::copy(first_values.begin() + 1, first_values.end(), values.begin() + 1);
            break;
        case SampleShape::saturated_5: saturate_share(0.05); break;
        case SampleShape::saturated_20: saturate_share(0.20); break;
        case SampleShape::saturated_50: saturate_share(0.50); break;
        case SampleShape::levels_256:
            for (std::size_t k = 1; k < values.size(); ++k)
                values[k] = level_of(values[k], k >= first_marker_value);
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
                    while (!(std::fabs(c) <= 700.0))
                        c = std::tan(3.141592653589793 * (r.uniform() - 0.5));
                    c = std::exp(c);
                }
                values[k] = c;
            }
            return exact_text;
    }
    return 2;
}

// The DNA pulse of one cell as it crosses the laser: a Gaussian in time whose
// spread grows a little with the cell (5% from G1 to G2, and 2.5% from cell to
// cell), in units of a G1 cell's spread, and whose area is the DNA content.
struct Pulse {
    double spread = 1.0;
    double peak = 0.0;  // the height, scaled so that a G1 cell's is 0.82 x its area
};

Pulse pulse_of(Draws& r, const Cell& c) {
    Pulse p;
    p.spread = (1.0 + 0.05 * (c.ploidy - 1.0)) * r.normal(1.0, 0.025);
    p.peak = 0.82 * c.dna / p.spread;
    return p;
}

// The height of two pulses `offset` apart (in the same units as their
// spreads): the highest point of their sum, from a grid over both and a
// golden-section search around the best grid point.
double joint_height(const Pulse& a, const Pulse& b, double offset) {
    auto at = [&](double t) {
        const double ta = t / a.spread;
        const double tb = (t - offset) / b.spread;
        return a.peak * std::exp(-0.5 * ta * ta) + b.peak * std::exp(-0.5 * tb * tb);
    };
    const double from = -std::max(a.spread, b.spread);
    const double to = offset + std::max(a.spread, b.spread);
    constexpr int grid = 48;
    const double step = (to - from) / grid;
    double best = from;
    for (int k = 1; k <= grid; ++k) {
        if (at(from + k * step) > at(best)) best = from + k * step;
    }
    double low = best - step;
    double high = best + step;
    const double golden = 0.6180339887498949;
    for (int k = 0; k < 60; ++k) {
        const double x1 = high - golden * (high - low);
        const double x2 = low + golden * (high - low);
        if (at(x1) < at(x2)) {
            low = x1;
        } else {
            high = x2;
        }
    }
    return std::max(at(best), at(0.5 * (low + high)));
}

// How far apart the centres of two cells stuck together pass the laser, in
// units of a G1 cell's pulse spread: their diameters (about twice the spread)
// on the flow's axis, along which the stream lines most pairs up (the angle
// to it spread by 25 degrees).
double pair_offset(Draws& r, const Cell& a, const Cell& b) {
    const double angle = r.normal(0.0, 25.0 * 3.141592653589793 / 180.0);
    return 1.2 * (a.size + b.size) * std::fabs(std::cos(angle));
}

// One event of a flow sample with pulse-shaped DNA height and width: a single
// cell, or (with probability `share`) two cells passing together, whose
// areas, markers and scatter add while the height is that of their joint
// pulse. The width is the pulse's duration as area over height, for singlets
// and doublets alike. The values in the columns of the flow sample.
void draw_pulse_event(Draws& r, const SampleOptions& options, const PhaseThresholds& thresholds,
                      double& time, std::vector<double>& values, std::vector<std::string>* truth) {
    const bool doublet = r.uniform() < *options.doublet_share;
    const Cell a = draw_cell(r, options, thresholds);
    const Pulse pa = pulse_of(r, a);
    Cell sum = a;
    double height = pa.peak;
    if (doublet) {
        const Cell b = draw_cell(r, options, thresholds);
        const Pulse pb = pulse_of(r, b);
        height = joint_height(pa, pb, pair_offset(r, a, b));
        sum.dna += b.dna;
        sum.s_marker += b.s_marker;
        sum.mitosis += b.mitosis;
        sum.fsc += b.fsc;
        sum.ssc += b.ssc;
    }
    if (truth) truth->push_back(doublet ? "Doublet" : phase_text(a.phase));
    // The pulse's duration relative to a G1 cell's, as area over height shows it.
    const double duration = 0.82 * sum.dna / height;
    time += 0.02 + 0.01 * r.uniform();
    values.push_back(time);
    values.push_back(sum.fsc);
    values.push_back(sum.fsc / duration * r.normal(0.78, 0.03));
    values.push_back(sum.ssc);
    values.push_back(sum.ssc / duration * r.normal(0.8, 0.03));
    values.push_back(sum.dna);
    values.push_back(height * r.normal(1.0, 0.01));
    values.push_back(70000.0 * duration * r.normal(1.0, 0.01));
    values.push_back(sum.s_marker);
    values.push_back(sum.s_marker * 0.7 + r.normal(0.0, 8.0));
    if (options.mitosis_marker) {
        values.push_back(sum.mitosis);
        values.push_back(sum.mitosis * 0.75 + r.normal(0.0, 10.0));
    }
}

// A mass cytometer's count: a whole number of ions, written as such
// instruments write it, spread over the unit below it (n - u, u uniform in
// [0, 1)), so that only a count of 0 stays exactly 0.
double dithered(Draws& r, double count) { return count > 0.0 ? count - r.uniform() : 0.0; }

// One cell of a mass-cytometry sample: DNA by an iridium intercalator (two
// isotopes), S phase by an iodinated nucleoside (IdU), mitosis by a
// metal-tagged antibody, all as ion counts, and the event's length in pushes.
struct MassCell {
    Drawn phase = Drawn::g1;
    double ir191 = 0.0;
    double ir193 = 0.0;
    double idu = 0.0;
    double mitosis = 0.0;
    double length = 0.0;
};

MassCell draw_mass_cell(Draws& r, const SampleOptions& options, const PhaseThresholds& thresholds) {
    MassCell c;
    c.phase = draw_phase(r, thresholds);
    double ploidy = 1.0;
    if (c.phase == Drawn::s) ploidy = options.s_dna_start + options.s_dna_span * r.uniform();
    if (c.phase == Drawn::g2 || c.phase == Drawn::m) ploidy = 2.0;
    // Staining and cell-to-cell spread of 6%, then the counting noise.
    const double content = r.normal(ploidy, 0.06 * ploidy);
    c.ir191 = r.poisson(300.0 * content);
    c.ir193 = r.poisson(510.0 * content);
    // S-negative cells take up next to no IdU: a mean below one ion, so that
    // about half of them count none at all.
    c.idu = r.poisson(c.phase == Drawn::s ? r.lognormal(120.0, 0.5) : r.lognormal(0.8, 0.6));
    c.mitosis = r.poisson(c.phase == Drawn::m ? r.lognormal(150.0, 0.4) : r.lognormal(2.0, 0.6));
    c.length = r.normal(18.0 + 6.0 * (ploidy - 1.0), 2.0);
    return c;
}

void write_mass_cytometry_sample(std::ostream& csv, const SampleOptions& options,
                                 std::vector<std::string>* truth) {
    Draws r{std::mt19937_64(options.seed)};
    std::string line;
    line.reserve(1 << 16);
    line += "EventNumberDP,Time,Event_length,Ir191,Ir193,I127";
    if (options.mitosis_marker) line += ",Eu153";
    for (std::size_t c = 0; c < options.extra_columns; ++c) {
        line += ",Mass";
        put(line, static_cast<std::uint64_t>(140 + c));
    }
    line += '\n';
    if (truth) {
        truth->clear();
        truth->reserve(options.events);
    }
    const double share = options.doublet_share.value_or(0.0);
    const PhaseThresholds thresholds = thresholds_of(options);
    double time = 0.0;
    for (std::size_t e = 0; e < options.events; ++e) {
        const bool doublet = options.doublet_share && r.uniform() < share;
        MassCell c = draw_mass_cell(r, options, thresholds);
        if (doublet) {
            // Two cells' ion clouds fuse into one longer event.
            const MassCell b = draw_mass_cell(r, options, thresholds);
            const double angle = r.normal(0.0, 25.0 * 3.141592653589793 / 180.0);
            c.length = std::max(c.length, b.length) +
                       0.75 * std::min(c.length, b.length) * std::fabs(std::cos(angle));
            c.ir191 += b.ir191;
            c.ir193 += b.ir193;
            c.idu += b.idu;
            c.mitosis += b.mitosis;
        }
        if (truth) truth->push_back(doublet ? "Doublet" : phase_text(c.phase));
        time += 0.2 + 0.1 * r.uniform();

        put(line, static_cast<std::uint64_t>(e + 1));
        line += ',';
        put(line, time, 2);
        line += ',';
        put(line, static_cast<std::uint64_t>(std::max(10.0, std::round(c.length))));
        std::vector<double> counts = {c.ir191, c.ir193, c.idu};
        if (options.mitosis_marker) counts.push_back(c.mitosis);
        for (std::size_t k = 0; k < options.extra_columns; ++k) {
            counts.push_back(r.poisson(r.lognormal(3.0, 1.0)));
        }
        for (double count : counts) {
            line += ',';
            put(line, dithered(r, count), 2);
        }
        line += '\n';
        if (line.size() > (1 << 16) - 1024) {
            csv.write(line.data(), static_cast<std::streamsize>(line.size()));
            line.clear();
        }
    }
    csv.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

std::optional<std::string> sample_options_problem(const SampleOptions& options) {
    if (!(options.dna_cv >= 0.0 && options.dna_cv < 1.0))
        return "the DNA CV must be at least 0 and below 100%";
    const double shares[] = {options.g1_share, options.s_share, options.g2_share, options.m_share};
    for (double share : shares) {
        if (!(share >= 0.0 && std::isfinite(share)))
            return "a phase share must be a number of at least 0";
    }
    if (!(shares[0] + shares[1] + shares[2] + shares[3] > 0.0))
        return "the phase shares must not all be 0";
    if (!(options.s_dna_start >= 1.0 && options.s_dna_span >= 0.0 &&
          options.s_dna_start + options.s_dna_span <= 2.0)) {
        return "the S-phase DNA range must lie within 1 to 2 times the G1 content";
    }
    if (options.doublet_share &&
        !(*options.doublet_share >= 0.0 && *options.doublet_share <= 1.0)) {
        return "the doublet share must lie within 0 to 1";
    }
    if (options.mass_cytometry && options.shape != SampleShape::realistic) {
        return "a mass-cytometry sample takes no shape";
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
    if (options.mass_cytometry) {
        write_mass_cytometry_sample(csv, options, truth);
        return;
    }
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
    double time = 0.0;
    for (std::size_t e = 0; e < options.events; ++e) {
        // The measured values in column order, after the event number; the
        // draws are taken in this order whatever the shape.
        values.clear();
        if (options.doublet_share) {
            draw_pulse_event(r, options, thresholds, time, values, truth);
        } else {
            const Cell c = draw_cell(r, options, thresholds);
            if (truth) truth->push_back(phase_text(c.phase));
            time += 0.02 + 0.01 * r.uniform();
            values.push_back(time);
            values.push_back(c.fsc);
            values.push_back(c.fsc * r.normal(0.78, 0.03));
            values.push_back(c.ssc);
            values.push_back(c.ssc * r.normal(0.8, 0.03));
            values.push_back(c.dna);
            values.push_back(c.dna * r.normal(0.82, 0.02));
            values.push_back(r.normal(70000.0, 4000.0));
            values.push_back(c.s_marker);
            values.push_back(c.s_marker * 0.7 + r.normal(0.0, 8.0));
            if (options.mitosis_marker) {
                values.push_back(c.mitosis);
                values.push_back(c.mitosis * 0.75 + r.normal(0.0, 10.0));
            }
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
