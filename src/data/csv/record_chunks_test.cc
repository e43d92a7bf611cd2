#include "data/csv/record_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Texts over the bytes that matter to record boundaries, from a fixed
// linear congruential sequence (the same on every platform).
std::string text_of(std::uint64_t seed, std::size_t size) {
    static const char alphabet[] = {'a', ',', '"', '\n', '\r', 'b', '"', '\n'};
    std::string s;
    std::uint64_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        s.push_back(alphabet[(x >> 33) % sizeof alphabet]);
    }
    return s;
}

// The counts byte by byte, as the definitions say.
ChunkCounts naive_counts(const std::string& s, std::size_t from, std::size_t to) {
    ChunkCounts c;
    for (std::size_t i = from; i < to; ++i) {
        if (s[i] == '"') ++c.quotes;
        if (s[i] == '\r') ++c.line_breaks;
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) ++c.line_breaks;
    }
    return c;
}

TEST(RecordChunksTest, CountsMatchByteByByteCounts) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const std::string s = text_of(seed, 300);
        for (std::size_t from = 0; from < s.size(); from += 7) {
            for (std::size_t to = from; to <= s.size(); to += 13) {
                const ChunkCounts got =
                    count_chunk(s.data() + from, s.data() + to, from > 0 && s[from - 1] == '\r');
                const ChunkCounts want = naive_counts(s, from, to);
                EXPECT_EQ(got.quotes, want.quotes) << seed << " " << from << " " << to;
                EXPECT_EQ(got.line_breaks, want.line_breaks) << seed << " " << from << " " << to;
            }
        }
    }
}

TEST(RecordChunksTest, CountsOfLongChunksKeepPairsThatStraddleTheirRuns) {
    // Long chunks are summed in runs; a carriage return and line feed at
    // every offset around the run lengths stay one break.
    for (std::size_t at : {std::size_t{63}, std::size_t{64}, std::size_t{65535}, std::size_t{65536},
                           std::size_t{131071}}) {
        std::string s(140000, 'x');
        s[at] = '\r';
        s[at + 1] = '\n';
        s[at + 5] = '"';
        const ChunkCounts c = count_chunk(s.data(), s.data() + s.size(), false);
        EXPECT_EQ(c.line_breaks, 1u) << at;
        EXPECT_EQ(c.quotes, 1u) << at;
    }
}

// Every offset at which a record or empty line begins, the first byte
// excluded: after a line break outside quotes (a CR LF pair is one break),
// by walking the whole text from its start.
std::vector<std::size_t> naive_starts(const std::string& s) {
    std::vector<std::size_t> starts;
    bool inside = false;
    for (std::size_t p = 1; p < s.size(); ++p) {
        const char before = s[p - 1];
        if (before == '"') inside = !inside;
        if (!inside && (before == '\n' || (before == '\r' && s[p] != '\n'))) starts.push_back(p);
    }
    return starts;
}

std::size_t naive_line(const std::string& s, std::size_t p) {
    return 1 + naive_counts(s, 0, p).line_breaks;
}

TEST(RecordChunksTest, FindsTheFirstBoundaryFromAnyPoint) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const std::string s = text_of(seed, 200);
        const std::vector<std::size_t> starts = naive_starts(s);
        for (std::size_t from = 1; from < s.size(); ++from) {
            const bool inside = naive_counts(s, 0, from).quotes % 2 == 1;
            for (std::size_t limit : {from + 1, from + 17, s.size()}) {
                const RecordStart got =
                    find_record_start(s.data(), from, limit, s.size(), inside, naive_line(s, from));
                std::size_t want = 0;
                bool found = false;
                for (std::size_t p : starts) {
                    if (p >= from && p < limit) {
                        want = p;
                        found = true;
                        break;
                    }
                }
                ASSERT_EQ(got.found, found) << seed << " from " << from << " limit " << limit;
                if (!found) continue;
                EXPECT_EQ(got.offset, want) << seed << " from " << from;
                EXPECT_EQ(got.line, naive_line(s, want)) << seed << " from " << from;
            }
        }
    }
}

TEST(RecordChunksTest, CarriageReturnAtTheEndOfTheBytesHeldIsNoBoundaryYet) {
    const std::string s = "a\rb\r";
    EXPECT_FALSE(find_record_start(s.data(), 3, 4, 4, false, 2).found);
    const RecordStart at_b = find_record_start(s.data(), 1, 4, 4, false, 1);
    ASSERT_TRUE(at_b.found);
    EXPECT_EQ(at_b.offset, 2u);
    EXPECT_EQ(at_b.line, 2u);
    // The line feed of a pair split at `from` is no boundary of its own.
    const std::string pair = "a\r\nb\n";
    const RecordStart after_pair = find_record_start(pair.data(), 2, 5, 5, false, 2);
    ASSERT_TRUE(after_pair.found);
    EXPECT_EQ(after_pair.offset, 3u);
    EXPECT_EQ(after_pair.line, 2u);
}

}  // namespace
