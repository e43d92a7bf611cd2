// The DNA model on realistic samples of 10k, 100k and 1M events (the sample
// generator's DNA values, made once per size): the whole fit, from the raw
// values to the result, and the fit of the histogram alone.
#include <benchmark/benchmark.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dna_model/curve_fit.h"
#include "dna_model/cycle_curve.h"
#include "dna_model/dna_model.h"
#include "sample.h"

namespace {

const std::vector<double>& dna_values(std::size_t events) {
    static std::map<std::size_t, std::vector<double>> made;
    auto found = made.find(events);
    if (found != made.end()) return found->second;
    std::ostringstream csv;
    write_sample(csv, {.events = events, .seed = 1});
    std::vector<double> dna;
    std::istringstream lines(csv.str());
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::size_t at = 0;
        for (int k = 0; k < 6; ++k) at = line.find(',', at) + 1;  // DAPI-A
        dna.push_back(std::stod(line.substr(at, line.find(',', at) - at)));
    }
    return made.emplace(events, std::move(dna)).first->second;
}

void BM_FitDnaModel(benchmark::State& state) {
    const std::vector<double>& dna = dna_values(static_cast<std::size_t>(state.range(0)));
    DnaModel model;
    for (auto _ : state) {
        model = fit_dna_model(dna);
        benchmark::DoNotOptimize(model.g1_percent);
    }
    state.counters["bins"] = static_cast<double>(model.counts.size());
    state.counters["evaluations"] = static_cast<double>(model.evaluations);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FitDnaModel)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The solver's part: the plain curve fitted to the histogram the whole fit
// made, from the whole fit's answer moved away a little.
void BM_FitCurveToHistogram(benchmark::State& state) {
    const DnaModel model = fit_dna_model(dna_values(static_cast<std::size_t>(state.range(0))));
    const double unit = model.curve.g1_mean;
    std::vector<double> edges;
    for (double e : model.bin_edges) edges.push_back(e / unit);
    CurveShape start;
    start.g1_events = 0.8 * model.curve.g1_events;
    start.g1_mean = 1.02;
    start.g1_sd = 1.2 * model.curve.g1_sd / unit;
    start.s_events = 1.2 * model.curve.s_events;
    start.g2_events = 0.8 * model.curve.g2_events;
    start.g2_ratio = 2.0;
    start.g2_sd = 2.0 * start.g1_sd;
    const std::vector<double> theta = curve_theta(start, false);
    CurveFit fit;
    for (auto _ : state) {
        fit = fit_curve(edges, model.counts, theta, {}, edges.front());
        benchmark::DoNotOptimize(fit.chi_square);
    }
    state.counters["bins"] = static_cast<double>(model.counts.size());
    state.counters["evaluations"] = static_cast<double>(fit.evaluations);
}
BENCHMARK(BM_FitCurveToHistogram)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
