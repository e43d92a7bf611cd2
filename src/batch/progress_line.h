// The progress line a batch keeps on a terminal's standard error: samples
// done, failed, and the time left, redrawn in place as samples finish.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

// "12/96 samples done, 1 failed, about 1:05 left"; the time left is the time
// per finished sample so far times the samples still to come, and is left
// out until a sample has finished and once all have.
std::string progress_text(std::size_t done, std::size_t failed, std::size_t total,
                          double elapsed_seconds);

// Seconds as the progress line writes them: "0:07", "12:30", "2:05:00".
std::string clock_text(double seconds);

struct ProgressLine {
    std::ostream* err = nullptr;  // null: no progress line (not a terminal)
    std::size_t total = 0;
    std::size_t done = 0;
    std::size_t failed = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::size_t shown = 0;  // characters of the line on screen
};

// Redraws the line (nothing without a stream).
void show_progress(ProgressLine& line);

// Counts one finished sample and redraws the line.
void count_sample(ProgressLine& line, bool failed);

// Blanks the line, so that what follows starts at the left margin.
void clear_progress(ProgressLine& line);
