// The world state between two key frames: smoothstep timing, the spin about the rotation axis,
// cut planes, the region of interest, shader parameters and transfer-function stops.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

#include "keyframes/worldstatetrack.h"
#include "statesync/globalblock.h"

namespace {

namespace G = StateSync::Global;

// Writes an identity project transformation, so any movement in a blended result comes from what a
// test adds.
StateSync::WorldState Fresh() {
    StateSync::WorldState state;
    state.Reset();
    state.Write(G::k_projectTransformation, glm::mat4(1.0f));
    return state;
}

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

TEST(WorldStateBlend, SmoothstepTiming) {
    struct Case {
        int c;
        float s;
    };
    // Smoothstep is t * t * (3 - 2t): at 250 of 1000, 0.0625 * 2.5 = 0.15625. The curve is flat at
    // both ends, so motion starts and stops gently.
    for (const Case& c : {Case{500, 0.5f}, Case{250, 0.15625f}, Case{0, 0.0f}, Case{1000, 1.0f}})
        EXPECT_FLOAT_EQ(WorldStateTrack::Smoothstep(0, 1000, c.c), c.s) << c.c;
}

TEST(WorldStateBlend, TheProjectSpinsCountTimesAboutTheAxisAndEndsAtRest) {
    struct Case {
        int count;
        glm::vec3 direction;
        int time;
        float expectedAngle;  // about the axis, radians
    };
    // s(0.25) = 0.15625: 2 pi s count.
    const float quarter = 6.2831853f * 0.15625f;
    // With s = 0.15625 one turn has reached 56.25 degrees and two turns 112.5. At 500, s is 0.5,
    // so two turns have made one full circle and the expected angle is 0. An axis of length 2 must
    // not double the angle, and a zero axis means no spin even with a count of 3.
    const Case cases[] = {{0, {0, 0, 1}, 250, 0.0f},          {2, {0, 0, 1}, 250, 2.0f * quarter},
                          {2, {0, 0, 1}, 500, 0.0f},          {1, {0, 0, 2}, 250, quarter},
                          {3, {0, 0, 0}, 250, 0.0f}};
    for (const Case& c : cases) {
        StateSync::WorldState a = Fresh(), b = Fresh();
        // Only the later state carries the spin: its count, axis and point govern the stretch that
        // leads up to it.
        b.Write(G::k_rotationCount, int32_t(c.count));
        b.Write(G::k_rotationDirection, c.direction);
        b.Write(G::k_rotationPoint, glm::vec3(1.0f, 0.0f, 0.0f));
        const StateSync::WorldState r = WorldStateTrack::BlendStates(a, 0, b, 1000, c.time);
        const glm::mat4 m = r.Read<glm::mat4>(G::k_projectTransformation);
        ASSERT_TRUE(Finite(m));
        // Moves the rotation point to the origin, turns, and moves back, read from right to left.
        // The point (1, 0, 0) itself therefore stays fixed.
        const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)) *
                                   glm::rotate(glm::mat4(1.0f), c.expectedAngle, glm::vec3(0, 0, 1)) *
                                   glm::translate(glm::mat4(1.0f), glm::vec3(-1, 0, 0));
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(m[col][row], expected[col][row], 1e-4f) << c.count << " at " << c.time;
        // The rotation fields come from the later key frame.
        EXPECT_EQ(r.Read<int32_t>(G::k_rotationCount), c.count);
    }
}

