#include "data/csv/record_chunks.h"

#include <algorithm>
#include <cstdint>

ChunkCounts count_chunk(const char* begin, const char* end, bool after_carriage_return) {
    // Byte tests summed without branches, in runs short enough for 32-bit
    // sums, which the compiler turns into vector compares.
    std::size_t quotes = 0, returns = 0, feeds = 0, pairs = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);
    if (p < stop && *p == '\n' && after_carriage_return) ++pairs;
    while (p < stop) {
        const std::size_t run = std::min<std::size_t>(static_cast<std::size_t>(stop - p), 1 << 16);
        std::uint32_t q = 0, r = 0, f = 0, rf = 0;
        for (std::size_t i = 0; i < run; ++i) {
            const unsigned char c = p[i];
            q += c == '"';
            r += c == '\r';
            f += c == '\n';
        }
        for (std::size_t i = 1; i < run; ++i) rf += (p[i] == '\n') & (p[i - 1] == '\r');
        // A pair split between two runs.
        if (p + run < stop && p[run - 1] == '\r' && p[run] == '\n') ++rf;
        quotes += q;
        returns += r;
        feeds += f;
        pairs += rf;
        p += run;
    }
    return {quotes, returns + feeds - pairs};
}

RecordStart find_record_start(const char* data, std::size_t from, std::size_t limit,
                              std::size_t data_end, bool inside_quotes, std::size_t line) {
    bool inside = inside_quotes;  // quote parity of the bytes before p
    for (std::size_t p = from; p < limit && p < data_end; ++p) {
        // p follows a line break outside quotes (the break is no quotation
        // mark, so the parity before it is that before p), and is not the
        // line feed of a carriage-return pair.
        const char before = data[p - 1];
        if (!inside && (before == '\n' || (before == '\r' && data[p] != '\n'))) {
            return {true, p, line};
        }
        const char c = data[p];
        if (c == '"') {
            inside = !inside;
        } else if (c == '\r' || (c == '\n' && before != '\r')) {
            ++line;
        }
    }
    return {};
}
