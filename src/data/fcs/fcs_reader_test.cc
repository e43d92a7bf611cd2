// The FCS reader as a whole: a supplemental TEXT segment at fault, a file
// that changes while it is read, and telling FCS input from CSV by content.
#include "data/fcs/fcs_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/read_data.h"
#include "fcs_read_helpers.h"
#include "fifo_writer.h"
#include "parallel/thread_limit.h"
#include "read_hook.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::expect_fault_reports;
using testing_support::fcs_bytes;
using testing_support::FcsDataSet;
using testing_support::ReadHook;
using testing_support::rewrite_in_place;
using testing_support::TempDir;
using testing_support::three_channels;
using testing_support::values_of;
using testing_support::write_fcs_file;
using testing_support::write_file;
using Events = testing_support::FcsEvents;

// The offsets 900 and 90000 come back in the expected report as the segment's byte range, so a
// change to either has to be made in the report too.
TEST(FcsReaderTest, SupplementalTextPastTheEnd) {
    expect_fault_reports({
        {"supplemental TEXT past the end",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.keywords.emplace_back("$BEGINSTEXT", "900");
             s.keywords.emplace_back("$ENDSTEXT", "90000");
         },
         "supplemental TEXT segment (bytes 900-90000) ends past the end of the file"},
    });
}

// One read is first observed undisturbed to learn how often the hook is called and with what
// counts. The cases after it then use those call numbers to change the file at a chosen moment, so
// a change in chunking or in the order of reads shows in the first half before it confuses the
// second.
TEST(FcsReaderTest, FileThatChangesWhileItIsReadEndsTheRead) {
    Events events;
    for (int i = 0; i < 200; ++i) events.push_back({double(i), double(i % 7), double(3 * i)});
    const testing_support::FcsImage image = testing_support::build_fcs({three_channels(events)});
    const std::string content = fcs_bytes({three_channels(events)});
    const std::uint64_t size = content.size();
    const std::uint64_t data_begin = image.pieces.back().first;  // the TEXT's end + 1
    // 64 is not a multiple of 6, so a chunk rounds down to 10 whole events, or 60 bytes, and the
    // 200 events make 20 chunks.
    const std::size_t chunk_bytes = 64;                          // 10 events of 6 bytes a chunk
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_file(path, content);

    // Unchanged, the hook is called after the HEADER, the TEXT and every
    // round of DATA chunks, with the bytes read so far.
    for (std::size_t threads : {1u, 3u}) {
        std::vector<std::uint64_t> calls;
        ReadHook hook([&](const std::string& p, std::uint64_t read) {
            if (p == path) calls.push_back(read);
        });
        const EventData data = with_thread_limit(threads, [&] {
            return read_fcs_file(path, {"A", "B", "C"}, Compensation::apply, chunk_bytes);
        });
        EXPECT_EQ(data.table.num_events, 200u);
        // Stops the test here when there are too few calls, because the lines below index the
        // first two and take the last.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], 58u);                       // the HEADER's fields
        // The counts add up the bytes read, not positions in the file: the gap between the
        // HEADER's 58 bytes and byte 256 is not in them.
        EXPECT_EQ(calls[1], 58u + (data_begin - 256));  // and the TEXT at byte 256
        EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
        EXPECT_EQ(calls.back(), calls[1] + 1200);  // and the 1200 bytes of DATA
        // Two calls come before the DATA. One thread reads one chunk a round, so 20 chunks give 2
        // + 20 = 22 calls; three threads read three a round, so 7 rounds, the last of 2 chunks,
        // give 2 + 7 = 9.
        EXPECT_EQ(calls.size(), threads == 1 ? 22u : 9u) << threads << " threads";
    }
    // The 5 steps over "$TOT/" to the first digit of 200, where a case below writes 900 without
    // changing the length.
    const std::uint64_t tot_value = content.find("$TOT/200/") + 5;
    // When the keyword is not found, npos + 5 wraps round to a small number, so the check has to
    // compare with the same wrapped sum and not with npos.
    ASSERT_NE(tot_value, std::string::npos + 5);

    struct Case {
        const char* name;
        std::size_t call;  // the hook's call that changes the file; 99: its last
        std::function<void(const std::string& path)> change;
        std::string report;  // after "<path>: the input changed while it was read ("
    };
    const std::string went_from = "its size went from " + std::to_string(size) + " to ";
    // Call 0 follows the HEADER and call 2 the first round of DATA. By call 2 one thread has read
    // 60 bytes of DATA and three threads 180, so the cut at 100 and the rewrite at 150 fall ahead
    // of what one thread has read but inside what three have. Appending and cutting change the
    // size and are reported with both sizes; the rewrites keep the length, so the report can only
    // say that the file was modified.
    const std::vector<Case> cases = {
        {"appended after the HEADER", 0,
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "1,2"; },
         went_from + std::to_string(size + 3) + " bytes)"},
        {"appended during the DATA", 2,
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "1,2"; },
         went_from + std::to_string(size + 3) + " bytes)"},
        {"appended after the DATA", 99,
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "1,2"; },
         went_from + std::to_string(size + 3) + " bytes)"},
        {"cut short inside the TEXT", 0, [](const std::string& p) { ::truncate(p.c_str(), 300); },
         went_from + "300 bytes)"},
        {"cut short during the DATA", 2,
         [&](const std::string& p) { ::truncate(p.c_str(), static_cast<off_t>(data_begin + 100)); },
         went_from + std::to_string(data_begin + 100) + " bytes)"},
        {"rewritten during the DATA", 2,
         [&](const std::string& p) { rewrite_in_place(p, data_begin + 150, "xyz"); },
         "it was modified)"},
        // The TEXT now asks for more events than the DATA holds: the change,
        // not that fault, is what the report gives.
        {"TEXT rewritten after the HEADER", 0,
         [&](const std::string& p) { rewrite_in_place(p, tot_value, "900"); }, "it was modified)"},
    };
    for (const Case& c : cases) {
        for (std::size_t threads : {1u, 3u}) {
            // Each pass needs the original bytes back, since the pass before left the file
            // changed.
            write_file(path, content);
            std::size_t calls = 0;
            bool changed = false;
            // Counted from 0, the last of the 22 or 9 calls found above; these numbers must change
            // together with those.
            const std::size_t last = threads == 1 ? 21 : 8;
            ReadHook hook([&](const std::string& p, std::uint64_t) {
                // The count goes up at each call for this path, whether it matches or not, so the
                // comparison holds once and the file is changed once.
                if (p == path && calls++ == (c.call == 99 ? last : c.call)) {
                    c.change(p);
                    changed = true;
                }
            });
            // Stays empty when the read ends without a failure, which then fails the comparison of
            // the message below.
            std::string message;
            try {
                with_thread_limit(threads, [&] {
                    return read_fcs_file(path, {"A", "B", "C"}, Compensation::apply, chunk_bytes);
                });
            } catch (const RunFailure& e) {
                message = e.what();
            }
            // Tells a change that was never made, because the reader made fewer calls than the
            // case expects, from one that the reader did not report.
            EXPECT_TRUE(changed) << c.name << ", " << threads << " threads";
            EXPECT_EQ(message, path + ": the input changed while it was read (" + c.report)
                << c.name << ", " << threads << " threads";
        }
    }
}

