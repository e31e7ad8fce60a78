#include "volume/octreedriver/octreenodes.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "volume/octreedriver/frustum.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

// Inside OctreeNodes, not with a using-directive or -declaration: that would reach the files
// compiled after this one in the same unit.
namespace OctreeNodes {
namespace {

TEST(OctreeNodes, CountsLevelsAndDepthsFollowTheBreadthFirstNumbering) {
    struct {
        int K, h;
        int64_t nodes;
    } cases[] = {{8, 0, 1}, {4, 0, 1}, {4, 2, 21}, {8, 2, 73}, {8, 5, 37449}};
    for (const auto& c : cases) {
        EXPECT_EQ(NodeCount(c.K, c.h), c.nodes) << c.K << " " << c.h;
        // Every level starts where the one above it ends, and holds K^L nodes.
        for (int L = 0; L <= c.h; ++L) {
            const int64_t first = FirstNodeOfLevel(c.K, L);
            EXPECT_EQ(FirstNodeOfLevel(c.K, L + 1) - first, Power(c.K, L));
            EXPECT_EQ(Depth(first, c.K), L);
            EXPECT_EQ(Depth(first + Power(c.K, L) - 1, c.K), L);
        }
        // Children of a are a·K + 1 .. a·K + K and lie one level deeper.
        for (int64_t a = 0; a * c.K + c.K < c.nodes; ++a)
            for (int i = 1; i <= c.K; ++i) EXPECT_EQ(Depth(a * c.K + i, c.K), Depth(a, c.K) + 1);
    }
    EXPECT_EQ(NodeCount(1, 3), 0);
}

TEST(OctreeNodes, ChildBoxesHalveTheSplitAxesOnly) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    const aabbf parent{glm::vec3(0.0f, 10.0f, -4.0f), glm::vec3(2.0f, 14.0f, 4.0f)};
    for (int i = 0; i < 8; ++i) {
        const aabbf c = ChildBounds(parent, i, 8);
        EXPECT_EQ(c.min.x, (i & 1) ? 1.0f : 0.0f);
        EXPECT_EQ(c.max.y, (i & 2) ? 14.0f : 12.0f);
        EXPECT_EQ(c.min.z, (i & 4) ? 0.0f : -4.0f);
    }
    for (int i = 0; i < 4; ++i) {
        const aabbf c = ChildBounds(parent, i, 4);
        EXPECT_EQ(c.max.x, (i & 1) ? 2.0f : 1.0f);
        EXPECT_EQ(c.min.y, (i & 2) ? 12.0f : 10.0f);
        EXPECT_EQ(c.min.z, -4.0f);  // a quadtree keeps the depth
        EXPECT_EQ(c.max.z, 4.0f);
    }
    QvTest::LogRecorder log;
    EXPECT_EQ(ChildBounds(parent, 0, 3), aabbf{});
    EXPECT_NE(log.Text(), "");
}

TEST(OctreeNodes, PlaneRoiAndDistanceTests) {
    const aabbf box{glm::vec3(0.0f), glm::vec3(1.0f)};
    EXPECT_TRUE(IsBoxBehindPlane(box, glm::vec4(1, 0, 0, -1.5f)));   // x >= 1.5 keeps nothing
    EXPECT_FALSE(IsBoxBehindPlane(box, glm::vec4(1, 0, 0, -0.5f)));  // x >= 0.5 keeps half
    EXPECT_FALSE(Overlaps(box, glm::vec3(1.0f), glm::vec3(2.0f)));   // touching only
    EXPECT_TRUE(Overlaps(box, glm::vec3(0.9f), glm::vec3(2.0f)));
    // Eye inside: 0; outside: the median axis of blockSize / atan(extent / distance).
    EXPECT_EQ(VoxelsPerRadian(box, glm::vec3(0.5f), glm::ivec3(64)), 0.0f);
    const float v = VoxelsPerRadian(box, glm::vec3(0.5f, 0.5f, 3.0f), glm::ivec3(64));
    EXPECT_NEAR(v, 64.0f / std::atan(1.0f / 2.0f), 1e-3f);
}

TEST(OctreeNodes, FrustumOfAPerspectiveCameraCullsBoxesBehindAndBeside) {
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    const Frustum f = Frustum::FromMatrix(projection * view);
    for (const glm::vec4& p : f.planes) EXPECT_NEAR(glm::length(glm::vec3(p)), 1.0f, 1e-5f);
    // The far corners lie at z = -100, the near ones at z = -0.1.
    int far = 0;
    for (const glm::vec3& c : f.corners) far += std::fabs(c.z + 100.0f) < 1e-2f ? 1 : 0;
    EXPECT_EQ(far, 4);
    EXPECT_TRUE(f.IntersectsBox({glm::vec3(-1, -1, -6), glm::vec3(1, 1, -4)}));
    EXPECT_FALSE(f.IntersectsBox({glm::vec3(-1, -1, 4), glm::vec3(1, 1, 6)}));     // behind
    EXPECT_FALSE(f.IntersectsBox({glm::vec3(20, -1, -6), glm::vec3(22, 1, -4)}));  // beside
    EXPECT_FALSE(f.IntersectsBox({glm::vec3(-1, -1, -300), glm::vec3(1, 1, -200)}));  // beyond far
}

TEST(OctreeNodes, RefinementFollowsModeCutPlanesAndRegion) {
    CullState s;
    s.frustum = Frustum::FromMatrix(glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f));
    s.eye = glm::vec3(0.0f);
    s.blockSize = glm::ivec3(64);
    s.blockStop = 1e9f;
    const aabbf ahead{glm::vec3(-1, -1, -6), glm::vec3(1, 1, -4)};
    const aabbf behind{glm::vec3(-1, -1, 4), glm::vec3(1, 1, 6)};
    EXPECT_TRUE(IsRefinementNeeded(s, ahead));
    EXPECT_FALSE(IsRefinementNeeded(s, behind));
    s.blockStop = 0.0f;  // every block offers enough voxels
    EXPECT_FALSE(IsRefinementNeeded(s, ahead));
    s.forceHighRes = true;
    EXPECT_TRUE(IsRefinementNeeded(s, behind));
    // Fixed levels ignore the view, not the cut planes and the region.
    s = CullState{};
    s.mode = 1;
    EXPECT_TRUE(IsRefinementNeeded(s, behind));
    s.cutPlanes[0] = glm::vec4(0, 0, -1, 0);  // keeps z <= 0
    s.cutPlaneCount = 1;
    EXPECT_FALSE(IsRefinementNeeded(s, behind));
    EXPECT_TRUE(IsRefinementNeeded(s, ahead));
    s.roiActive = true;
    s.roiMin = glm::vec3(5.0f);
    s.roiMax = glm::vec3(6.0f);
    EXPECT_FALSE(IsRefinementNeeded(s, ahead));
}

}  // namespace
}  // namespace OctreeNodes
