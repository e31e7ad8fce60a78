// The screen-head glyphs, read back from the renderer's lists (the face panel's texture
// needs the context).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "support/gltestsupport.h"

namespace {

// One skeleton cylinder as plain values. The size is taken from the first end alone, so a cone
// shows only the size of its end a.
struct Segment {
    glm::vec3 a, b;
    float size;
    glm::ivec3 colourA, colourB;
};

glm::ivec3 Colour(const GeometryVertex& v) { return glm::ivec3(v.color[0], v.color[1], v.color[2]); }

// Compares each axis by itself with a limit of 1e-5. A NaN fails the less-than, so it is near
// nothing and a broken position cannot pass as a match.
bool Near(const glm::vec3& p, const glm::vec3& q) { return glm::all(glm::lessThan(glm::abs(p - q), glm::vec3(1e-5f))); }

class AvatarGlyphTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
    }
    void TearDown() override {
        // The texture manager is shared by the whole process, so the path has to be put back or it
        // would carry over to later tests.
        KZ::TextureManager::GetInstance().SetSearchPath("");
        GLTest::TearDown();
    }

    // Skeleton cylinders: every stroke segment and the hat's cone.
    std::vector<Segment> Segments(const GeometryRenderer& g) const {
        std::vector<Segment> out;
        const auto& indices = g.GetSkeletonCylinderIndices();
        const auto& v = g.GetVertices();
        // Indices come in pairs, one pair a cylinder. The i + 1 bound also covers an empty list,
        // where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < indices.size(); i += 2) {
            const GeometryVertex& a = v[indices[i]];
            const GeometryVertex& b = v[indices[i + 1]];
            out.push_back({a.position, b.position, a.size, Colour(a), Colour(b)});
        }
        return out;
    }
    // The mouth: strokes below the eyes, in front of the face.
    std::vector<Segment> Mouth(const GeometryRenderer& g) const {
        // The head's frame also has strokes below zero, but they are 0.006 in size, so the 0.005
        // limit drops them and leaves the thinner mouth.
        std::vector<Segment> out;
        for (const Segment& s : Segments(g))
            if (s.a.y < 0.0f && s.b.y < 0.0f && s.size < 0.005f) out.push_back(s);
        return out;
    }
    bool HasSegment(const GeometryRenderer& g, glm::vec3 a, glm::vec3 b) const {
        for (const Segment& s : Segments(g))
            if ((Near(s.a, a) && Near(s.b, b)) || (Near(s.a, b) && Near(s.b, a))) return true;
        return false;
    }
    std::vector<GeometryVertex> Draw(int emotion, float level, bool showFace = true) const {
        GeometryRenderer g(0);
        g.DrawAvatarFace(m_colour, glm::mat4(1.0f), level, showFace, emotion);
        return g.GetVertices();
    }

    // Two channels are odd, so halving shows the rounding down: 101 gives 50 and 51 gives 25.
    const glm::ivec3 m_colour{200, 101, 51};
};

TEST_F(AvatarGlyphTest, WithoutFaceOnlyTheFrameIsDrawnInHalfAndFifthColours) {
    GeometryRenderer g(0);
    const glm::mat4 head = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    g.DrawAvatarFace(m_colour, head, 0.5f, false, 3);

    const std::vector<Segment> segments = Segments(g);
    ASSERT_EQ(segments.size(), 12u);  // front loop, four struts, back loop
    EXPECT_TRUE(g.GetPlanes().empty());
    const glm::ivec3 half(100, 50, 25);
    // A fifth of the halved colour, not of the full one: 100 / 5, 50 / 5 and 25 / 5.
    const glm::ivec3 fifth(20, 10, 5);
    for (const GeometryVertex& v : g.GetVertices()) {
        EXPECT_FLOAT_EQ(v.size, 0.006f);
        // The head is moved to z = 3 and the back loop lies 0.12 further along z. The colour goes
        // by the vertex, so a strut has the front colour at one end and the back colour at the
        // other.
        const bool back = std::abs(v.position.z - 3.12f) < 1e-5f;
        EXPECT_EQ(Colour(v), back ? fifth : half) << v.position.z;
    }
    // The front corner F1 placed in the head's frame.
    EXPECT_TRUE(Near(g.GetVertices().front().position, glm::vec3(1.0f - 0.18f, 2.0f - 0.12f, 3.0f)));
}

TEST_F(AvatarGlyphTest, FaceAddsTheTexturedPanel) {
    GeometryRenderer g(0);
    g.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.0f, true, 0);
    ASSERT_EQ(g.GetPlanes().size(), 3u);
    EXPECT_NE(g.GetPlanes().front().texture, nullptr);
}

// Levels outside 0..1 (and a level that is not a number) draw like the nearest valid level.
TEST_F(AvatarGlyphTest, SpeakingLevelIsClamped) {
    struct Case {
        // The level under test and the valid level it must look like. NaN is its own case because
        // comparisons with it are false, so a plain min and max can let it through.
        float level, like;
    } const k_cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (int emotion = 0; emotion <= 5; ++emotion) {
        for (const Case& c : k_cases) {
            const std::vector<GeometryVertex> a = Draw(emotion, c.level);
            const std::vector<GeometryVertex> b = Draw(emotion, c.like);
            // The count can depend on the level, as the frown's does, and b is read with a's index
            // below, so a difference in length has to end the test first.
            ASSERT_EQ(a.size(), b.size()) << emotion << " " << c.level;
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_TRUE(Near(a[i].position, b[i].position)) << emotion << " " << c.level << " vertex " << i;
        }
    }
}

