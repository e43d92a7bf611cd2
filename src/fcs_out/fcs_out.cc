/*
 * Opens the run's input a second time, tells FCS from CSV by its first bytes and hands it to the
 * matching writer, with the phases, run ID and offset limit gathered in one FcsOutRun.
 */
#include "fcs_out/fcs_out.h"

#include <utility>

#include "data/fcs/fcs_reader.h"
#include "data/input_file.h"
#include "fcs_out/from_csv.h"
#include "fcs_out/from_fcs.h"
#include "fcs_out/input_check.h"
#include "fcs_out/label_parameters.h"

void write_fcs_out(const RunSettings& settings, const EventData& data, std::uint64_t offset_limit) {
    const std::string& out_path = *settings.fcs_out_path;
    FcsOutRun run;
    // Points into `data`, which must outlive the writer's work.
    run.phases = &data.table.phase;
    run.run_id = settings.shared.run_id.value_or("");
    run.offset_limit = offset_limit;

    InputFile file;
    open_input_again(file, *settings.input_path, data.input_stamp, out_path);
    // Told apart by content, as the run's read did.
    if (starts_as_fcs(peek_start(file, 6))) {
        write_from_fcs(file, run, out_path);
    } else {
        write_from_csv(std::move(file), data.input_stamp, run, out_path);
    }
}