TEST(WorldStateBlend, CutPlanesAndRegionsBlendOnlyWhenBothHaveOne) {
    StateSync::WorldState a = Fresh(), b = Fresh();
    // Each plane takes 16 bytes: the normal in xyz and the distance along it in w. A normal of
    // zero means there is no plane.
    a.Write(G::k_cutplanes + 0, glm::vec4(1, 0, 0, 2));
    b.Write(G::k_cutplanes + 0, glm::vec4(0, 1, 0, 4));
    a.Write(G::k_cutplanes + 16, glm::vec4(0, 0, 1, 1));  // B has none: kept
    a.Write(G::k_cutplanes + 32, glm::vec4(0, 0, -1, 1));  // straight down, against straight up
    b.Write(G::k_cutplanes + 32, glm::vec4(0, 0, 1, 1));
    a.Write(G::k_cutplanes + 48, glm::vec4(0, 0, 0, 3));  // no normal at all
    b.Write(G::k_cutplanes + 48, glm::vec4(0, 0, 1, 3));
    const StateSync::WorldState r = WorldStateTrack::BlendStates(a, 0, b, 1000, 500);
    const glm::vec4 first = r.Read<glm::vec4>(G::k_cutplanes);
    // Half way between turning +z onto +x and onto +y (a 70.5 degree turn about (-1, 1, 0));
    // the point half way between 2 x and 4 y.
    EXPECT_NEAR(first.x, 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(first.y, 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(first.z, 1.0f / 3.0f, 1e-4f);
    // The distance is taken from the blended point, not averaged: half way between (2, 0, 0) and
    // (0, 4, 0) is (1, 2, 0), and its dot product with the normal is 2/3 + 4/3 = 2. The mean of
    // the two distances would be 3.
    EXPECT_NEAR(first.w, 2.0f, 1e-4f);
    EXPECT_EQ(r.Read<glm::vec4>(G::k_cutplanes + 16), glm::vec4(0, 0, 1, 1));
    // Between opposite normals there is no single half-way direction, and a zero normal has none
    // at all, so only a finite plane with a unit normal is required.
    for (int i = 2; i < 4; ++i) {
        const glm::vec4 p = r.Read<glm::vec4>(G::k_cutplanes + 16 * i);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w)) << i;
        EXPECT_NEAR(glm::length(glm::vec3(p)), 1.0f, 1e-4f) << i;
    }

    a.Write(G::k_roi, glm::vec3(0.0f));
    a.Write(G::k_roi + 12, glm::vec3(2.0f));
    b.Write(G::k_roi, glm::vec3(1.0f));
    b.Write(G::k_roi + 12, glm::vec3(4.0f));
    const StateSync::WorldState both = WorldStateTrack::BlendStates(a, 0, b, 1000, 500);
    EXPECT_EQ(both.Read<glm::vec3>(G::k_roi), glm::vec3(0.5f));
    EXPECT_EQ(both.Read<glm::vec3>(G::k_roi + 12), glm::vec3(3.0f));
    // Both vectors zero means no region, so the blend keeps the earlier state's region instead of
    // shrinking it towards zero.
    b.Write(G::k_roi, glm::vec3(0.0f));
    b.Write(G::k_roi + 12, glm::vec3(0.0f));
    const StateSync::WorldState none = WorldStateTrack::BlendStates(a, 0, b, 1000, 500);
    EXPECT_EQ(none.Read<glm::vec3>(G::k_roi + 12), glm::vec3(2.0f));
}