TEST_F(AvatarGlyphTest, BrowsFollowTheEmotion) {
    const float z = -0.0072f;
    GeometryRenderer angry(0);
    angry.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.0f, true, 2);
    EXPECT_TRUE(HasSegment(angry, {-0.0495f, 0.05f, z}, {-0.0165f, 0.0625f, z}));
    EXPECT_TRUE(HasSegment(angry, {0.0495f, 0.05f, z}, {0.0165f, 0.0625f, z}));
    GeometryRenderer sad(0);
    sad.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.0f, true, 3);
    EXPECT_TRUE(HasSegment(sad, {-0.0495f, 0.0625f, z}, {-0.0165f, 0.05f, z}));
}

// The frown stays an open arc up to a level of 0.1 and closes into a loop above it.
TEST_F(AvatarGlyphTest, FrownClosesWhenSpeaking) {
    struct Case {
        float level;
        size_t segments;
        float lowest;
    } const k_cases[] = {{0.1f, 3u, -0.0375f}, {0.11f, 6u, -0.0375f}, {1.0f, 6u, -0.09f}};
    for (const Case& c : k_cases) {
        GeometryRenderer g(0);
        g.DrawAvatarFace(m_colour, glm::mat4(1.0f), c.level, true, 2);
        const std::vector<Segment> mouth = Mouth(g);
        EXPECT_EQ(mouth.size(), c.segments) << c.level;
        // Starting at 0 is enough because Mouth() keeps only strokes below zero; with no strokes
        // it stays 0 and misses the expected values.
        float lowest = 0.0f;
        for (const Segment& s : mouth) lowest = std::min({lowest, s.a.y, s.b.y});
        EXPECT_NEAR(lowest, c.lowest, 1e-5f) << c.level;
    }
    GeometryRenderer g(0);
    g.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.11f, true, 2);
    // One edge of the closed loop. The expected heights fit -0.03 - 0.06 * level: -0.0366 at 0.11
    // and -0.09 at 1.0. At 0.11 this edge is still above the arc's lowest point, -0.0375, which is
    // why the table has the same lowest value for 0.1 and 0.11.
    EXPECT_TRUE(HasSegment(g, {-0.047999997f, -0.0366f, -0.0072f}, {0.047999997f, -0.0366f, -0.0072f}));
}

TEST_F(AvatarGlyphTest, EyesFollowTheEmotion) {
    // Crossed eyes: four two-point strokes, with the plain mouth.
    GeometryRenderer crossed(0);
    crossed.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.0f, true, 5);
    int crosses = 0;
    for (const Segment& s : Segments(crossed)) crosses += std::abs(s.size - 0.003f) < 1e-6f;
    EXPECT_EQ(crosses, 4);
    // A stroke through the eye's centre (-0.033, 0.03), reaching 0.012 to each side; the dot eyes
    // below share that centre and size.
    EXPECT_TRUE(HasSegment(crossed, {-0.045f, 0.018f, -0.0072f}, {-0.021f, 0.042f, -0.0072f}));
    EXPECT_TRUE(HasSegment(crossed, {0.036f, -0.03f, -0.0072f}, {-0.036f, -0.03f, -0.0072f}));

    // Dot eyes: two spheres of their own, with the plain mouth.
    GeometryRenderer dots(0);
    dots.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.0f, true, 0);
    int eyes = 0;
    for (uint32_t index : dots.GetSphereIndices()) {
        const GeometryVertex& v = dots.GetVertices()[index];
        if (std::abs(v.size - 0.012f) < 1e-6f) {
            ++eyes;
            EXPECT_NEAR(std::abs(v.position.x), 0.033f, 1e-6f);
            EXPECT_NEAR(v.position.y, 0.03f, 1e-6f);
        }
    }
    EXPECT_EQ(eyes, 2);
    EXPECT_TRUE(HasSegment(dots, {0.036f, -0.03f, -0.0072f}, {-0.036f, -0.03f, -0.0072f}));

    // Arched eyes lie twice as far in front of the face.
    GeometryRenderer happy(0);
    happy.DrawAvatarFace(m_colour, glm::mat4(1.0f), 0.0f, true, 4);
    EXPECT_TRUE(HasSegment(happy, {-0.033f + 0.0066666664f, 0.04f, -0.0144f}, {-0.033f - 0.0066666664f, 0.04f, -0.0144f}));
}

TEST_F(AvatarGlyphTest, PartyHatIsAConeAndThreeTassels) {
    GeometryRenderer g(0);
    g.DrawPartyHat(m_colour, glm::mat4(1.0f));
    const std::vector<Segment> segments = Segments(g);
    ASSERT_EQ(segments.size(), 4u);
    const glm::vec3 tip(0.0f, 0.22500001f, -0.0072f);
    EXPECT_TRUE(Near(segments[0].a, tip));
    EXPECT_TRUE(Near(segments[0].b, glm::vec3(0.0f, 0.075f, -0.0072f)));
    // Read from the tip, the first end of the cone, so this says nothing about the size at the
    // base.
    EXPECT_FLOAT_EQ(segments[0].size, 0.0032f);
    for (size_t i = 1; i < segments.size(); ++i) EXPECT_TRUE(Near(segments[i].a, tip)) << i;
    EXPECT_EQ(segments[0].colourA, glm::ivec3(100, 50, 25));
}

// Head matrices come from other users: a broken one must not leave NaN vertices behind.
TEST_F(AvatarGlyphTest, HeadThatIsNotFiniteDrawsNothing) {
    GeometryRenderer g(0);
    glm::mat4 head(1.0f);
    // Column 3 is the translation, so one bad number here spoils the x of each transformed point
    // while the rest of the matrix stays valid.
    head[3].x = std::numeric_limits<float>::quiet_NaN();
    g.DrawAvatarFace(m_colour, head, 0.5f, true, 4);
    g.DrawPartyHat(m_colour, head);
    EXPECT_EQ(g.GetVertexCount(), 0);
}

}  // namespace
