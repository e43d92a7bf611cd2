// The candidates that a group of queries shares, sorted into rings by their
// distance to the group's centre, in sectors by their direction from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/candidate_distances.h"
#include "cluster/kd_tree.h"

// Candidates are sorted into this many slots: the rings of every sector.
constexpr std::size_t slot_count = 512;
// Sectors are the orthants around the centre in at most this many leading
// coordinates (8 sectors in three or more dimensions).
constexpr std::size_t sector_dims = 3;
constexpr std::size_t most_sectors = std::size_t{1} << sector_dims;

// A group's candidates sorted into sectors and rings around its centre: a
// candidate is in the sector of the signs of its first coordinates' offsets
// from the centre, and in the ring of its distance to the centre, the rings
// of equal width out to the sector's farthest candidate. Slot
// k = sector * rings_per_sector + ring holds candidates [first[k], first[k + 1])
// (within a slot in tree order), which stand for weight_before[k + 1] -
// weight_before[k] events. For a slot, outer_upto is the farthest distance
// to the centre among the candidates of its sector's rings up to it
// (-infinity for none), inner_from the nearest among those of its ring and
// the sector's farther ones (infinity for none).
struct Rings {
    Candidates points;
    std::vector<double> centre;
    std::size_t sectors = 1;
    std::size_t rings_per_sector = slot_count;
    std::vector<double> per_ring =
        std::vector<double>(most_sectors);  // rings per unit distance, by sector
    std::vector<std::size_t> first = std::vector<std::size_t>(slot_count + 1);
    std::vector<std::int64_t> weight_before = std::vector<std::int64_t>(slot_count + 1);
    std::vector<double> outer_upto = std::vector<double>(slot_count);
    std::vector<double> inner_from = std::vector<double>(slot_count);

    std::int64_t total_weight() const { return weight_before[slot_count]; }
};

// Scratch of gather_rings(), kept between calls to save allocations.
struct RingScratch {
    std::vector<std::uint32_t> found;  // tree positions
    std::vector<double> ring_distance;
    std::vector<std::uint16_t> slot_of;
    std::vector<std::size_t> next;
    std::vector<std::size_t> stack;
};

// Every point (with its weight, when the tree's points are weighted) whose
// squared distance to the box [box_lo, box_hi] (a node's, or a single point
// as the box [p, p]) is at most `radius2`, into `out`, sorted into sectors and
// rings around `centre`.
void gather_rings(const KdTree& tree, const double* box_lo, const double* box_hi, double radius2,
                  const double* centre, RingScratch& scratch, Rings& out);

// What a query must measure of the rings against a window of squared
// distances [lo2, hi2]: per sector the candidates [begin, end), whose rings
// the window may cut; the sector's candidates before begin lie inside lo2
// (together they weigh `certain`), those from end on beyond hi2.
struct Band {
    std::size_t begin[most_sectors];
    std::size_t end[most_sectors];
    std::int64_t certain = 0;
};

// The band of query q. The bounds follow from the query's offset v from the
// centre: a candidate at distance r in a sector lies at a squared distance
// between r^2 - 2 r P + |v|^2 and r^2 - 2 r N + |v|^2 from q, where P and N
// are the largest and smallest component of v along any direction of the
// sector, so that the band of a sector that v points into or away from is
// far thinner than the 2 |v| of rings alone. Every bound carries a slack far
// above the rounding of the operations it rests on.
void band_of(const Rings& rings, const double* q, double lo2, double hi2, Band& band);