// The names are swapped on purpose, FCS bytes in a .csv and CSV text in a .fcs, so a choice made
// by extension would fail here.
TEST(FcsReaderTest, ReadDataChoosesTheReaderByContent) {
    TempDir dir;
    const std::string fcs = dir.file("events.csv");
    write_fcs_file(fcs, {three_channels()});
    EXPECT_TRUE(is_fcs_file(fcs));
    std::ostringstream out;
    EventData data = read_data(fcs, {"B"}, out);
    EXPECT_EQ(out.str(), "\tReading Data...\n");
    EXPECT_EQ(values_of(data.table.params[0]), (std::vector<double>{2, 5}));

    const std::string csv = dir.file("events.fcs");
    write_file(csv, "EventNumberDP,B\n1,2\n");
    EXPECT_FALSE(is_fcs_file(csv));
    EXPECT_EQ(read_data(csv, {"B"}, out).table.params[0].integers, (std::vector<std::int64_t>{2}));
    // An unlisted version, a version cut short, lower case and an empty file all get a no from
    // is_fcs_file. That answer is not the whole of read_data's choice: the pipe below that starts
    // with FCS3.2 is still refused as FCS, not read as CSV.
    for (const char* start : {"FCS3.2    ", "FCS", "fcs3.1", ""}) {
        write_file(csv, start);
        EXPECT_FALSE(is_fcs_file(csv)) << start;
    }
    // A path that is missing or is a directory gets a plain no instead of an exception.
    EXPECT_FALSE(is_fcs_file(dir.file("missing")));
    EXPECT_FALSE(is_fcs_file(dir.path.string()));

    // From a pipe, the bytes looked at to tell the two apart still reach the
    // CSV reader, one piece at a time too; an FCS file is read whole.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& pieces :
         {std::vector<std::string>{"EventNumberDP,B\n1,2\n3,4\n"},
          testing_support::pieces_of("EventNumberDP,B\n1,2\n3,4\n", 1)}) {
        // The writer is set up before read_data opens the pipe and joined after it, because a
        // blocking open of a FIFO at either end waits for the other. Joining first would wait for
        // a reader that has not come yet.
        testing_support::FifoWriter writer(fifo, pieces);
        const EventData piped = read_data(fifo, {"B"}, out);
        writer.join();
        EXPECT_EQ(piped.table.params[0].integers, (std::vector<std::int64_t>{2, 4}));
        EXPECT_FALSE(piped.fcs.has_value());
    }
    {
        // A CSV whose first column's name begins as a version would not.
        testing_support::FifoWriter writer(fifo, {"FCS-A,EventNumberDP\n7,1\n"});
        // The pattern FCS selects the column FCS-A, whose only value is 7.
        const EventData piped = read_data(fifo, {"FCS"}, out);
        writer.join();
        EXPECT_EQ(piped.table.params[0].integers, (std::vector<std::int64_t>{7}));
    }
    Events many;
    for (int i = 0; i < 3000; ++i) many.push_back({double(i % 1000), double(i % 9), 7});
    const std::string fcs_bytes_piped = fcs_bytes({three_channels(many)});
    // The first size takes the whole file in one piece, the second splits its 18000 bytes of DATA
    // over many, so reading must go on after a short read.
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{1000}}) {
        testing_support::FifoWriter writer(fifo,
                                           testing_support::pieces_of(fcs_bytes_piped, piece));
        const EventData piped = read_data(fifo, {"A", "B"}, out);
        writer.join();
        ASSERT_EQ(piped.table.num_events, many.size());
        // The last event is i = 2999, and 2999 % 1000 is 999; on the next line, event 10 has 10 %
        // 9 = 1 in B.
        EXPECT_EQ(values_of(piped.table.params[0]).back(), 999);
        EXPECT_EQ(values_of(piped.table.params[1])[10], 1);
        ASSERT_TRUE(piped.fcs.has_value());
        EXPECT_EQ(piped.fcs->version, "FCS3.1");
    }
    {
        // Told as FCS by its start, refused with the reason.
        std::string cut = fcs_bytes_piped.substr(0, 300);
        // The replacement is as long as the version it overwrites, and 300 bytes hold the full
        // 58-byte HEADER, so the version is what gets reported.
        testing_support::FifoWriter writer(fifo, {cut.replace(0, 6, "FCS3.2")});
        std::string report;
        try {
            read_data(fifo, {"A"}, out);
        } catch (const RunFailure& failure) {
            report = failure.what();
        }
        // Outside the try block, so that the writer is joined whether or not read_data throws.
        writer.join();
        EXPECT_EQ(report, fifo +
                              ": HEADER at byte 0: 'FCS3.2' is not FCS2.0, FCS3.0 or FCS3.1, "
                              "the versions this reader reads");
    }
}