TEST(WorldStateBlend, ShaderParametersAndTransferFunction) {
    struct Case {
        std::string a;
        std::string b;
        std::string expected;
    };
    // Shader text from a stored track or a peer may be nested beyond any depth a parser
    // should recurse into: it reads as no settings, and nothing aborts.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The names come from the earlier state. One that the later state lacks, or whose text cannot
    // be read, blends towards zero: 2 becomes 1 half way. If the earlier text is unusable the
    // result is null, whatever the later one holds. A value of five numbers comes out empty.
    const Case cases[] = {
        {deep, R"({"u_gain":"4"})", "null"},
        {R"({"u_gain":"2"})", deep, R"({"u_gain":"1"})"},
        {R"({"u_color":"1 0.5 0"})", R"({"u_color":"0 0.5 1"})", R"({"u_color":"0.5 0.5 0.5"})"},
        {R"({"u_gain":"2"})", R"({"u_gain":"4"})", R"({"u_gain":"3"})"},
        {R"({"u_gain":"2","u_only":"1 1"})", R"({"u_gain":"4"})", R"({"u_gain":"3","u_only":"0.5 0.5"})"},
        {R"({"u_many":"1 2 3 4 5"})", R"({"u_many":"1 2 3 4 5"})", R"({"u_many":""})"},
        {"", R"({"u_gain":"4"})", "null"},
        {"not json", R"({"u_gain":"4"})", "null"},
    };
    for (const Case& c : cases) {
        StateSync::WorldState a = Fresh(), b = Fresh();
        a.GetSections().Write(StateSync::ShaderUniforms, std::string(c.a));
        b.GetSections().Write(StateSync::ShaderUniforms, std::string(c.b));
        const StateSync::WorldState r = WorldStateTrack::BlendStates(a, 0, b, 1000, 500);
        std::string text;
        ASSERT_TRUE(r.GetSections().Read(StateSync::ShaderUniforms, text));
        // The deeply nested text is 10,000 characters long, so a failure message shows just its
        // start.
        EXPECT_EQ(text, c.expected) << c.a.substr(0, 40);
    }

    StateSync::WorldState a = Fresh(), b = Fresh();
    StateSync::TransferFunctionColorStops three, five;
    // Three stops that are all zero against five numbered ones, so each result shows whether it
    // was blended or copied.
    for (int i = 0; i < 3; ++i) three.push_back({0.0f, glm::vec3(0.0f)});
    for (int i = 0; i < 5; ++i) five.push_back({float(i), glm::vec3(float(i))});
    a.GetSections().Write(StateSync::TransferFunctionColors, three);
    b.GetSections().Write(StateSync::TransferFunctionColors, five);
    const StateSync::WorldState r = WorldStateTrack::BlendStates(a, 0, b, 1000, 500);
    StateSync::TransferFunctionColorStops stops;
    ASSERT_TRUE(r.GetSections().Read(StateSync::TransferFunctionColors, stops));
    ASSERT_EQ(stops.size(), 5u);
    // Stop 2 exists on both sides, so it is half way between 0 and 2. Stops 3 and 4 exist only in
    // the later state and are taken over unblended.
    EXPECT_FLOAT_EQ(stops[2].first, 1.0f);
    EXPECT_EQ(stops[2].second, glm::vec3(1.0f));
    EXPECT_FLOAT_EQ(stops[3].first, 3.0f);
    EXPECT_EQ(stops[4].second, glm::vec3(4.0f));
}

TEST(WorldStateBlend, UnsetHeadTransformsAndRenderChoices) {
    // Neither key frame stored a head: the blend still gives a finite viewer, and the
    // rendering choices come from the earlier key frame.
    StateSync::WorldState a = Fresh(), b = Fresh();
    a.Write(G::k_shaderRenderID, int32_t(3));
    b.Write(G::k_shaderRenderID, int32_t(5));
    a.Write(G::k_surfaceGlobalOpacity, 0.0f);
    b.Write(G::k_surfaceGlobalOpacity, 1.0f);
    b.Write(G::k_cutMeshes, true);
    const StateSync::WorldState r = WorldStateTrack::BlendStates(a, 0, b, 1000, 250);
    EXPECT_TRUE(Finite(r.GetHeadTransform(0)));
    EXPECT_EQ(r.Read<int32_t>(G::k_shaderRenderID), 3);
    // Opacity is blended with the same timing as the motion: from 0 to 1 at a quarter of the time
    // gives 0.15625, not 0.25.
    EXPECT_FLOAT_EQ(r.Read<float>(G::k_surfaceGlobalOpacity), 0.15625f);
    EXPECT_FALSE(r.GetCutMeshes());  // not blended: the reset value
    // The result is marked as changed.
    EXPECT_TRUE(r.GetChanged());
}

}  // namespace
