// Two users on a loopback room: what B's tools draw is replayed in A's renderer.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometryrenderer/geometryrenderer.h"
#include "loopbackroom.h"
#include "multiplayer/usergeometrysync.h"
#include "statesync/sectiontable.h"

using LoopbackRoom::Room;
using LoopbackRoom::User;

namespace {

// The renderer's lists as text, positions and sizes to three decimals.
std::string Describe(const GeometryRenderer& r) {
    std::string out;
    char text[160];
    for (const GeometryVertex& v : r.GetVertices()) {
        std::snprintf(text, sizeof(text), "%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d;", double(v.position.x),
                      double(v.position.y), double(v.position.z), double(v.size), v.color[0], v.color[1], v.color[2],
                      v.color[3]);
        out += text;
    }
    auto list = [&out](const char* name, const std::vector<uint32_t>& indices) {
        out += name;
        for (uint32_t i : indices) out += " " + std::to_string(i);
    };
    list("|l", r.GetLineIndices());
    list("|p", r.GetPointIndices());
    list("|c", r.GetCylinderIndices());
    list("|s", r.GetSphereIndices());
    return out;
}

// B's tools for one frame: a box outline, a pointer line, points, cylinders and spheres.
void DrawTools(GeometryRenderer& renderer, UserGeometrySync& sync) {
    renderer.DrawBox(sync, {0.1f, 0.2f, 0.3f}, {0.4f, 0.6f, 0.9f}, glm::mat4(1.0f), -1.0f, 0.002f, {10, 20, 30, 40});
    renderer.AddVertex({0.12345f, 1.0f, -2.5f}, 0.004f, {255, 0, 0, 255});
    renderer.AddVertex({1.0f, 1.5f, -2.0f}, 0.004f, {255, 0, 0, 255});
    sync.EndLines();
    renderer.EndLineStrip();
    renderer.AddVertexRGB({0.0f, 0.0f, 0.0f}, 0.01f, {255, 255, 255});
    renderer.AddVertexRGB({0.5f, 0.0f, 0.0f}, 0.01f, {0, 255, 0});
    sync.EndPoints();
    renderer.EndPoints();
    renderer.AddVertex({0.0f, 1.0f, 0.0f}, 0.02f, {1, 2, 3, 4});
    renderer.AddVertex({0.0f, 1.0f, 1.0f}, 0.02f, {1, 2, 3, 4});
    renderer.AddVertex({1.0f, 1.0f, 1.0f}, 0.02f, {1, 2, 3, 4});
    sync.EndCylinders();
    renderer.EndCylinderStrip();
    renderer.AddVertex({-1.0f, -1.0f, -1.0f}, 0.05f, {9, 8, 7, 6});
    sync.EndSpheres();
    renderer.EndSpheres();
}

TEST_F(Room, ToolRunsOfOneUserAreReplayedAtTheOtherAndAnEmptyTextClearsThem) {
    User& a = Add();
    User& b = Add();
    ASSERT_TRUE(RunUntil([&] { return a.client.GetClientSlots() == 0b110u && b.client.GetClientSlots() == 0b110u; }));
    GeometryRenderer rendererA(0), rendererB(0);
    UserGeometrySync syncA(&rendererA), syncB(&rendererB);
    syncA.SetServices({&a.client, &a.world, {}});
    syncB.SetServices({&b.client, &b.world, {}});

    // B's frame: its tools draw, its own renderer gets the runs, the text goes out.
    DrawTools(rendererB, syncB);
    const std::string drawnByB = Describe(rendererB);
    // Positions travel with three decimals.
    std::string expected = drawnByB;
    syncB.SendGeometry();
    EXPECT_TRUE(syncB.GetOutgoingText().empty());

    // A's frames: the renderer is emptied, then B's runs are replayed.
    ASSERT_TRUE(RunUntil([&] {
        rendererA.Clear(false);
        syncA.DrawRemoteGeometry();
        return rendererA.GetVertexCount() > 0;
    }));
    EXPECT_EQ(Describe(rendererA), expected);
    // A replays nobody's text into its own outgoing one.
    EXPECT_TRUE(syncA.GetOutgoingText().empty());
    // B does not draw its own text twice.
    rendererB.Clear(false);
    syncB.DrawRemoteGeometry();
    EXPECT_EQ(rendererB.GetVertexCount(), 0);

    // A frame in which B draws nothing sends an empty text: A stops drawing B's geometry.
    syncB.SendGeometry();
    ASSERT_TRUE(RunUntil([&] {
        rendererA.Clear(false);
        syncA.DrawRemoteGeometry();
        return rendererA.GetVertexCount() == 0;
    }));
    EXPECT_EQ(Describe(rendererA), "|l|p|c|s");
}

TEST(UserGeometrySyncStates, NothingIsSentOrReplayedOfflineAndSlotZeroOnlyDuringNarration) {
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    std::vector<std::string> texts(32);
    texts[0] = "0,0,0,1,1,1,1,1;p:";
    texts[3] = "1,1,1,1,1,1,1,1;p:";
    world.GetSections().Write(StateSync::Section::UserGeometry, texts);
    GeometryRenderer renderer(0);
    UserGeometrySync sync(&renderer);
    int narration = 0;
    sync.SetServices({&client, &world, [&narration] { return narration; }});
    renderer.AddVertex({5, 5, 5}, 1.0f, {1, 1, 1, 1});
    sync.EndPoints();
    renderer.EndPoints();
    // Offline: the gathered text is dropped, not kept for later, and nothing is replayed.
    sync.SendGeometry();
    EXPECT_TRUE(sync.GetOutgoingText().empty());
    renderer.Clear(false);
    sync.DrawRemoteGeometry();
    EXPECT_EQ(renderer.GetVertexCount(), 0);
    // A narration playing (or paused) replays the narrator's slot 0, occupied or not.
    for (int state : {2, 3}) {
        narration = state;
        renderer.Clear(false);
        sync.DrawRemoteGeometry();
        ASSERT_EQ(renderer.GetVertexCount(), 1);
        EXPECT_EQ(renderer.GetVertices()[0].position.x, 0.0f);
    }
}

}  // namespace
