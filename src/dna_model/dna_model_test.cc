/*
 * Runs the whole DNA fit on samples whose phases are known, and on hand-made awkward values, and
 * compares the resulting figures with what went in. The usual path starts from generator options,
 * which are written out as CSV and read back into DNA values together with the drawn phase shares.
 * Those values go through fit_dna_model, and the figures are then checked within tolerances that
 * widen as samples shrink. Other tests compare exactly, down to the bits, because the model
 * promises results that depend neither on input order nor on platform. Samples are made from fixed
 * seeds, so a failure repeats.
 */
#include "dna_model/dna_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sample.h"

namespace {

// This hides the C library's nan function inside the namespace: an unqualified nan here finds the
// constant first.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A generated sample's DNA values (DAPI-A) and the shares of its drawn
// phases, percent.
struct Sample {
    // Raw values in the order the generator wrote them; tests append their own debris or noise
    // after them, so the shares below describe the generated part alone.
    std::vector<double> dna;
    double g1 = 0.0, s = 0.0, g2m = 0.0;
};

// Goes through the CSV text, so the fit receives values with the precision the file format keeps.
// The phases come back separately, one string per entry of truth.
Sample generated(const SampleOptions& options) {
    std::ostringstream csv;
    std::vector<std::string> truth;
    write_sample(csv, options, &truth);
    Sample sample;
    std::istringstream lines(csv.str());
    std::string line;
    // Takes the header line away before the loop, as its text would make std::stod throw.
    std::getline(lines, line);
    // Counted from zero, so this is the seventh field of a line.
    const std::size_t dna_column = 6;
    while (std::getline(lines, line)) {
        std::size_t at = 0;
        // Each pass moves to just past the next comma, so six passes end at the first character of
        // the wanted field. The substr below stops at the following comma, or at the end of the
        // line if there is none.
        for (std::size_t k = 0; k < dna_column; ++k) at = line.find(',', at) + 1;
        sample.dna.push_back(std::stod(line.substr(at, line.find(',', at) - at)));
    }
    // Each event adds its own slice of 100 percent: with 500 events, one event is 0.2 points.
    // Anything other than G1 or S goes to g2m, since G2 and M have the same DNA content and the
    // model cannot part them.
    for (const std::string& phase : truth) {
        (phase == "G1"  ? sample.g1
         : phase == "S" ? sample.s
                        : sample.g2m) += 100.0 / static_cast<double>(truth.size());
    }
    return sample;
}

// S reaching from the G1 to the G2 content, as in cells and as the model has it.
SampleOptions cycling(std::size_t events, std::uint64_t seed, double cv) {
    // Options not named here keep their defaults; callers change the phase mix or the shape on the
    // returned copy.
    return {.events = events, .seed = seed, .dna_cv = cv, .s_dna_start = 1.0, .s_dna_span = 1.0};
}

// The tolerance is in percentage points, not relative. The last check is much tighter because the
// three shares are normalised to 100, so their sum may be off by rounding alone.
void expect_fractions_near(const DnaModel& model, const Sample& sample, double points) {
    EXPECT_NEAR(model.g1_percent, sample.g1, points);
    EXPECT_NEAR(model.s_percent, sample.s, points);
    EXPECT_NEAR(model.g2m_percent, sample.g2m, points);
    EXPECT_NEAR(model.g1_percent + model.s_percent + model.g2m_percent, 100.0, 1e-9);
}

TEST(DnaModelTest, RecoversThePhasesAndPeaksOfGeneratedSamples) {
    struct Case {
        double cv;
        double g1, s, g2, m;  // phase mix
    };
    // Each mix adds up to 100. The last one has more G2M than G1, so a fit that took the tallest
    // peak for G1 would fail on it.
    for (const Case& c : {Case{0.03, 52, 32, 13, 3}, Case{0.06, 52, 32, 13, 3},
                          Case{0.05, 70, 15, 12, 3}, Case{0.04, 15, 25, 55, 5}}) {
        SCOPED_TRACE(testing::Message() << "CV " << c.cv << ", G1 share " << c.g1);
        SampleOptions options = cycling(100000, 21, c.cv);
        options.g1_share = c.g1;
        options.s_share = c.s;
        options.g2_share = c.g2;
        options.m_share = c.m;
        const Sample sample = generated(options);
        const DnaModel model = fit_dna_model(sample.dna);
        ASSERT_EQ(model.status, DnaModelStatus::fitted) << model.reason;
        EXPECT_TRUE(model.converged);
        EXPECT_EQ(model.reason, "");
        EXPECT_EQ(model.events, 100000u);
        expect_fractions_near(model, sample, 1.0);
        EXPECT_NEAR(model.g1_mean, 52000.0, 100.0);
        EXPECT_NEAR(model.g2_g1_ratio, 2.0, 0.01);
        // Ties the three reported figures to each other: the ratio has to be the one between the
        // two reported means.
        EXPECT_NEAR(model.g2_mean, model.g1_mean * model.g2_g1_ratio, 1e-6);
        // The option is a fraction and the result a percentage, so 0.06 must come back between
        // 5.85 and 6.15. G2 gets a wider tolerance, as its peak holds fewer events in most of
        // these mixes and overlaps S.
        EXPECT_NEAR(model.g1_cv, 100.0 * c.cv, 0.15);
        EXPECT_NEAR(model.g2_cv, 100.0 * c.cv, 0.4);
        // A value near 1 means the bins miss the curve by about as much as counting noise
        // explains. Both sides are bounded: a bad shape raises it, and wrongly scaled weights can
        // push it either way.
        EXPECT_GT(model.reduced_chi_square, 0.5);
        EXPECT_LT(model.reduced_chi_square, 1.5);
        EXPECT_FALSE(model.debris_used);
        EXPECT_EQ(model.debris_percent, 0.0);
    }
}

// The sample generator's default S cells stay 5% of the G1 content clear of
// both peaks' means. The DNA histogram cannot tell that from S reaching the
// means, and the model counts the cells in those gaps as S: about 4 points
// more S than drawn, taken from G1 and G2M alike.
TEST(DnaModelTest, CountsTheDefaultSamplesGapsNextToThePeaksAsS) {
    const Sample sample = generated({.events = 200000, .seed = 5});
    const DnaModel model = fit_dna_model(sample.dna);
    ASSERT_EQ(model.status, DnaModelStatus::fitted) << model.reason;
    // The three expected shifts cancel, 3.7 - 1.8 - 1.9 = 0, because both the drawn and the fitted
    // shares add up to 100. Changing one expectation therefore means changing another.
    EXPECT_NEAR(model.s_percent - sample.s, 3.7, 0.7);
    EXPECT_NEAR(model.g1_percent - sample.g1, -1.8, 0.7);
    EXPECT_NEAR(model.g2m_percent - sample.g2m, -1.9, 0.7);
}

// 500 events: the peaks hold a few hundred events, so the fractions are
// only as good as a few points. A narrow G1 peak of few events sits close
// to the lowest values; with much G2 it was once taken for the histogram's
// edge and G2 for G1.
TEST(DnaModelTest, FitsTheSmallestSamplesRoughly) {
    struct Case {
        std::uint64_t seed;
        double cv;
        double g1, s, g2, m;
    };
    for (const Case& c :
         {Case{1, 0.04, 52, 32, 13, 3}, Case{2, 0.04, 52, 32, 13, 3}, Case{3, 0.04, 52, 32, 13, 3},
          Case{211, 0.03, 40, 25, 28, 7}, Case{209, 0.03, 35, 40, 20, 5}}) {
        SCOPED_TRACE(c.seed);
        SampleOptions options = cycling(500, c.seed, c.cv);
        options.g1_share = c.g1;
        options.s_share = c.s;
        options.g2_share = c.g2;
        options.m_share = c.m;
        const Sample sample = generated(options);
        const DnaModel model = fit_dna_model(sample.dna);
        ASSERT_EQ(model.status, DnaModelStatus::fitted) << model.reason;
        // Six points of 500 events are 30 events.
        expect_fractions_near(model, sample, 6.0);
        EXPECT_NEAR(model.g1_mean, 52000.0, 1000.0);
    }
}

TEST(DnaModelTest, AddsTheDebrisTermWhereDebrisIsThere) {
    Sample sample = generated(cycling(50000, 8, 0.04));
    // 5000 debris events falling off from zero over a quarter of the G1 content.
    std::mt19937_64 engine(8);
    // Kept apart from the phase shares, which describe cycling cells and must not move when debris
    // is added.
    std::size_t debris_in_range = 0;
    for (int i = 0; i < 5000; ++i) {
        // The top 53 bits of the draw fill a double's precision, and the added half keeps u above
        // 0, so the logarithm below stays finite. Minus the log of a uniform number is
        // exponentially distributed, here with mean 13000.
        const double u = (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53;
        const double value = -13000.0 * std::log(u);
        sample.dna.push_back(value);
        // The comparison adds 0 or 1. The window runs from 15600 to 119600; about e^-1.2, or 30%,
        // of the debris lies above its lower end.
        debris_in_range += value >= 0.3 * 52000.0 && value < 2.3 * 52000.0;
    }
    const DnaModel model = fit_dna_model(sample.dna);
    ASSERT_EQ(model.status, DnaModelStatus::fitted) << model.reason;
    EXPECT_TRUE(model.debris_used);
    EXPECT_LT(model.debris_p_value, 0.01);
    EXPECT_GT(model.curve.debris_events, 0.0);
    expect_fractions_near(model, sample, 1.5);
    const double in_range = static_cast<double>(50000 + debris_in_range - model.events_below_range -
                                                model.events_above_range);
    EXPECT_NEAR(model.debris_percent, 100.0 * static_cast<double>(debris_in_range) / in_range, 2.0);
}

TEST(DnaModelTest, SaysWhyNoModelCouldBeFitted) {
    // Evenly spaced logarithms, from 1000 down to about 1.9, give a density that goes as 1/v: it
    // falls all the way and never turns into a peak.
    std::vector<double> falling;  // an exponential fall, no peak
    for (int i = 0; i < 5000; ++i)
        falling.push_back(1000.0 * std::exp(-static_cast<double>(i) / 800.0));
    std::vector<double> below_zero;  // a peak, but of negative DNA content
    for (double v : generated(cycling(2000, 4, 0.04)).dna) below_zero.push_back(-v);
    // Half the events sit at the lowest value and half at the highest. Both groups are far above
    // the 0.2% that makes a pile-up, so all 1000 are left out and too few remain, although 1000
    // were given.
    std::vector<double> two_values(1000, 1.0);
    std::fill(two_values.begin() + 500, two_values.end(), 2.0);
    struct Case {
        const char* name;
        std::vector<double> dna;
        std::vector<std::uint8_t> include;
        DnaModelStatus status;
        std::string reason_part;
    };
    // The order of the checks shows in these cases: identical values must be reported as having no
    // spread, not as a pile-up that leaves too few events.
    const std::vector<Case> cases = {
        {"no values", {}, {}, DnaModelStatus::too_few_events, "0 events with a DNA value"},
        {"three events",
         {50000.0, 51000.0, 100000.0},
         {},
         DnaModelStatus::too_few_events,
         "at least 100"},
        {"only missing values",
         std::vector<double>(1000, nan),
         {},
         DnaModelStatus::too_few_events,
         "0 events"},
        {"all masked out", std::vector<double>(1000, 5.0), std::vector<std::uint8_t>(1000, 0),
         DnaModelStatus::too_few_events, "0 events"},
        {"two values, both piled up",
         two_values,
         {},
         DnaModelStatus::too_few_events,
         "1000 events piled up"},
        {"all the same", std::vector<double>(1000, 52000.0), {}, DnaModelStatus::no_spread, "same"},
        {"falling", falling, {}, DnaModelStatus::no_peak, "no peak"},
        {"below zero", below_zero, {}, DnaModelStatus::no_peak, "positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DnaModel model = fit_dna_model(c.dna, c.include);
        EXPECT_EQ(model.status, c.status)
            << dna_model_status_code(model.status) << ": " << model.reason;
        // Looks for a fragment of the reason, so the rest of the wording can change without
        // breaking the test.
        EXPECT_NE(model.reason.find(c.reason_part), std::string::npos) << model.reason;
        // A refused fit leaves the histogram empty, so a caller can tell from the edges whether
        // there is anything to draw.
        EXPECT_TRUE(model.bin_edges.empty());
        EXPECT_FALSE(model.converged);
    }
}

// Inputs of every awkward kind give an answer, fitted or not, with finite
// figures, and never hang.
TEST(DnaModelTest, AwkwardInputsNeverBreakIt) {
    const std::vector<double> base = generated(cycling(3000, 9, 0.05)).dna;
    auto with = [&](std::vector<double> extra) {
        std::vector<double> v = base;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    // Half of all events share one value between the two peaks. That is not an end of the scale,
    // so the pile-up rule does not remove them.
    std::vector<double> half_one_value = base;
    half_one_value.insert(half_one_value.end(), 3000, 61234.5);
    std::vector<double> whole_small;
    for (int i = 0; i < 2000; ++i) whole_small.push_back(static_cast<double>(i % 4));
    // Brings the G1 peak to about 5.2e-306, close to the smallest normal double of about 2.2e-308,
    // where squares underflow to zero.
    std::vector<double> tiny;
    for (double v : base) tiny.push_back(v * 1e-310);
    // Brings the G1 peak to about 5.2e304, still finite but beyond the 1e300 limit for usable
    // values.
    std::vector<double> huge;
    for (double v : base) huge.push_back(v * 1e300);
    // 10007 is prime, so the products leave 10000 different remainders: a nearly gapless flat
    // histogram in scrambled order, with no real peak.
    std::vector<double> wide_uniform;
    for (int i = 0; i < 10000; ++i) wide_uniform.push_back(static_cast<double>((i * 7919) % 10007));
    // The first input is fitted again below by its index, so it must stay first. The 40 copies at
    // 1e12 or -1e12 are about 1.3% of the events, enough for a pile-up, while a single 1e300 is
    // about 0.03% and counts as out of range instead.
    const std::vector<std::vector<double>> inputs = {
        with({1e300, -1e300, 1e308, -1e308, inf, -inf, nan}),
        with(std::vector<double>(40, 1e12)),
        with(std::vector<double>(40, -1e12)),
        half_one_value,
        whole_small,
        tiny,
        huge,
        wide_uniform,
        {1.0, 2.0, 3.0},
        std::vector<double>(150, 0.0),
    };
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE(k);
        const DnaModel model = fit_dna_model(inputs[k]);
        // Holds for refused fits too, whose figures must stay finite, so a table can print them
        // without a special case.
        for (double figure : {model.g1_percent, model.s_percent, model.g2m_percent,
                              model.debris_percent, model.g1_mean, model.g2_mean, model.g1_cv,
                              model.g2_cv, model.g2_g1_ratio, model.reduced_chi_square}) {
            EXPECT_TRUE(std::isfinite(figure)) << dna_model_status_code(model.status);
        }
        for (const auto* bins :
             {&model.counts, &model.g1_bins, &model.s_bins, &model.g2m_bins, &model.debris_bins}) {
            EXPECT_TRUE(
                std::all_of(bins->begin(), bins->end(), [](double b) { return std::isfinite(b); }));
            // n bins have n + 1 edges, and with no histogram both are 0. Run over all the lists,
            // this also makes them equally long.
            EXPECT_EQ(bins->size() + (model.bin_edges.empty() ? 0 : 1), model.bin_edges.size());
        }
    }
    // The far outliers leave the fit of the sample itself as it was.
    const DnaModel clean = fit_dna_model(base);
    const DnaModel spiked = fit_dna_model(inputs[0]);
    ASSERT_EQ(spiked.status, DnaModelStatus::fitted);
    EXPECT_NEAR(spiked.g1_percent, clean.g1_percent, 0.05);
    EXPECT_EQ(spiked.events,
              clean.events + 2);  // 1e300 and -1e300; what lies beyond is no DNA content
    EXPECT_EQ(spiked.events_above_range, clean.events_above_range + 1);
    EXPECT_EQ(spiked.events_below_range, clean.events_below_range + 1);
}

TEST(DnaModelTest, WholeNumberChannelsAndPileUpsAtTheDetectorMaximum) {
    SampleOptions levels = cycling(50000, 6, 0.04);
    levels.shape = SampleShape::levels_256;  // DNA in 256 linear levels: G1 near level 51
    const Sample coarse = generated(levels);
    const DnaModel level_model = fit_dna_model(coarse.dna);
    ASSERT_EQ(level_model.status, DnaModelStatus::fitted) << level_model.reason;
    // The peak scales with the axis: 52000 * 256 / 262144 is about 50.8.
    EXPECT_NEAR(level_model.g1_mean, 52000.0 * 256.0 / 262144.0, 0.5);
    // Whole-number data needs bins of a whole width. With a width of 0.7, say, some bins would
    // hold no whole number at all and the histogram would show false gaps.
    EXPECT_EQ(level_model.bin_edges[1] - level_model.bin_edges[0], 1.0);
    expect_fractions_near(level_model, coarse, 2.0);

    SampleOptions saturated = cycling(50000, 6, 0.04);
    saturated.shape = SampleShape::saturated_20;
    const Sample piled = generated(saturated);
    const DnaModel piled_model = fit_dna_model(piled.dna);
    ASSERT_EQ(piled_model.status, DnaModelStatus::fitted) << piled_model.reason;
    // A fifth of the 50000 events.
    EXPECT_NEAR(static_cast<double>(piled_model.events_piled_up), 10000.0, 400.0);
    EXPECT_NEAR(piled_model.g1_mean, 52000.0, 200.0);
    EXPECT_NEAR(piled_model.g1_percent, piled.g1, 1.5);
}

TEST(DnaModelTest, TheMaskTakesTheSelectedValuesOnly) {
    const Sample sample = generated(cycling(20000, 3, 0.05));
    std::vector<double> with_noise = sample.dna;
    std::vector<std::uint8_t> include(sample.dna.size(), 1);
    for (int i = 0; i < 5000; ++i) {
        // The noise runs from 30000 to 129980, across both peaks, so a mask that was ignored would
        // change the histogram. The mask grows in step with the values, as it needs one entry for
        // each.
        with_noise.push_back(30000.0 + 20.0 * i);
        include.push_back(0);
    }
    const DnaModel masked = fit_dna_model(with_noise, include);
    const DnaModel alone = fit_dna_model(sample.dna);
    EXPECT_EQ(masked.events, sample.dna.size());
    // Exact equality is right here: the masked values leave the same histogram, and from there on
    // the arithmetic is the same.
    EXPECT_EQ(masked.g1_percent, alone.g1_percent);
    EXPECT_EQ(masked.counts, alone.counts);
}

// Every figure of the result, bit for bit.
std::string bits_of(const DnaModel& m) {
    std::string bits = dna_model_status_code(m.status) + m.reason;
    // Copies the raw bytes, since comparing with == would take 0.0 and -0.0 as equal and a NaN as
    // different from itself. A new figure in the result is covered only once it is added to the
    // lists below.
    auto put = [&](double v) { bits.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (double v : {m.g1_percent,
                     m.s_percent,
                     m.g2m_percent,
                     m.debris_percent,
                     m.g1_mean,
                     m.g2_mean,
                     m.g1_cv,
                     m.g2_cv,
                     m.g2_g1_ratio,
                     m.reduced_chi_square,
                     m.debris_p_value,
                     m.curve.g1_events,
                     m.curve.g1_mean,
                     m.curve.g1_sd,
                     m.curve.s_events,
                     m.curve.s_slope,
                     m.curve.g2_events,
                     m.curve.g2_mean,
                     m.curve.g2_sd,
                     m.curve.debris_events,
                     m.curve.debris_decay,
                     m.curve.debris_start}) {
        put(v);
    }
    for (const auto* bins :
         {&m.bin_edges, &m.counts, &m.g1_bins, &m.s_bins, &m.g2m_bins, &m.debris_bins}) {
        for (double v : *bins) put(v);
    }
    for (std::size_t n : {m.events, m.events_piled_up, m.events_below_range, m.events_above_range,
                          m.degrees_of_freedom, m.evaluations}) {
        bits.append(reinterpret_cast<const char*>(&n), sizeof n);
    }
    bits += m.debris_used ? 'd' : '-';
    bits += m.converged ? 'c' : '-';
    return bits;
}

// The same values give the same bits, in any order (the fit sees only the
// histogram, and counts are whole numbers).
TEST(DnaModelTest, SameValuesGiveTheSameBitsInAnyOrder) {
    std::vector<double> dna = generated({.events = 30000, .seed = 12, .dna_cv = 0.06}).dna;
    const std::string first = bits_of(fit_dna_model(dna));
    // A plain second run comes first: if it fails, state kept between calls is to blame and not
    // the order.
    EXPECT_EQ(bits_of(fit_dna_model(dna)), first);
    std::reverse(dna.begin(), dna.end());
    EXPECT_EQ(bits_of(fit_dna_model(dna)), first);
    // Standard libraries may shuffle differently from the same seed, which does no harm, as any
    // order must give the same bits.
    std::shuffle(dna.begin(), dna.end(), std::mt19937_64(5));
    EXPECT_EQ(bits_of(fit_dna_model(dna)), first);
}

// The figures of one sample exactly as written down: the same on every
// processor and standard library (the ARM64 and libc++ builds run this too).
// A change to the model or the fit changes them; write down the new ones then.
TEST(DnaModelTest, GivesTheSameBitsOnEveryPlatform) {
    const DnaModel model = fit_dna_model(generated({.events = 20000, .seed = 11}).dna);
    ASSERT_EQ(model.status, DnaModelStatus::fitted);
    // Hexadecimal literals state a double exactly, with no decimal rounding. These shares are
    // about 51.05, 34.96 and 13.99 percent.
    EXPECT_EQ(model.g1_percent, 0x1.986cfaad29d9dp+5);
    EXPECT_EQ(model.s_percent, 0x1.17a6f8c09e2adp+5);
    EXPECT_EQ(model.g2m_percent, 0x1.bfb03248dfed7p+3);
    EXPECT_EQ(model.g1_cv, 0x1.f7a36a755a765p+1);
    EXPECT_EQ(model.g2_g1_ratio, 0x1.00f01d86a79a8p+1);
    EXPECT_EQ(model.reduced_chi_square, 0x1.0208ab2f0fd2bp+0);
    // The solver stops on a tolerance, so a tiny rounding difference can add or drop a step; the
    // count shows that even when the figures look alike.
    EXPECT_EQ(model.evaluations, 69u);
}

// The curve evaluated over any bins gives the fit's own bins over its bins,
// and over the whole axis the components' areas.
TEST(DnaModelTest, TheCurveDrawsOverAnyBins) {
    Sample sample = generated(cycling(20000, 2, 0.05));
    // A flat shelf from 20000 to 28997, below the G1 peak.
    for (int i = 0; i < 3000; ++i) sample.dna.push_back(20000.0 + 3.0 * i);  // debris-like
    const DnaModel model = fit_dna_model(sample.dna);
    ASSERT_EQ(model.status, DnaModelStatus::fitted);
    for (std::size_t k = 0; k + 1 < model.bin_edges.size(); k += 7) {
        const DnaModelEvents e =
            dna_model_events_between(model.curve, model.bin_edges[k], model.bin_edges[k + 1]);
        // Equal to the last bit, so the fit's own bins and this function must share one
        // computation; a second formula, even an equivalent one, could round differently.
        EXPECT_EQ(e.g1, model.g1_bins[k]);
        EXPECT_EQ(e.s, model.s_bins[k]);
        EXPECT_EQ(e.g2m, model.g2m_bins[k]);
        EXPECT_EQ(e.debris, model.debris_bins[k]);
    }
    // The limits lie so far outside the peaks that the Gaussians' tails beyond them are nothing. S
    // has no area check of its own, as s_events is its area before broadening; it enters through
    // the G1 share below, which leaves debris out.
    const DnaModelEvents all = dna_model_events_between(model.curve, -1e9, 1e9);
    EXPECT_NEAR(all.g1, model.curve.g1_events, 1e-6 * model.curve.g1_events);
    EXPECT_NEAR(all.g2m, model.curve.g2_events, 1e-6 * model.curve.g2_events);
    EXPECT_NEAR(100.0 * all.g1 / (all.g1 + all.s + all.g2m), model.g1_percent, 1e-6);
    // Limits in the wrong order give nothing rather than negative events.
    EXPECT_EQ(dna_model_events_between(model.curve, 5.0, 1.0).total(), 0.0);
    // The default curve has standard deviations of 0, so this also requires that no division by
    // them turns the result into a NaN.
    EXPECT_EQ(dna_model_events_between(DnaModelCurve{}, 0.0, 1e6).total(), 0.0);
}

}  // namespace
