// The point kd-tree against brute force, and the shape and order its queries promise.
#include "voxels/autoannotation/pointkdtree.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace {

using Points = std::vector<std::vector<double>>;

std::vector<size_t> BruteForce(const Points& points, const std::vector<double>& q, double r) {
    std::vector<size_t> found;
    for (size_t i = 0; i < points.size(); ++i) {
        double d2 = 0.0;
        for (size_t k = 0; k < q.size(); ++k) d2 += (points[i][k] - q[k]) * (points[i][k] - q[k]);
        if (d2 <= r * r) found.push_back(i);
    }
    return found;
}

TEST(PointKDTree, EqualsBruteForceOnRandomSets) {
    std::mt19937 random(7);
    struct Case {
        size_t count;
        size_t dim;
        bool grid;  // integer coordinates: many ties and points exactly at the radius
    };
    const Case cases[] = {{1, 3, false}, {2, 3, false}, {17, 2, false}, {500, 3, false}, {300, 3, true}, {200, 1, true},
                          {100, 5, false}};
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
        std::uniform_int_distribution<int> cell(-4, 4);
        Points points(c.count, std::vector<double>(c.dim));
        for (auto& p : points)
            for (double& v : p) v = c.grid ? double(cell(random)) : coordinate(random);
        const PointKDTree tree(points);
        for (int query = 0; query < 50; ++query) {
            std::vector<double> q(c.dim);
            for (double& v : q) v = c.grid ? double(cell(random)) : coordinate(random);
            const double r = c.grid ? double(query % 4) : 0.5 * query;
            std::vector<size_t> got = tree.QueryIndices(q, r);
            const Points coordinates = tree.Query(q, r);
            ASSERT_EQ(coordinates.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(coordinates[i], points[got[i]]);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, BruteForce(points, q, r)) << c.count << " points of dimension " << c.dim << ", radius " << r;
        }
    }
}

TEST(PointKDTree, EdgeCasesOfShapeAndOrder) {
    const PointKDTree none(Points{});
    EXPECT_TRUE(none.GetRoot()->point.empty());
    EXPECT_TRUE(none.QueryIndices({0.0, 0.0, 0.0}, 100.0).empty());

    const PointKDTree one(Points{{1.0, 2.0, 3.0}});
    EXPECT_EQ(one.QueryIndices({1.0, 2.0, 3.0}, 0.0), std::vector<size_t>{0}) << "the radius is inclusive";

    // Two points: the median is the second after sorting, the first its left child.
    const PointKDTree two(Points{{5.0, 0.0}, {1.0, 0.0}});
    EXPECT_EQ(two.GetRoot()->index, 0u);
    EXPECT_EQ(two.GetRoot()->left->index, 1u);
    EXPECT_TRUE(two.GetRoot()->right->point.empty());
    EXPECT_EQ(two.GetRoot()->right, two.GetRoot()->left->left) << "missing children share one empty node";

    // On the splitting plane (diff 0) the right side is searched first: node, right, left.
    const PointKDTree three(Points{{0.0}, {1.0}, {2.0}});
    EXPECT_EQ(three.QueryIndices({1.0}, 1.0), (std::vector<size_t>{1, 2, 0}));
    EXPECT_EQ(three.QueryIndices({0.5}, 0.5), (std::vector<size_t>{1, 0})) << "near side first";

    // Duplicates are all stored and all returned; a point exactly at the radius is found.
    const PointKDTree duplicates(Points{{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {4.0, 5.0}});
    std::vector<size_t> found = duplicates.QueryIndices({1.0, 1.0}, 5.0);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<size_t>{0, 1, 2, 3}));

    EXPECT_THROW(duplicates.QueryIndices({1.0}, 1.0), std::out_of_range) << "a query of too few coordinates";
}

}  // namespace
