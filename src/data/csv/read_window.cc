/*
 * Keeps a sliding buffer over the input and cuts records out of it in order. next_record scans
 * from `begin`; when the bytes run out in the middle of a record, refill_window moves the rest to
 * the front, makes room and reads on, and the scan starts that record again. `begin`, `end` and
 * `line` carry the position between calls, so size_window has to run before the first of them. A
 * refill may move the buffer, which ends the life of pointers into it.
 */
#include "data/csv/read_window.h"

#include <cstring>
#include <new>
#include <vector>

#include "parallel/for_each_index.h"
#include "run_failure.h"

namespace {

void resize_buffer(ReadWindow& w, std::size_t capacity) {
    // A failed realloc leaves the old block valid and still owned by the window. A successful one
    // has already given it up, so the owner must release that pointer before taking the new one,
    // or it would be freed twice.
    char* moved = static_cast<char*>(std::realloc(w.buffer.get(), capacity));
    if (moved == nullptr) throw std::bad_alloc();
    (void)w.buffer.release();
    w.buffer.reset(moved);
    w.capacity = capacity;
}

// Reads the free room of a regular file's buffer, one block per task. A block
// that comes back short is where the file ends; a later block that still
// holds bytes means the file changed between the two reads.
void read_blocks_at(ReadWindow& w) {
    const std::size_t room = w.capacity - w.end;
    const std::size_t block = w.block_bytes;
    // Rounded up: a room of 10 bytes in blocks of 4 makes three reads of 4, 4 and 2.
    const std::size_t blocks = (room + block - 1) / block;
    std::vector<std::size_t> got(blocks, 0);
    std::vector<int> errors(blocks, 0);
    char* const dest = w.data() + w.end;
    // Side by side once there is enough to read that it pays.
    const std::size_t grain = room < (std::size_t{1} << 20) ? blocks : 1;
    parallel_for_each_index(blocks, grain, [&](std::size_t i) {
        const std::size_t offset = i * block;
        const std::size_t size = std::min(block, room - offset);
        got[i] = read_input_at(w.file, w.bytes_read + offset, dest + offset, size, errors[i]);
    });
    std::size_t total = 0;
    bool ended = false;
    // Only bytes up to the first short block count, which keeps the data free of gaps: with blocks
    // of 4, 4 and 2, reads of 4, 1 and 0 add 5 bytes and set eof. A file that exactly fills the
    // room is found to have ended at the next refill.
    for (std::size_t i = 0; i < blocks; ++i) {
        if (errors[i] != 0) {
            throw RunFailure(input_read_failure(w.file, errors[i]));
        }
        if (ended) {
            if (got[i] > 0) w.file.seen_changing = true;
            continue;
        }
        total += got[i];
        ended = got[i] < std::min(block, room - i * block);
    }
    w.end += total;
    w.bytes_read += total;
    w.eof = ended;
}

void read_in_order(ReadWindow& w) {
    const std::size_t room = w.capacity - w.end;
    const std::size_t got = read_input_in_order(w.file, w.data() + w.end, room);
    w.end += got;
    w.bytes_read += got;
    // This relies on read_input_in_order returning less than asked only at the end of the input.
    w.eof = got < room;
}

}  // namespace

void open_window(ReadWindow& w, const std::string& path) { open_input(w.file, path); }

void open_window(ReadWindow& w, const std::string& path, std::size_t capacity,
                 std::size_t block_bytes) {
    open_window(w, path);
    size_window(w, capacity, block_bytes);
}

void size_window(ReadWindow& w, std::size_t capacity, std::size_t block_bytes) {
    // Doubling a capacity of 0 would never grow it, and a block size of 0 would divide by zero.
    w.normal_capacity = capacity < 1 ? 1 : capacity;
    w.block_bytes = block_bytes < 1 ? 1 : block_bytes;
    resize_buffer(w, w.normal_capacity);
    w.begin = w.end = 0;
    w.line = 1;
    w.eof = false;
    w.started = false;
    w.bytes_read = 0;
}

void refill_window(ReadWindow& w) {
    const std::size_t kept = w.end - w.begin;
    if (w.begin > 0) {
        std::memmove(w.data(), w.data() + w.begin, kept);
        w.begin = 0;
        w.end = kept;
    }
    // Resizing comes after the move to the front, as shrinking would otherwise cut off unread
    // bytes. With a normal size of 64 and a buffer grown to 256, 40 bytes kept leave it alone,
    // while 30 bring it back to 64 with over half of it free.
    if (kept == w.capacity) {
        resize_buffer(w, w.capacity * 2);
    } else if (w.capacity > w.normal_capacity && kept <= w.normal_capacity / 2) {
        resize_buffer(w, w.normal_capacity);
    }
    if (w.eof) return;
    if (w.file.regular) {
        read_blocks_at(w);
    } else {
        read_in_order(w);
    }
    after_input_block(w.file, w.bytes_read);
}

std::string scan_failure_report(const std::string& path, const CsvError& error) {
    return path + ": line " + std::to_string(error.line) + ", field " +
           std::to_string(error.field) + ": " + error.what;
}

bool next_record(ReadWindow& w, CsvRecord& record) {
    // A buffer may start smaller than the three-byte mark, so refills go on until three bytes are
    // held or the file ends.
    if (!w.started) {
        while (w.end - w.begin < 3 && !w.eof) refill_window(w);
        if (w.end - w.begin >= 3 && std::memcmp(w.data() + w.begin, "\xEF\xBB\xBF", 3) == 0) {
            w.begin += 3;
        }
        w.started = true;
    }
    for (;;) {
        char* const buf = w.data();
        char* const end = buf + w.end;
        CsvCursor at{buf + w.begin, w.line};
        CsvScan scanned = skip_empty_lines(at, end, end, w.eof);
        // Empty lines are consumed at once, even if more bytes are needed, but a record stays
        // unconsumed until it is complete.
        w.begin = static_cast<std::size_t>(at.p - buf);
        w.line = at.line;
        if (scanned == CsvScan::end) return false;
        if (scanned == CsvScan::record) {
            CsvError error;
            scanned = scan_record(at, end, w.eof, record, error);
            if (scanned == CsvScan::failed)
                throw RunFailure(scan_failure_report(w.file.path, error));
        }
        if (scanned == CsvScan::need_more) {
            refill_window(w);
            continue;
        }
        // Undoing the quotes rewrites the buffer, so it waits for a complete record; a repeated
        // scan would otherwise read altered text.
        if (record.doubled_quotes) {
            CsvFieldList& fields = record.fields;
            for (std::size_t i = 0; i < fields.count; ++i) undo_doubled_quotes(fields.items[i]);
        }
        w.begin = static_cast<std::size_t>(at.p - buf);
        w.line = at.line;
        return true;
    }
}
