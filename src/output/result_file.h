// Writing a result file whole. A regular file (or a path where nothing stands
// yet) is written to a temporary file beside it and renamed over the path only
// once complete, so the path holds either its earlier file or the complete new
// one. A pipe or device at the path is written to directly.
//
// The temporary file names this program, process and host, and is registered
// while it exists, so that a run ended by SIGINT, SIGTERM or SIGHUP removes it
// and a later run writing the same path removes those of killed runs.
#pragma once

#include <string>
#include <string_view>

// Writes `content` to `path`, replacing any file there. `what` names the file
// in the report ("output CSV"). Throws RunFailure naming the path and the
// system's reason when the file cannot be written; nothing is left behind then.
void write_result_file(const std::string& path, std::string_view content, std::string_view what);
