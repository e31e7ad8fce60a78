#include "multiplayer/usergeometrysync.h"

#include <gtest/gtest.h>

#include "geometryrenderer/geometryrenderer.h"

namespace {

TEST(UserGeometrySync, CopiesThePendingRunBeforeItIsEnded) {
    GeometryRenderer renderer(0);
    UserGeometrySync sync(&renderer);
    renderer.AddVertex({9, 9, 9}, 1.0f, {1, 1, 1, 1});
    renderer.EndPoints();  // consumed: not part of the next run
    renderer.DrawBox(sync, {0, 0, 0}, {1, 0.5f, 0.25f}, glm::mat4(1.0f), -1.0f, 0.002f, {255, 300, 0, 128});
    const std::string& text = sync.GetOutgoingText();
    EXPECT_EQ(text.rfind("0.000,0.000,0.000,0.002,255,44,0,128;1.000,0.000,0.000,0.002,255,44,0,128;", 0), 0u);
    const std::string last = "0.000,0.500,0.000,0.002,255,44,0,128;0.000,0.500,0.250,0.002,255,44,0,128;l:";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // Four runs, each ended by its tag.
    size_t tags = 0;
    for (size_t at = text.find(";l:"); at != std::string::npos; at = text.find(";l:", at + 1)) ++tags;
    EXPECT_EQ(tags, 4u);
    EXPECT_EQ(text.find("9.000"), std::string::npos);

    sync.ClearOutgoingText();
    renderer.AddVertex({1, 2, 3}, 0.5f, {1, 2, 3, 4});
    sync.EndSpheres();
    renderer.EndSpheres();
    sync.EndCylinders();  // nothing pending: only the tag
    EXPECT_EQ(sync.GetOutgoingText(), "1.000,2.000,3.000,0.500,1,2,3,4;s:c:");
}

TEST(UserGeometrySync, WithoutARendererOnlyTagsAreKept) {
    GeometryRenderer renderer(0);
    UserGeometrySync sync;
    EXPECT_TRUE(renderer.DrawDashedLine(sync, {0, 0, 0}, {0.05f, 0, 0}, 0.02f, 0.001f, {1, 1, 1, 1}));
    EXPECT_EQ(sync.GetOutgoingText(), "l:l:");
    EXPECT_EQ(renderer.GetLineIndices().size(), 4u);
}

}  // namespace
