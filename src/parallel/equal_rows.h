// Finding the rows of a table that are equal to an earlier one, side by side:
// the clustering folds equal points with it, and conditioning folds equal
// events before their matrix is made. Rows are bucketed by the top bits of a
// 32-bit hash and each bucket deduplicated on its own, in a table that holds
// its distinct rows only; the buckets depend on the number of rows, never on
// the threads, and each row's first equal row does not depend on either.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parallel/for_each_index.h"

// The finaliser of splitmix64 (every input bit moves every output bit), for
// hashing rows value by value.
constexpr std::uint64_t hash_mix(std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

struct EqualRows {
    // Per row: the first row equal to it (itself when it is the first).
    std::vector<std::uint32_t> lead;
    std::size_t repeated = 0;  // rows that are not the first of their kind
};

// Rows hashed per task, and rows per bucket of the hash.
inline constexpr std::size_t equal_rows_hash_chunk = 16384;
inline constexpr std::size_t equal_rows_per_bucket = 2048;

// The first equal row of each of `n` rows (n < 2^32): `hash_of(i)` is row i's
// hash (equal rows hash alike), `equal(i, j)` whether rows i and j are equal.
// Both are called from several threads at once.
template <typename Hash, typename Equal>
EqualRows find_equal_rows(std::size_t n, const Hash& hash_of, const Equal& equal) {
    constexpr std::uint32_t empty_slot = UINT32_MAX;
    EqualRows out;
    std::vector<std::uint32_t> hash(n);
    parallel_for_each_index(
        (n + equal_rows_hash_chunk - 1) / equal_rows_hash_chunk, 1, [&](std::size_t c) {
            const std::size_t end = std::min(n, (c + 1) * equal_rows_hash_chunk);
            for (std::size_t i = c * equal_rows_hash_chunk; i < end; ++i) hash[i] = hash_of(i);
        });

    // The rows of each bucket, in ascending order.
    unsigned bucket_bits = 0;
    while ((std::size_t{1} << bucket_bits) * equal_rows_per_bucket < n) ++bucket_bits;
    const std::size_t buckets = std::size_t{1} << bucket_bits;
    auto bucket_of = [&](std::size_t i) {
        return bucket_bits == 0 ? std::size_t{0}
                                : static_cast<std::size_t>(hash[i] >> (32 - bucket_bits));
    };
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++start[bucket_of(i) + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<std::uint32_t> order(n);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            order[next[bucket_of(i)]++] = static_cast<std::uint32_t>(i);
    }

    // Rows met in ascending order, so the first one of a kind is the one
    // the table keeps. The table starts at twice an ordinary bucket and
    // doubles while its distinct rows fill half of it, so that a bucket of
    // many equal rows (all of them, when every row is the same) costs no
    // table of its size.
    out.lead.resize(n);
    std::vector<std::uint32_t> repeats(buckets, 0);
    parallel_for_each_index(buckets, 4, [&](std::size_t b) {
        const std::size_t size = start[b + 1] - start[b];
        std::size_t slots = 1;
        while (slots < 2 * std::min(size, equal_rows_per_bucket)) slots *= 2;
        std::vector<std::uint32_t> table(slots, empty_slot);
        std::size_t stored = 0;
        auto insert = [&](std::uint32_t i) {
            std::size_t s = static_cast<std::size_t>(hash[i]) & (slots - 1);
            while (table[s] != empty_slot) s = (s + 1) & (slots - 1);
            table[s] = i;
        };
        std::uint32_t found = 0;
        for (std::size_t k = start[b]; k < start[b + 1]; ++k) {
            const std::uint32_t i = order[k];
            std::size_t s = static_cast<std::size_t>(hash[i]) & (slots - 1);
            for (;; s = (s + 1) & (slots - 1)) {
                const std::uint32_t j = table[s];
                if (j == empty_slot) {
                    out.lead[i] = i;
                    if (2 * (stored + 1) > slots) {
                        std::vector<std::uint32_t> old(slots * 2, empty_slot);
                        old.swap(table);
                        slots *= 2;
                        for (std::uint32_t kept : old) {
                            if (kept != empty_slot) insert(kept);
                        }
                        insert(i);
                    } else {
                        table[s] = i;
                    }
                    ++stored;
                    break;
                }
                if (hash[j] == hash[i] && equal(j, i)) {
                    out.lead[i] = j;
                    ++found;
                    break;
                }
            }
        }
        repeats[b] = found;
    });
    for (std::uint32_t r : repeats) out.repeated += r;
    return out;
}

// Numbers the kinds of rows by first occurrence, in place: lead[i] becomes
// the number of row i's kind. Returns how many kinds there are.
inline std::uint32_t number_kinds(std::vector<std::uint32_t>& lead) {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < lead.size(); ++i) lead[i] = lead[i] == i ? count++ : lead[lead[i]];
    return count;
}
