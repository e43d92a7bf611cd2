// The FCS file as the reader sees it: opened once, read by byte ranges, and
// checked at the end against its size and modification time at opening, so
// that a file that another program writes or replaces while it is read is
// reported instead of being read half old, half new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FcsInputFile {
    std::string path;
    int fd = -1;
    std::uint64_t size = 0;  // bytes at opening
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    FcsInputFile() = default;
    FcsInputFile(const FcsInputFile&) = delete;
    FcsInputFile& operator=(const FcsInputFile&) = delete;
    ~FcsInputFile();
};

// Opens `path` for reading and notes its size and modification time. Throws
// RunFailure when it cannot be opened or is not a regular file.
void open_input_file(FcsInputFile& file, const std::string& path);

// Reads `length` bytes at byte `offset` into `out`. The range must lie inside
// the size at opening; a file that ends sooner has changed while it was read,
// and that is what the RunFailure thrown then says.
void read_input_range(const FcsInputFile& file, std::uint64_t offset, std::size_t length,
                      char* out);

// Throws RunFailure when the file's size or modification time now differ
// from those at opening.
void check_input_unchanged(const FcsInputFile& file);

// The report of a file that changed while it was read, `detail` saying how.
[[noreturn]] void input_changed(const FcsInputFile& file, const std::string& detail);
