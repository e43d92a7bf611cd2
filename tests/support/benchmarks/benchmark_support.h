// What the speed and memory benchmarks share: their sample export, work done
// in a child process (so that the memory of making a sample does not count in
// a benchmark's peak resident size, or so that one step's peak is measured
// alone), and the thread counts they compare. Needs no test framework.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testing_support {

// The peak resident set size of this process so far, in MiB.
double peak_rss_mib();

struct ChildRun {
    int exit_status = 0;
    double peak_rss_bytes = 0;  // the child's own
};

// Runs `work` in a child process and waits for it: the child's exit status is
// what `work` returns. Aborts when no child can be started and when the child
// does not exit (an exception that escapes `work` ends it by a signal).
ChildRun run_in_child(const std::function<int()>& work);

// Runs `work` in a child process; aborts unless it returns.
void run_in_child_or_abort(const std::function<void()>& work);

// Writes the benchmarks' host export to `path`: a million events of the
// sample's 13 channels and 17 more columns (30 columns), seed 7. Throws
// std::runtime_error when it cannot be written.
void write_benchmark_sample(const std::string& path);

// The number of CPUs this process may use, as a benchmark argument.
std::int64_t all_cpus();

// For a benchmark's ->Apply(): the argument "threads", 1 and all_cpus().
template <typename Benchmark>
void on_one_thread_and_all_cpus(Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(all_cpus())->ArgName("threads");
}

}  // namespace testing_support
