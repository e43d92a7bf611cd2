#include "batch/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

std::string clock_text(double seconds) {
    const long total = seconds > 0 ? std::lround(seconds) : 0;
    const long hours = total / 3600;
    const long minutes = total / 60 % 60;
    const long rest = total % 60;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", minutes, rest);
    }
    return text;
}

std::optional<double> seconds_left(std::size_t done, std::size_t total, double work_seconds,
                                   std::size_t threads) {
    if (done == 0 || done >= total) return std::nullopt;
    const std::size_t left = total - done;
    const std::size_t sharing = std::max<std::size_t>(1, std::min(threads, left));
    return work_seconds / static_cast<double>(done) * static_cast<double>(left) /
           static_cast<double>(sharing);
}

std::string progress_text(std::size_t done, std::size_t failed, std::size_t total,
                          std::optional<double> left) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " samples done, " +
                       std::to_string(failed) + " failed";
    if (left) text += ", about " + clock_text(*left) + " left";
    return text;
}

void show_progress(ProgressLine& line) {
    if (line.err == nullptr) return;
    const std::string text =
        progress_text(line.done, line.failed, line.total,
                      seconds_left(line.done, line.total, line.work_seconds, line.threads));
    // Spaces cover what is left of a longer earlier line.
    const std::size_t pad = line.shown > text.size() ? line.shown - text.size() : 0;
    *line.err << '\r' << text << std::string(pad, ' ');
    if (pad > 0) *line.err << '\r' << text;
    line.err->flush();
    line.shown = text.size();
}

void count_sample(ProgressLine& line, bool failed, double seconds) {
    ++line.done;
    line.work_seconds += seconds;
    if (failed) ++line.failed;
    show_progress(line);
}

void clear_progress(ProgressLine& line) {
    if (line.err == nullptr || line.shown == 0) return;
    *line.err << '\r' << std::string(line.shown, ' ') << '\r';
    line.err->flush();
    line.shown = 0;
}
