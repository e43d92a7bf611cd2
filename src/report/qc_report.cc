#include "report/qc_report.h"

#include "base/version.h"
#include "output/result_file.h"
#include "report/report_html.h"

RunStart run_start_now() { return {std::time(nullptr), std::chrono::steady_clock::now()}; }

std::string local_time_text(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return "unknown";
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return length == 0 ? std::string("unknown") : std::string(text, length);
}

void write_qc_report(const RunSettings& settings, const EventData& data, const RunStart& start) {
    write_qc_report(settings, data, start, review_sample(data.table));
}

void write_qc_report(const RunSettings& settings, const EventData& data, const RunStart& start,
                     const SampleReview& review) {
    RunFacts facts;
    facts.input_path = settings.input_path.value_or("");
    facts.run_id = settings.shared.run_id.value_or("");
    facts.started = local_time_text(start.calendar);
    facts.version = std::string(program_version());
    facts.patterns = settings.shared.selected_features.value_or(std::vector<std::string>{});
    facts.fcs = data.fcs;
    facts.input_notes = data.input_notes;
    facts.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start.steady).count();

    const std::string page = report_html(facts, data.table, review);
    write_result_file(*settings.qc_report_path, page, "QC report");
}
