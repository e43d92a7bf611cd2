// Writing a result file whole. A regular file (or a path where nothing stands
// yet) is written to a temporary file beside it and renamed over the path only
// once complete, so the path holds either its earlier file or the complete new
// one. A pipe or device at the path is written to directly.
//
// The temporary file names this program, process and host, and is registered
// while it exists, so that a run ended by SIGINT, SIGTERM or SIGHUP removes it
// and a later run writing the same path removes those of killed runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Takes the next piece of a file's content; returns 0, or the system error
// that stopped the writing (the producer then stops and returns it).
using ResultPieceSink = std::function<int(std::string_view piece)>;
// Hands a file's content to `put` in pieces, in order; returns 0, or what
// `put` returned when it stopped. May throw RunFailure or std::bad_alloc.
using ResultPieces = std::function<int(const ResultPieceSink& put)>;

// Writes `content` to `path`, replacing any file there. `what` names the file
// in the report ("output CSV"). Throws RunFailure naming the path and the
// system's reason when the file cannot be written; nothing is left behind then.
void write_result_file(const std::string& path, std::string_view content, std::string_view what);

// The same for content made piece by piece as it is written (a file too
// large to be held whole). Should `pieces` throw, nothing is left behind
// either, and the exception goes on.
void write_result_file(const std::string& path, const ResultPieces& pieces, std::string_view what);
