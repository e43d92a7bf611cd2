#include "benchmark_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "parallel/cpu_count.h"
#include "sample.h"

namespace testing_support {

namespace {

// ru_maxrss is in bytes on macOS, in KiB on Linux.
double rss_bytes(long maxrss) {
#if defined(__APPLE__)
    return static_cast<double>(maxrss);
#else
    return static_cast<double>(maxrss) * 1024.0;
#endif
}

}  // namespace

double peak_rss_mib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return rss_bytes(usage.ru_maxrss) / (1024.0 * 1024.0);
}

ChildRun run_in_child(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) _exit(work());
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) std::abort();
    ChildRun run;
    run.exit_status = WEXITSTATUS(status);
    run.peak_rss_bytes = rss_bytes(usage.ru_maxrss);
    return run;
}

void run_in_child_or_abort(const std::function<void()>& work) {
    const ChildRun run = run_in_child([&] {
        work();
        return 0;
    });
    if (run.exit_status != 0) std::abort();
}

void write_benchmark_sample(const std::string& path) {
    SampleOptions options;
    options.events = 1'000'000;
    options.seed = 7;
    options.extra_columns = 17;  // 13 channels of the sample + 17 = 30 columns
    std::ofstream csv(path, std::ios::binary);
    write_sample(csv, options);
    csv.close();
    if (!csv) throw std::runtime_error("cannot write the sample " + path);
}

std::int64_t all_cpus() { return static_cast<std::int64_t>(usable_cpu_count()); }

}  // namespace testing_support
