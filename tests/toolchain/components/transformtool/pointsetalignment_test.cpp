/*
 * Tests AlignPointSets, which takes pairs of points and gives back the turn, uniform scale and
 * shift that carry the first points onto the second. Pairs made from a known matrix must return
 * that matrix, and sets that leave the transform open must return a reason and the identity.
 * Mirrored pairs must still give a true rotation, and noisy random pairs are checked against
 * Eigen's umeyama as an independent answer. Similarity builds the known matrices and Pairs applies
 * them to a list of first points.
 */
#include "toolchain/components/transformtool/pointsetalignment.h"

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Geometry>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

// Scales, then turns, then shifts, since the rightmost matrix acts first: with 90 degrees about Z,
// scale 2 and shift (3, -1, 0.5) the point (1, 0, 0) goes to (2, 0, 0), then (0, 2, 0), and ends
// at (3, 1, 0.5).
glm::mat4 Similarity(float degrees, const glm::vec3& axis, float scale, const glm::vec3& shift) {
    return glm::translate(glm::mat4(1.0f), shift) * glm::rotate(glm::mat4(1.0f), glm::radians(degrees), axis) *
           glm::scale(glm::mat4(1.0f), glm::vec3(scale));
}

std::vector<PointPair> Pairs(const std::vector<glm::vec3>& firsts, const glm::mat4& m) {
    std::vector<PointPair> pairs;
    for (const glm::vec3& a : firsts) pairs.push_back({a, glm::vec3(m * glm::vec4(a, 1.0f))});
    return pairs;
}

void ExpectMatrix(const glm::mat4& got, const glm::mat4& want, float eps) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], want[c][r], eps) << "column " << c << " row " << r;
}

bool AllFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

const std::vector<glm::vec3> k_tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

// Exact similarities are recovered: the 90 degree turn about Z with scale 2 and a shift, and
// others with points far from the origin, tiny scales, a flat (coplanar) set and many pairs.
TEST(AlignPointSets, RecoversExactSimilarities) {
    // Every z is 0, so the points have no spread along Z and the third axis of the turn has to
    // follow from the other two.
    const std::vector<glm::vec3> flat = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0.0f}, {0.3f, 0.2f, 0}};
    // The points lie only 1 to 3 units from the first one but some 700 from the origin, and floats
    // near 500 are about 3e-5 apart, so the small differences must survive the large offset.
    const std::vector<glm::vec3> far = {{500, 400, 300}, {501, 400, 300}, {500, 402, 300}, {500, 400, 303}};
    const struct {
        const char* name;
        std::vector<glm::vec3> firsts;
        glm::mat4 m;
    } cases[] = {
        {"the 90 degree, x2, shifted case", k_tetra, Similarity(90.0f, {0, 0, 1}, 2.0f, {3.0f, -1.0f, 0.5f})},
        {"identity", k_tetra, glm::mat4(1.0f)},
        {"tilted axis, shrink", k_tetra, Similarity(-140.0f, glm::normalize(glm::vec3(1, 2, -1)), 0.05f, {0, 0, 9})},
        {"coplanar points", flat, Similarity(33.0f, {1, 0, 0}, 1.5f, {-2, 0, 1})},
        {"far from the origin", far, Similarity(170.0f, {0, 1, 0}, 0.5f, {-250, 10, 0})},
        {"turn of 180 degrees", k_tetra, Similarity(180.0f, {0, 0, 1}, 1.0f, {0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PointSetAlignment result = AlignPointSets(Pairs(c.firsts, c.m));
        ASSERT_TRUE(result.ok) << result.reason;
        // The tolerance grows with the shift, as rounding does: 1e-4 for shifts up to length 1,
        // about 0.025 for the one of 250.
        ExpectMatrix(result.matrix, c.m, 1e-4f * std::max(1.0f, glm::length(glm::vec3(c.m[3]))));
    }
}

// Sets that fix no transform are refused with a reason and the identity, never a NaN matrix.
TEST(AlignPointSets, RefusesSetsThatFixNoTransform) {
    const float nan = std::nanf("");
    // Two pairs still allow any turn about the line through them, points at one place give no
    // direction at all, and points on one line in either set leave the turn about that line free.
    // In the last case 3e38 fits a float, but its square does not.
    const struct {
        const char* name;
        std::vector<PointPair> pairs;
    } cases[] = {
        {"no pairs", {}},
        {"two pairs", {{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}}},
        {"first points at one place",
         {{{1, 1, 1}, {0, 0, 0}}, {{1, 1, 1}, {1, 0, 0}}, {{1, 1, 1}, {0, 1, 0}}, {{1, 1, 1}, {0, 0, 1}}}},
        {"second points at one place",
         {{{0, 0, 0}, {5, 5, 5}}, {{1, 0, 0}, {5, 5, 5}}, {{0, 1, 0}, {5, 5, 5}}, {{0, 0, 1}, {5, 5, 5}}}},
        {"every point at the origin", std::vector<PointPair>(4)},
        {"first points on one line",
         {{{0, 0, 0}, {0, 0, 0}}, {{1, 1, 1}, {1, 0, 0}}, {{2, 2, 2}, {0, 1, 0}}, {{3, 3, 3}, {0, 0, 1}}}},
        {"both on one line",
         {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {0, 2, 0}}, {{2, 0, 0}, {0, 4, 0}}, {{3, 0, 0}, {0, 6, 0}}}},
        {"a NaN point", {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {{0, nan, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}}}},
        {"an infinite point",
         {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, INFINITY, 0}}, {{0, 0, 1}, {0, 0, 1}}}},
        // A scale of 1e-19 is a float, but the volume it gives (1e-57) is not: no inverse.
        {"sets of far different sizes",
         {{{0, 0, 0}, {0, 0, 0}}, {{1e19f, 0, 0}, {1, 0, 0}}, {{0, 1e19f, 0}, {0, 1, 0}}, {{0, 0, 1e19f}, {0, 0, 1}}}},
        {"points too far to square",
         {{{0, 0, 0}, {0, 0, 0}}, {{3e38f, 0, 0}, {1, 0, 0}}, {{0, -3e38f, 0}, {0, 1, 0}}, {{0, 0, 3e38f}, {0, 0, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PointSetAlignment result = AlignPointSets(c.pairs);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.empty());
        // Compared exactly, not within a tolerance: after a refusal the matrix moves nothing.
        EXPECT_EQ(result.matrix, glm::mat4(1.0f));
    }
}

// Mirrored picks (the second set is the first one reflected) give the nearest proper rotation,
// not a reflection that would turn the data inside out.
TEST(AlignPointSets, MirroredSetsGiveAProperRotation) {
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    // The set is thin along Z, 0.1 against 1 and 2, so giving up the match along Z costs least and
    // one proper rotation is clearly the nearest.
    const std::vector<glm::vec3> firsts = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 0.1f}, {1, 2, 0.1f}};
    const PointSetAlignment result = AlignPointSets(Pairs(firsts, Similarity(30.0f, {0, 0, 1}, 2.0f, {1, 1, 1}) * mirror));
    ASSERT_TRUE(result.ok) << result.reason;
    const glm::mat3 linear(result.matrix);
    EXPECT_GT(glm::determinant(linear), 0.0f);
    // A turn times a uniform scale: its columns are orthogonal and of one length.
    const glm::mat3 gram = glm::transpose(linear) * linear;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(gram[c][r], c == r ? gram[0][0] : 0.0f, 1e-4f);
}

