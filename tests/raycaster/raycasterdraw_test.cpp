// What the ray caster draws: box edges and the rays of a measured cast.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "fakeraycasterhost.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/usergeometrysync.h"
#include "raycaster/raycaster.h"

TEST(RayCasterDraw, BoxEdgesAndRays) {
    GeometryRenderer renderer(10);
    FakeRayCasterHost host;
    host.hasVolume = false;
    host.projectRenderer = &renderer;
    RayCaster caster;
    caster.SetHost(&host);

    // Twelve edges in six runs, each recorded for sharing; corner colours follow the signs.
    UserGeometrySync sync;
    const glm::mat4 box = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f)) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    caster.DrawBoxEdges(&renderer, &sync, box, 0.003f);
    EXPECT_EQ(renderer.GetLineIndices().size(), 24u);
    EXPECT_EQ(sync.GetOutgoingText(), "l:l:l:l:l:l:");
    bool foundWhite = false;
    for (const GeometryVertex& v : renderer.GetVertices()) {
        if (v.position == glm::vec3(7.0f)) {
            foundWhite = true;
            EXPECT_EQ(v.color[0] + v.color[1] + v.color[2] + v.color[3], 4 * 255);
        }
        EXPECT_FLOAT_EQ(v.size, 0.003f);
    }
    EXPECT_TRUE(foundWhite);

    // A flat slab on a 3 x 3 grid: every ray reaches the exit surface and is drawn with the
    // top colour (its thickness is the largest), from its entry point along the normal.
    GeometryRenderer rays(10);
    host.projectRenderer = &rays;
    caster.SetBox(glm::scale(glm::mat4(1.0f), glm::vec3(4.0f)));
    std::vector<float> ray(16, 0.0f);
    for (int k = 4; k < 12; ++k) ray[size_t(k)] = 50.0f;
    caster.SetRayResults(std::vector<std::vector<float>>(9, ray), {}, std::vector<std::vector<float>>(9, std::vector<float>(16, 1.0f)));
    caster.FindSurfaces();
    caster.DrawRays();
    ASSERT_EQ(rays.GetVertexCount(), 18);
    EXPECT_EQ(rays.GetLineIndices().size(), 18u);
    const GeometryVertex& start = rays.GetVertices()[0];
    const GeometryVertex& end = rays.GetVertices()[1];
    EXPECT_EQ(glm::ivec4(start.color[0], start.color[1], start.color[2], start.color[3]), glm::ivec4(255, 255, 127, 255));
    EXPECT_NEAR(start.position.y, 4.0f * (1.0f - 9.0f / 16.0f), 1e-5f);
    EXPECT_NEAR(start.position.y - end.position.y, caster.GetAverageThickness(), 1e-4f);
    EXPECT_FLOAT_EQ(start.size, 0.005f);
}
