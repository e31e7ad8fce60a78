// Crawling dashed lines: the dashes lie on the segment and end at B, start where the
// phase says, stop after 50, fade from A to B within 0-255, and refuse degenerate lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "toolchain/crawlingdashes.h"

namespace {

TEST(CrawlingDashes, PhaseShiftsTheDashesAlongTheLine) {
    const struct {
        float phaseBefore;
        float speed;
        float firstStart;  // distance of the first vertex from A
        float firstEnd;
    } cases[] = {
        {0.0f, 1.0f, 0.01f, 0.04f},   // phase 0.01: first dash starts 0.01 in
        {0.03f, 1.0f, 0.0f, 0.01f},   // phase 0.04: the tail of a dash from before A, 0.01 long
        {0.055f, 1.0f, 0.0f, 0.03f},  // phase past 0.06 wraps to 0: from A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phaseBefore);
        CrawlingDashes dashes;
        if (c.phaseBefore > 0.0f) {
            GeometryRenderer warm(0);
            dashes.Draw(warm, {0, 0, 0}, {1, 0, 0}, 0.001f, {1, 2, 3, 4}, c.phaseBefore * 100.0f, false);
        }
        GeometryRenderer r(0);
        dashes.Draw(r, {0, 0, 0}, {1, 0, 0}, 0.001f, {1, 2, 3, 4}, c.speed, false);
        ASSERT_GE(r.GetVertices().size(), 2u);
        EXPECT_NEAR(r.GetVertices()[0].position.x, c.firstStart, 1e-5f);
        EXPECT_NEAR(r.GetVertices()[1].position.x, c.firstEnd, 1e-5f);
        for (const GeometryVertex& v : r.GetVertices()) {
            EXPECT_GE(v.position.x, 0.0f);
            EXPECT_LE(v.position.x, 1.0f + 1e-6f);
        }
    }
}

TEST(CrawlingDashes, AtMostFiftyDashesAndTheLastIsCutAtB) {
    CrawlingDashes dashes;
    GeometryRenderer longLine(0);
    dashes.Draw(longLine, {0, 0, 0}, {0, 0, 10}, 0.001f, {9, 9, 9, 255}, 0.0f, false);
    EXPECT_EQ(longLine.GetVertices().size(), 100u);
    GeometryRenderer shortLine(0);
    dashes.Draw(shortLine, {0, 0, 0}, {0, 0, 0.1f}, 0.001f, {9, 9, 9, 255}, 0.0f, false);
    ASSERT_EQ(shortLine.GetVertices().size(), 4u) << "dashes at 0 and 0.06";
    EXPECT_NEAR(shortLine.GetVertices()[3].position.z, 0.09f, 1e-6f);
    GeometryRenderer cut(0);
    dashes.Draw(cut, {0, 0, 0}, {0, 0, 0.08f}, 0.001f, {9, 9, 9, 255}, 0.0f, false);
    ASSERT_EQ(cut.GetVertices().size(), 4u);
    EXPECT_EQ(cut.GetVertices()[3].position, glm::vec3(0, 0, 0.08f)) << "the last dash ends at B";
}

TEST(CrawlingDashes, FadeStaysWithinTheByteRange) {
    // Long lines, short lines, an alpha out of range: every alpha within 0-255, falling to B.
    const struct {
        glm::vec3 b;
        int alpha;
    } cases[] = {{{0, 0, 10}, 255}, {{0, 0, 0.2f}, 255}, {{3, 4, 0}, 200}, {{0, 0, 2}, 1000}};
    for (const auto& c : cases) {
        CrawlingDashes dashes;
        GeometryRenderer r(0);
        dashes.Draw(r, {0, 0, 0}, c.b, 0.005f, {0, 255, 0, c.alpha}, 0.0f, true);
        ASSERT_FALSE(r.GetVertices().empty());
        int last = 256;
        for (const GeometryVertex& v : r.GetVertices()) {
            const int a = static_cast<int>(v.color[3]);
            EXPECT_GE(a, 0);
            EXPECT_LE(a, 255);
            EXPECT_LE(a, last) << "fading towards B";
            last = a;
        }
        EXPECT_EQ(static_cast<int>(r.GetVertices()[0].color[3]), std::min(c.alpha, 255)) << "full at A";
    }
}

TEST(CrawlingDashes, DegenerateLinesDrawNothingAndKeepThePhase) {
    CrawlingDashes dashes;
    const float nan = std::nanf("");
    GeometryRenderer r(0);
    dashes.Draw(r, {1, 1, 1}, {1, 1, 1}, 0.001f, {1, 1, 1, 1}, 1.0f, true);
    dashes.Draw(r, {nan, 0, 0}, {1, 1, 1}, 0.001f, {1, 1, 1, 1}, 1.0f, true);
    dashes.Draw(r, {0, 0, 0}, {1, 1, 1}, 0.001f, {1, 1, 1, 1}, nan, true);
    EXPECT_TRUE(r.GetVertices().empty());
    EXPECT_EQ(dashes.GetPhase(), 0.0f);
}

}  // namespace
