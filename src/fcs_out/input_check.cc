/*
 * Makes sure that a second read of the input sees what the run read, and words the failures when
 * it does not. open_input_again checks the file before its events are read; throw_events_changed
 * is for callers that have counted the events afterwards. Both end their messages with
 * not_written, so the user learns which output is absent.
 */
#include "fcs_out/input_check.h"

#include "base/error_text.h"
#include "run_failure.h"

namespace {

std::string not_written(const std::string& out_path) {
    return "; the FCS file '" + error_text(out_path, 200) +
           "' is made from a second read of the input and was not written";
}

}  // namespace

void open_input_again(InputFile& file, const std::string& path, const InputStamp& stamp,
                      const std::string& out_path) {
    // Comes before the open, since opening a named pipe can wait for a writer.
    if (!stamp.regular) {
        throw RunFailure(path +
                         ": not a regular file (a pipe or device), which cannot be read "
                         "a second time" +
                         not_written(out_path));
    }
    try {
        open_input(file, path);
    } catch (const RunFailure& failure) {
        // Thrown anew to add the output file to the reason the open gave.
        throw RunFailure(failure.what() + not_written(out_path));
    }
    // Needs the opened file, so it follows open_input.
    if (!(input_stamp(file) == stamp)) {
        throw RunFailure(path +
                         ": the input file changed after its events were read (another "
                         "file stands at its path, or its size or modification time "
                         "differ)" +
                         not_written(out_path));
    }
}

void throw_events_changed(const std::string& path, std::uint64_t found, std::uint64_t expected,
                          const std::string& out_path) {
    throw RunFailure(path + ": read again, the input holds " + std::to_string(found) +
                     " events where " + std::to_string(expected) +
                     " were classified: it changed after its events were read" +
                     not_written(out_path));
}
