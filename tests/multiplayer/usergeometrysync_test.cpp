#include "multiplayer/usergeometrysync.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometryrenderer/geometryrenderer.h"
#include "support/testsupport.h"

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

namespace {

// What a replay left in the renderer: every vertex, and the index lists of the four kinds.
struct Replayed {
    std::vector<std::string> vertices;
    std::vector<uint32_t> lines, points, cylinders, spheres;
};

Replayed Contents(const GeometryRenderer& r) {
    Replayed out;
    for (const GeometryVertex& v : r.GetVertices()) {
        char text[160];
        std::snprintf(text, sizeof(text), "%.3f %.3f %.3f %.3f %d %d %d %d", double(v.position.x), double(v.position.y),
                      double(v.position.z), double(v.size), v.color[0], v.color[1], v.color[2], v.color[3]);
        out.vertices.push_back(text);
    }
    out.lines = r.GetLineIndices();
    out.points = r.GetPointIndices();
    out.cylinders = r.GetCylinderIndices();
    out.spheres = r.GetSphereIndices();
    return out;
}

TEST(UserGeometrySync, ReplaysTextsRunByRunAndSkipsWhatIsNoVertex) {
    struct Case {
        const char* text;
        size_t vertices;
        std::vector<uint32_t> lines, points, cylinders, spheres;
        bool badVertex;
    };
    const Case cases[] = {
        // A red line strip and a white point.
        {"0.000,0.000,0.000,0.002,255,0,0,255;1.000,0.500,0.000,0.002,255,0,0,255;l:0.000,0.000,0.000,0.010,255,255,"
         "255,255;p:",
         3, {0, 1}, {2}, {}, {}, false},
        // Runs without vertices are only tags.
        {"l:c:", 0, {}, {}, {}, {}, false},
        {"", 0, {}, {}, {}, {}, false},
        // Three parts: the piece's records end, its tag still ends a (now empty) strip.
        {"1,2,3;l:0,0,0,1,1,1,1,1;p:", 1, {}, {0}, {}, {}, true},
        // A field that is no number skips its record alone.
        {"x,0,0,0.1,1,2,3,4;0,0,0,0.1,1,2,3,4;1,0,0,0.1,1,2,3,4;c:", 2, {}, {}, {0, 1}, {}, true},
        {"0,0,0,1,99999999999,0,0,0;0,0,0,1,1,1,1,1;s:", 1, {}, {}, {}, {0}, true},
        {"nan,0,0,1,1,1,1,1;inf,0,0,1,1,1,1,1;p:", 0, {}, {}, {}, {}, true},
        // Blanks before numbers and text after them are read as the string conversions read them.
        {" 1.5, 2,+3,4x,5,6,7,8;s:", 1, {}, {}, {}, {0}, false},
        // An unknown tag leaves its vertices pending for the next run.
        {"0,0,0,1,1,1,1,1;x:1,1,1,1,1,1,1,1;l:", 2, {0, 1}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GeometryRenderer renderer(0);
        UserGeometrySync sync(&renderer);
        QvTest::LogRecorder log;
        sync.ParseUserGeometry(c.text);
        const Replayed got = Contents(renderer);
        EXPECT_EQ(got.vertices.size(), c.vertices);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.points, c.points);
        EXPECT_EQ(got.cylinders, c.cylinders);
        EXPECT_EQ(got.spheres, c.spheres);
        EXPECT_EQ(log.Contains("Bad vertex while parsing user geometry string."), c.badVertex);
        if (c.badVertex) {
            EXPECT_TRUE(log.Contains("File:"));
        }
    }
    GeometryRenderer renderer(0);
    UserGeometrySync sync(&renderer);
    sync.ParseUserGeometry(" 1.5, 2,+3,4x,5,6,7,8;s:");
    EXPECT_EQ(Contents(renderer).vertices[0], "1.500 2.000 3.000 4.000 5 6 7 8");
}

TEST(UserGeometrySync, RecordsCarryThreeDecimalsAndTextsAreCapped) {
    GeometryRenderer renderer(0);
    UserGeometrySync sync(&renderer);
    renderer.AddVertex({0.12345f, -0.0004f, 2.0f}, 0.0004f, {1, 2, 3, 4});
    renderer.AddVertex({std::nanf(""), 0, 0}, 1.0f, {1, 2, 3, 4});  // unreadable for the peers: not sent
    sync.EndPoints();
    renderer.EndPoints();
    EXPECT_EQ(sync.GetOutgoingText(), "0.123,-0.000,2.000,0.000,1,2,3,4;p:");

    // A text above the cap is refused whole at the receiver.
    std::string huge;
    while (huge.size() <= UserGeometrySync::k_maxTextBytes) huge += "0.000,0.000,0.000,0.010,1,1,1,1;";
    huge += "p:";
    GeometryRenderer other(0);
    UserGeometrySync replay(&other);
    replay.ParseUserGeometry(huge);
    EXPECT_EQ(other.GetVertexCount(), 0);

    // The sender stops adding records at the cap; the tag still ends the run.
    sync.ClearOutgoingText();
    for (int i = 0; i < 40000; ++i) renderer.AddVertex({1000.0f, 1000.0f, 1000.0f}, 1.0f, {255, 255, 255, 255});
    sync.EndLines();
    renderer.EndLineStrip();
    EXPECT_LE(sync.GetOutgoingText().size(), UserGeometrySync::k_maxTextBytes);
    EXPECT_EQ(sync.GetOutgoingText().substr(sync.GetOutgoingText().size() - 3), ";l:");
}

}  // namespace