TEST(FcsReaderTest, NotAValidFcsFileIsToldSo) {
    TempDir dir;
    std::ostringstream out;
    // Returns the report from the file's name on, so that the expected texts do not depend on the
    // temporary folder, or "read" when nothing is thrown. Cutting at the last slash works only
    // while the reports themselves contain none.
    auto report_of = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        write_file(path, bytes);
        try {
            read_data(path, {"A"}, out);
        } catch (const RunFailure& failure) {
            std::string message = failure.what();
            return message.substr(message.rfind('/') + 1);
        }
        return std::string("read");
    };
    const std::string good = fcs_bytes({three_channels()});
    std::string broken_offset = good;
    // Bytes 18-25 are the HEADER's TEXT end; the new text is 8 characters too, so the fields after
    // it stay in place.
    broken_offset.replace(18, 8, "  12x456");
    struct Case {
        const char* name;
        std::string bytes;
        std::string report;
    };
    // The bytes 00 01 02 are given with their length, since a plain literal would end at the NUL
    // and make an empty file.
    const std::vector<Case> cases = {
        // Begins as an FCS file does, whatever its name.
        {"events.csv", good.substr(0, 30),
         "events.csv: HEADER at byte 0: the file ends after 30 of its 58 bytes; it is not a valid "
         "FCS file"},
        {"events.csv", broken_offset,
         "events.csv: HEADER field TEXT end (bytes 18-25): '  12x456' is not a byte offset; it is "
         "not a valid FCS file"},
        {"events", good.substr(0, 200), "events: TEXT segment (bytes 256-"},
        // Named as one, and neither FCS nor CSV.
        {"events.fcs", "oi21j08cn\n",
         "events.fcs: not a valid FCS file: it begins with 'oi21j0', not with its version (such "
         "as FCS3.1); nor is it an events CSV (no column is named EventNumberDP)"},
        {"EVENTS.LMD", std::string("\x00\x01\x02", 3),
         "EVENTS.LMD: not a valid FCS file: it begins with '\\0\\x01\\x02', not with its "
         "version"},
        {"events.fcs", "",
         "events.fcs: not a valid FCS file: it begins with '', not with its version"},
        // A CSV so named still reads; another name keeps the CSV reader's own report.
        {"events.fcs", "EventNumberDP,A\n1,2\n", "read"},
        {"events.txt", "oi21j08cn\n", "events.txt: no column is named EventNumberDP"},
    };
    for (const Case& c : cases) {
        const std::string got = report_of(c.name, c.bytes);
        // Only the start has to match, which lets a case leave out what depends on the built file,
        // such as the TEXT's end after "bytes 256-".
        EXPECT_EQ(got.rfind(c.report, 0), 0u) << c.name << ": " << got;
    }
}

}  // namespace
