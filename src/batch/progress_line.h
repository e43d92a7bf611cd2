// The progress line a batch keeps on a terminal's standard error: samples
// done, failed, and the time left, redrawn in place as samples finish.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

// The time the batch still needs: the samples to come, at the mean time a
// finished sample took, shared among the threads (no more threads than
// samples left). Absent until a sample has finished and once all have.
std::optional<double> seconds_left(std::size_t done, std::size_t total, double work_seconds,
                                   std::size_t threads);

// "12/96 samples done, 1 failed, about 1:05 left", without the time when
// there is none.
std::string progress_text(std::size_t done, std::size_t failed, std::size_t total,
                          std::optional<double> left);

// Seconds as the progress line writes them: "0:07", "12:30", "2:05:00".
std::string clock_text(double seconds);

struct ProgressLine {
    std::ostream* err = nullptr;  // null: no progress line (not a terminal)
    std::size_t total = 0;
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t threads = 1;
    double work_seconds = 0.0;  // the finished samples' times together
    std::size_t shown = 0;      // characters of the line on screen
};

// Redraws the line (nothing without a stream).
void show_progress(ProgressLine& line);

// Counts one finished sample, which took `seconds`, and redraws the line.
void count_sample(ProgressLine& line, bool failed, double seconds);

// Blanks the line, so that what follows starts at the left margin.
void clear_progress(ProgressLine& line);
