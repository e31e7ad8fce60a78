// The mask program's values for meshing one channel of a render: the common parameters, and
// on several channels the channel's own contrast, intensity and narrowed ranges.
#include <gtest/gtest.h>

#include "volume/renderschemes/render.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Builds the render the mesh tests read. It stores the common values as floats and two-component
// vectors, and the per-channel ones as four-component vectors with one component per channel.
// "Contrast" and "Intensity" occur in both the float and the vec4 list, so a lookup depends on the
// parameter's type as well as its name.
RenderSchemesRender MultiChannelRender() {
    RenderSchemesRender render;
    auto f = [&](const char* name, float v) {
        RenderSchemesRender::FloatParameter p;
        p.name = name;
        p.value = v;
        render.GetFloatVect().push_back(p);
    };
    auto v2 = [&](const char* name, glm::vec2 v) {
        RenderSchemesRender::Vec2Parameter p;
        p.name = name;
        p.value = v;
        render.GetVect2().push_back(p);
    };
    auto v4 = [&](const char* name, glm::vec4 v) {
        RenderSchemesRender::Vec4Parameter p;
        p.name = name;
        p.value = v;
        render.GetVect4().push_back(p);
    };
    f("Contrast", 2.0f);
    f("Intensity", 0.5f);
    // Channel 4 has an intensity of its own here besides the 9.0 in the "Intensity" vector below.
    // The last case expects 0.5 * 3.0 = 1.5, not 0.5 * 9.0 = 4.5, so this value must win.
    f("Intensity  Ch. 4", 3.0f);
    v2("Threshold", {0.2f, 0.9f});
    v2("Window", {0.1f, 0.8f});
    v4("Contrast", {1.0f, 1.5f, 1.0f, 4.0f});
    v4("Intensity", {1.0f, 0.25f, 1.0f, 9.0f});
    v4("RGBA Threshold Low", {0.0f, 0.3f, 0.95f, 0.0f});
    v4("RGBA Threshold High", {1.0f, 0.7f, 1.0f, 1.0f});
    v4("RGBA Window Low", {0.0f, 0.0f, 0.0f, 0.5f});
    v4("RGBA Window High", {1.0f, 0.6f, 1.0f, 1.0f});
    return render;
}

TEST(MeshSourceUniforms, ChannelValuesNarrowTheCommonOnes) {
    const RenderSchemesRender render = MultiChannelRender();
    struct Case {
        const char* name;
        int channel, channels;
        float contrast, intensity;
        glm::vec2 threshold, window;
    };
    const Case cases[] = {
        {"one channel takes the common values", 1, 1, 2.0f, 0.5f, {0.2f, 0.9f}, {0.1f, 0.8f}},
        {"channel 1 of 3", 1, 3, 3.0f, 0.125f, {0.3f, 0.7f}, {0.1f, 0.6f}},
        // Low 0.95 above the high 0.9: the low value takes the high one.
        {"channel 2: empty threshold range", 2, 3, 2.0f, 0.5f, {0.9f, 0.9f}, {0.1f, 0.8f}},
        {"channel 4 uses its own intensity", 3, 4, 8.0f, 1.5f, {0.2f, 0.9f}, {0.5f, 0.8f}},
    };
    for (const Case& c : cases) {
        const auto u = VoxelProject::ComputeMeshSourceUniforms(render, c.channel, c.channels, true);
        EXPECT_TRUE(u.useColorMap);
        EXPECT_FLOAT_EQ(u.contrast, c.contrast) << c.name;
        EXPECT_FLOAT_EQ(u.intensity, c.intensity) << c.name;
        EXPECT_FLOAT_EQ(u.threshold.x, c.threshold.x) << c.name;
        EXPECT_FLOAT_EQ(u.threshold.y, c.threshold.y) << c.name;
        EXPECT_FLOAT_EQ(u.window.x, c.window.x) << c.name;
        EXPECT_FLOAT_EQ(u.window.y, c.window.y) << c.name;
        EXPECT_GE(u.nativeThreshold.x, 0.0f);
        EXPECT_LE(u.nativeThreshold.y, 1.0f);
    }
    // Without a colour map only the native threshold is used; the rest keeps its defaults.
    const auto plain = VoxelProject::ComputeMeshSourceUniforms(render, 1, 3, false);
    EXPECT_FALSE(plain.useColorMap);
    // The common contrast of 2.0 and channel 1's factor of 1.5 would give 3.0 with a colour map,
    // so 1.0 shows that neither was applied.
    EXPECT_FLOAT_EQ(plain.contrast, 1.0f);
    EXPECT_EQ(plain.nativeThreshold, glm::clamp(render.GetNativeThreshold(1, true), glm::vec2(0.0f), glm::vec2(1.0f)));
}

}  // namespace

namespace {

// The lower bound is 1/255, about 0.0039, so a native threshold near 0 is raised to it. A
// threshold of 0.4 lies above the bound and comes back unchanged.
TEST(CountingThreshold, IsClampedToOneStepOfEightBits) {
    RenderSchemesRender render;  // threshold (0, 1): the native threshold is about 0
    EXPECT_FLOAT_EQ(VoxelProject::CountingThreshold(render, 0, 1), 1.0f / 255.0f);
    RenderSchemesRender::Vec2Parameter high;
    high.name = "Threshold";
    high.value = glm::vec2(0.4f, 1.0f);
    render.GetVect2().push_back(high);
    EXPECT_FLOAT_EQ(VoxelProject::CountingThreshold(render, 0, 1), 0.4f);
}

}  // namespace
