// The band of a query over a group's sectors and rings: every candidate left
// out of it lies on the side of the window that its place says, checked
// against the measured squared distance of every candidate, for queries
// near and far from the centre, in one to five dimensions, with points on a
// lattice (on the sector planes and at the centre itself) and spread out.
#include "cluster/candidate_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cluster/distance.h"
#include "cluster/kd_tree.h"
#include "cluster/point_set.h"

namespace {

double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

TEST(CandidateRingsTest, BandLeavesOutOnlyCandidatesOnTheirSideOfTheWindow) {
    std::uint64_t seed = 3;
    for (std::size_t dims = 1; dims <= 5; ++dims) {
        for (const bool lattice : {false, true}) {
            SCOPED_TRACE("dims=" + std::to_string(dims) + (lattice ? " lattice" : " spread"));
            std::mt19937_64 rng(seed++);
            PointSet p;
            p.dims = dims;
            for (std::size_t i = 0; i < 3000; ++i) {
                for (std::size_t j = 0; j < dims; ++j)
                    p.coords.push_back(lattice ? static_cast<double>(rng() % 7) - 3.0
                                               : 4.0 * uniform01(rng) - 2.0);
                p.rows.push_back(static_cast<std::uint32_t>(i));
                p.weight.push_back(static_cast<std::uint32_t>(1 + rng() % 3));
            }
            const KdTree tree = build_kd_tree(p, 8);
            RingScratch scratch;
            Rings rings;
            for (int round = 0; round < 40; ++round) {
                // A box around a centre (on the lattice's points half the
                // time), gathered within a radius.
                std::vector<double> centre(dims), lo(dims), hi(dims);
                for (std::size_t j = 0; j < dims; ++j) {
                    centre[j] = lattice && round % 2 == 0 ? static_cast<double>(rng() % 7) - 3.0
                                                          : 2.0 * uniform01(rng) - 1.0;
                    const double half = round % 3 == 0 ? 0.0 : 0.3 * uniform01(rng);
                    lo[j] = centre[j] - half;
                    hi[j] = centre[j] + half;
                }
                gather_rings(tree, lo.data(), hi.data(), 1.5 + uniform01(rng), centre.data(),
                             scratch, rings);
                ASSERT_EQ(rings.sectors, std::size_t{1} << std::min<std::size_t>(dims, 3));
                for (int k = 0; k < 10; ++k) {
                    std::vector<double> q(dims);
                    for (std::size_t j = 0; j < dims; ++j)
                        q[j] = k == 0
                                   ? centre[j]
                                   : lo[j] + (hi[j] - lo[j]) * uniform01(rng) + (k > 7 ? 0.5 : 0.0);
                    const double a = 2.0 * uniform01(rng),
                                 b = a + (k % 2 == 0 ? 0.0 : uniform01(rng));
                    const double lo2 = a * a, hi2 = b * b;
                    Band band;
                    band_of(rings, q.data(), lo2, hi2, band);
                    std::int64_t certain = 0;
                    for (std::size_t s = 0; s < rings.sectors; ++s) {
                        const std::size_t sector_begin = rings.first[s * rings.rings_per_sector];
                        const std::size_t sector_end =
                            rings.first[(s + 1) * rings.rings_per_sector];
                        ASSERT_LE(sector_begin, band.begin[s]);
                        ASSERT_LE(band.begin[s], band.end[s]);
                        ASSERT_LE(band.end[s], sector_end);
                        for (std::size_t c = sector_begin; c < sector_end; ++c) {
                            std::vector<double> x(dims);
                            for (std::size_t j = 0; j < dims; ++j)
                                x[j] = rings.points.coordinate(j)[c];
                            const double d2 = squared_distance(q.data(), x.data(), dims);
                            if (c < band.begin[s]) {
                                ASSERT_LT(d2, lo2) << "candidate " << c << " counted as inside";
                                certain += rings.points.weight[c];
                            }
                            if (c >= band.end[s]) {
                                ASSERT_GT(d2, hi2) << "candidate " << c << " left out as beyond";
                            }
                        }
                    }
                    ASSERT_EQ(band.certain, certain);
                }
            }
        }
    }
}

}  // namespace
