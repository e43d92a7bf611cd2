// An input file as the readers see it: opened once, read in blocks, and
// checked at its end against what it was when it was opened, so that a file
// that is still being written (or is cut short) while it is read ends the run
// instead of giving its broken last record as data.
//
// A regular file is read at offsets (several blocks may be read at once) and
// checked: its size and modification time at the end must be those it had
// when it was opened, and, read from its start to its end, it must have held
// exactly that many bytes. A file read by byte ranges (FCS) is checked the
// same way, its ranges having to lie inside the size it had when opened. A
// pipe, FIFO or device has no size to compare: it is read in order to its end
// and cannot be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "input_stamp.h"

struct InputFile {
    std::string path;  // as given, for reports
    int fd = -1;
    bool regular = false;  // read at offsets and checked at the end
    std::uint64_t size_at_open = 0;
    std::timespec modified_at_open{};
    std::uint64_t device = 0;  // st_dev and st_ino at opening
    std::uint64_t inode = 0;
    // Set when a read saw the file end early and then go on (bytes beyond a
    // short read): it grew or shrank between two reads.
    bool seen_changing = false;
    // A file read in order: bytes already taken from it (peek_start) that the
    // next reads give first.
    std::string pending;
    // A file read in order and then kept (keep_in_memory): its bytes, in
    // blocks of memory_block_bytes, which reads at offsets then come from.
    std::vector<std::string> memory;

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();
};

inline constexpr std::size_t memory_block_bytes = std::size_t{1} << 20;

// What the file was when opened: its device, inode, size and modification
// time; all zero for a file that is no regular one.
InputStamp input_stamp(const InputFile& file);

// Opens `path` for reading and notes its size and modification time. Throws
// RunFailure when it does not exist, is a directory or may not be read.
void open_input(InputFile& file, const std::string& path);

// Up to `size` bytes of the file's start: read at offset 0 from a regular
// file, and from any other read in order and kept in `pending`, so that the
// next reads give them again. Throws RunFailure when a read fails.
std::string peek_start(InputFile& file, std::size_t size);

// Reads a file read in order to its end and keeps its bytes, so that it can
// be read at offsets like a regular file (its size_at_open then being its
// length); it is not checked for changes. Throws RunFailure when a read fails.
void keep_in_memory(InputFile& file);

// Reads up to `size` bytes at `offset` of a regular file (or one kept in
// memory) into `dest`, fewer only at the end of the file. Throws nothing: returns the bytes read,
// or sets `error` to the system's error number. Safe to call from several threads at once.
std::size_t read_input_at(const InputFile& file, std::uint64_t offset, char* dest, std::size_t size,
                          int& error) noexcept;

// Reads exactly `size` bytes at `offset` of a regular file into `dest`, a
// range that lies inside the size the file had when opened. Throws RunFailure
// when the read fails, and when the file ends before the range does: it
// changed while it was read (input_change_report, as if the reading ended
// there). Safe to call from several threads at once.
void read_input_range(const InputFile& file, std::uint64_t offset, char* dest, std::size_t size);

// Reads up to `size` bytes of a file read in order (a pipe, FIFO or device),
// fewer only at its end. Throws RunFailure when the read fails.
std::size_t read_input_in_order(InputFile& file, char* dest, std::size_t size);

// The report of an input read from its start that changed while it was
// read, or "" when it is as it was when opened: the file's name, that it
// changed while it was read, and how. `bytes_read` is what was read from it;
// `at_end` says that the reading reached its end, so that fewer bytes than it
// held when opened mean that it was cut short. Always "" for a file read in
// order (a pipe, FIFO or device).
std::string input_change_report(const InputFile& file, std::uint64_t bytes_read, bool at_end);

// The same for a file read by byte ranges: only its size and modification
// time are compared with those at opening.
std::string input_change_report(const InputFile& file);

// Throw RunFailure with input_change_report when it is not empty.
void check_input_unchanged(const InputFile& file, std::uint64_t bytes_read, bool at_end);
void check_input_unchanged(const InputFile& file);

// The report of a read that the system refused, `error` its error number.
std::string input_read_failure(const InputFile& file, int error);

// Called by the readers after every block they read, with the bytes read so
// far. Tests use it to change a file at a known point of the read; nothing
// else sets it. Pass an empty function to remove it.
using InputReadHook = std::function<void(const std::string& path, std::uint64_t bytes_read)>;
void set_input_read_hook(InputReadHook hook);
void after_input_block(const InputFile& file, std::uint64_t bytes_read);