// On well-conditioned random sets (with a little picking noise) the result matches Eigen's
// umeyama with scaling.
TEST(AlignPointSets, MatchesEigenUmeyamaOnRandomSets) {
    // The fixed seed gives the same engine numbers in each run, so a failing set can be found
    // again by its traced index.
    std::mt19937 random(20261217u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scales(0.2f, 5.0f);
    std::uniform_int_distribution<int> counts(4, 30);
    for (int set = 0; set < 100; ++set) {
        SCOPED_TRACE(set);
        // The small Z part keeps a draw of three zeros from being normalised into NaN.
        const glm::vec3 axis = glm::normalize(glm::vec3(unit(random), unit(random), unit(random)) + glm::vec3(0.0f, 0.0f, 1e-3f));
        const glm::mat4 m = Similarity(180.0f * unit(random), axis, scales(random),
                                       10.0f * glm::vec3(unit(random), unit(random), unit(random)));
        const int n = counts(random);
        std::vector<PointPair> pairs;
        Eigen::Matrix3Xd src(3, n), dst(3, n);
        for (int i = 0; i < n; ++i) {
            const glm::vec3 a(unit(random), unit(random), unit(random));
            // Up to 0.001 per axis, so no similarity fits exactly and both methods have to agree
            // on the best fit.
            const glm::vec3 noise = 1e-3f * glm::vec3(unit(random), unit(random), unit(random));
            const glm::vec3 b = glm::vec3(m * glm::vec4(a, 1.0f)) + noise;
            pairs.push_back({a, b});
            src.col(i) << a.x, a.y, a.z;
            dst.col(i) << b.x, b.y, b.z;
        }
        const Eigen::Matrix4d reference = Eigen::umeyama(src, dst, true);
        const PointSetAlignment result = AlignPointSets(pairs);
        ASSERT_TRUE(result.ok) << result.reason;
        // glm is indexed column first and Eigen row first. The tolerance is relative above 1: an
        // entry of 10 may differ by 1e-3.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(result.matrix[c][r], reference(r, c), 1e-4 * std::max(1.0, std::fabs(reference(r, c))));
        EXPECT_TRUE(AllFinite(result.matrix));
    }
}
