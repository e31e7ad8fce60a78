// The crosshair: three two-vertex segments, x then y then z, each shared before it is ended.
#include <gtest/gtest.h>

#include <vector>

#include "geometryrenderer/geometryrenderer.h"
#include "toolchain/drawcrosshair.h"

namespace {

// Records how many vertices were pending when each run was shared.
class PendingRuns : public LineRunSync {
public:
    explicit PendingRuns(const GeometryRenderer& renderer) : m_renderer(renderer) {}
    void EndLines() override { pending.push_back(m_renderer.GetVertexCount() - m_renderer.GetPendingStart()); }
    std::vector<int> pending;

private:
    const GeometryRenderer& m_renderer;
};

TEST(DrawCrosshairTest, ThreeSharedSegmentsThroughTheCentre) {
    struct Case {
        float half;
        std::vector<glm::vec3> ends;
    } cases[] = {
        {0.01f,
         {{1.01f, 2, 3}, {0.99f, 2, 3}, {1, 2.01f, 3}, {1, 1.99f, 3}, {1, 2, 3.01f}, {1, 2, 2.99f}}},
        // No special case for a zero length: three degenerate segments at the centre.
        {0.0f, std::vector<glm::vec3>(6, glm::vec3(1, 2, 3))},
    };
    for (const Case& c : cases) {
        GeometryRenderer renderer(0);
        PendingRuns sync(renderer);
        DrawCrosshair(renderer, sync, {1, 2, 3}, c.half, 0.001f, {255, 0, 0, 255});
        ASSERT_EQ(renderer.GetVertexCount(), 6);
        EXPECT_EQ(renderer.GetPendingStart(), 6);
        EXPECT_EQ(sync.pending, (std::vector<int>{2, 2, 2}));
        EXPECT_EQ(renderer.GetLineIndices(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        for (int i = 0; i < 6; ++i) {
            const GeometryVertex& v = renderer.GetVertices()[size_t(i)];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.position[k], c.ends[size_t(i)][k], 1e-6f) << i;
            EXPECT_FLOAT_EQ(v.size, 0.001f);
            EXPECT_EQ(v.color[0], 255);
            EXPECT_EQ(v.color[1], 0);
            EXPECT_EQ(v.color[2], 0);
            EXPECT_EQ(v.color[3], 255);
        }
    }
}

}  // namespace
