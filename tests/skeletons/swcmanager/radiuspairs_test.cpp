// The grid pair search against brute force where a grid is easy to get wrong: cells past the
// key's range (huge spans, tiny radii), points beyond the third coordinate, clusters of
// copies, the radius exactly, and radii that are 0, negative or infinite.
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "skeletons/swcmanager/radiuspairs.h"

namespace {

using PairSet = std::set<std::pair<uint32_t, uint32_t>>;

PairSet BrutePairs(const std::vector<double>& flat, size_t count, size_t dimension, double radius) {
    PairSet pairs;
    for (size_t a = 0; a < count; ++a)
        for (size_t b = a + 1; b < count; ++b) {
            double sum = 0.0;
            for (size_t k = 0; k < dimension; ++k)
                sum += (flat[a * dimension + k] - flat[b * dimension + k]) * (flat[a * dimension + k] - flat[b * dimension + k]);
            if (sum <= radius * radius && sum > 0.0) pairs.emplace(uint32_t(a), uint32_t(b));
        }
    return pairs;
}

PairSet Ordered(const RadiusPairs& found) {
    PairSet pairs;
    for (const RadiusPairs::Pair& p : found.pairs) pairs.emplace(std::min(p.a, p.b), std::max(p.a, p.b));
    EXPECT_EQ(pairs.size(), found.pairs.size()) << "a pair was listed twice";
    return pairs;
}

TEST(RadiusPairs, EqualBruteForceWhereGridsGoWrong) {
    struct Case {
        const char* name;
        size_t count, dimension;
        double extent, radius;
        bool clustered;
        bool flat = false;  // every third coordinate 0
    };
    // Sparse grids (occupied cells hashed) and dense ones (a flat array over the bounding box)
    // alternate, and one finder searches them all in turn: what it keeps between searches
    // must not leak into the next.
    const Case cases[] = {
        {"uniform, sparse", 600, 3, 100.0, 9.0, false},
        {"uniform, dense", 2000, 3, 20.0, 4.0, false},
        {"cells past the key range", 400, 3, 1e12, 1e-3, false},
        {"points on a plane", 1500, 3, 30.0, 3.0, false, true},
        {"a radius as large as everything", 200, 3, 10.0, INFINITY, false},
        {"four coordinates", 500, 4, 50.0, 12.0, false},
        {"a negative radius acts as its size", 300, 3, 40.0, -6.0, false},
        {"copies in clusters", 300, 3, 20.0, 3.0, true},
        {"copies in a dense grid", 1500, 3, 10.0, 4.0, true},
        {"radius 0 pairs nothing", 200, 3, 5.0, 0.0, true},
        {"uniform, sparse, again", 600, 3, 100.0, 9.0, false},
    };
    RadiusPairFinder finder;
    RadiusPairs reused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(unsigned(c.count));
        std::uniform_real_distribution<double> coordinate(-c.extent, c.extent);
        std::vector<double> flat(c.count * c.dimension);
        for (size_t i = 0; i < c.count; ++i)
            for (size_t k = 0; k < c.dimension; ++k)
                // Clusters: every point a copy of one of 40, or that point moved along x by
                // exactly the radius.
                flat[i * c.dimension + k] = c.clustered && i >= 40 ? flat[(i % 40) * c.dimension + k] +
                                                                         (k == 0 && i % 3 == 0 ? std::fabs(c.radius) : 0.0)
                                                                   : coordinate(random);
        if (c.flat)
            for (size_t i = 0; i < c.count; ++i) flat[i * c.dimension + 2] = 0.0;
        const RadiusPairs found = FindRadiusPairs(flat, c.count, c.dimension, c.radius);
        const PairSet expected = BrutePairs(flat, c.count, c.dimension, std::fabs(c.radius));
        EXPECT_EQ(Ordered(found), expected);
        finder.Find(flat.data(), c.count, c.dimension, c.radius, reused);
        EXPECT_EQ(Ordered(reused), expected) << "a finder used before";
        EXPECT_EQ(reused.first, found.first) << "a finder used before";
        for (size_t i = 0; i < c.count; ++i) {
            // The first point of equal coordinates stands for them.
            size_t expected = i;
            for (size_t j = 0; j < i; ++j)
                if (std::equal(&flat[j * c.dimension], &flat[j * c.dimension] + c.dimension, &flat[i * c.dimension])) {
                    expected = j;
                    break;
                }
            if (!(std::fabs(c.radius) > 0.0)) expected = i;  // nothing is searched at all
            ASSERT_EQ(found.first[i], expected) << "point " << i;
        }
        for (const RadiusPairs::Pair& p : found.pairs) {
            double sum = 0.0;
            for (size_t d = 0; d < c.dimension; ++d)
                sum += (flat[p.a * c.dimension + d] - flat[p.b * c.dimension + d]) *
                       (flat[p.a * c.dimension + d] - flat[p.b * c.dimension + d]);
            ASSERT_DOUBLE_EQ(p.distance, std::sqrt(sum));
        }
    }
}

}  // namespace
