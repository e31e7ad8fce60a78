/*
 * Runs the FXAA filter over a 32 by 32 picture of a hard diagonal edge, draws into an off-screen
 * target and compares the bytes read back with the source. One test switches the filter through
 * the "FXAA" configuration variable, which Apply picks up each frame; the other enables the pass
 * directly and checks the GL state and the uniform it leaves behind. The shader folder, the
 * variable and the current program outlive a test, so the fixture resets them after each one.
 */
#include "rendering/kzpostprocess/fxaafilter.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "configsettings/configmanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "support/gltestsupport.h"

namespace {

constexpr int k_side = 32;

class FxaaFilterTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        // A hard diagonal edge: white above the line y = x / 2 + 8, black below.
        std::vector<uint8_t> pixels(k_side * k_side * 4);
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                // Integer division makes steps two pixels wide: at x = 10 and 11 the limit is 13,
                // so row 13 is black and row 14 is white.
                const uint8_t v = y > x / 2 + 8 ? 255 : 0;
                uint8_t* p = &pixels[static_cast<size_t>((y * k_side + x) * 4)];
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        m_source = pixels;
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k_side, k_side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Only level 0 is uploaded, and the default minifying filter needs mipmaps; without this
        // line the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps samples just outside the picture from wrapping round to the opposite
        // side, where the colour may differ.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        ASSERT_EQ(m_target.Init(k_side, k_side, false, false, true, false), 0);
    }
    void TearDown() override {
        glDeleteTextures(1, &m_texture);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDepthMask(GL_TRUE);
        glUseProgram(0);
        // Reset together with glUseProgram(0), so the recorded program does not disagree with GL
        // in the next test.
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        ConfigManager::SetBoolVariable("FXAA", false);
        GLTest::TearDown();
    }
    // Clears the target to grey, runs the frame's post-processing step and reads it back.
    std::vector<uint8_t> RunFrame(FxaaFilter& filter) {
        m_target.Bind();
        glViewport(0, 0, k_side, k_side);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Apply comes before the IsAnyEnabled check, so a change of the variable takes effect in
        // this very frame.
        filter.Apply();
        if (filter.IsAnyEnabled()) {
            filter.SetTextureSize({static_cast<float>(k_side), static_cast<float>(k_side)});
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, m_texture);
            filter.Draw();
        }
        std::vector<uint8_t> pixels(k_side * k_side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_target.Unbind();
        return pixels;
    }

    GLuint m_texture = 0;
    std::vector<uint8_t> m_source;
    KZ::RenderTarget m_target;
};

TEST_F(FxaaFilterTest, SmoothsEdgesOnlyWhileSwitchedOn) {
    FxaaFilter filter;
    filter.Init();
    ASSERT_EQ(filter.GetPassCount(), 1u);
    ConfigManager::SetBoolVariable("FXAA", false);
    std::vector<uint8_t> off = RunFrame(filter);
    EXPECT_FALSE(filter.IsAnyEnabled());
    // Grey 0.5 is 127.5 in 8 bits, hence the tolerance of 1. The source is black at this pixel, so
    // a pass drawn by mistake would give about 0 here.
    EXPECT_NEAR(off[0], 128, 1) << "nothing drawn while off";

    ConfigManager::SetBoolVariable("FXAA", true);
    std::vector<uint8_t> on = RunFrame(filter);
    int edgeChanged = 0;
    int flatChanged = 0;
    // The outermost pixels are left out, so all four neighbours read below lie inside the picture.
    for (int y = 1; y < k_side - 1; ++y)
        for (int x = 1; x < k_side - 1; ++x) {
            const size_t i = static_cast<size_t>((y * k_side + x) * 4);
            const int above = m_source[i + k_side * 4], below = m_source[i - k_side * 4];
            // An edge pixel is one whose vertical or horizontal neighbours differ from each other.
            const bool edge = above != below || m_source[i + 4] != m_source[i - 4];
            const bool changed = std::abs(on[i] - m_source[i]) > 2;
            if (edge && changed) ++edgeChanged;
            // Blending may reach a little past the direct neighbours, so rows within 2 of the line
            // do not count: at x = 10 these are rows 11 to 15.
            if (!edge && changed && std::abs(x / 2 + 8 - y) > 2) ++flatChanged;
        }
    EXPECT_GT(edgeChanged, 10) << "edge pixels are blended";
    EXPECT_EQ(flatChanged, 0) << "pixels away from the edge keep their value";

    ConfigManager::SetBoolVariable("FXAA", false);
    EXPECT_NEAR(RunFrame(filter)[0], 128, 1) << "switched off at run time, off at the next frame";
}

TEST_F(FxaaFilterTest, DepthMaskIsRestoredAndSrgbStaysOn) {
    FxaaFilter filter;
    filter.Init();
    // The pass is enabled by index and Apply is not called, so the configuration variable plays no
    // part here.
    filter.SetEnabled(FxaaFilter::k_fxaa, true);
    filter.SetTextureSize({1920.0f, 1080.0f});
    m_target.Bind();
    // Both values are tried, since a pass that simply left the mask on, or off, would pass with
    // one of them.
    for (GLboolean before : {GL_FALSE, GL_TRUE}) {
        glDepthMask(before);
        glDisable(GL_FRAMEBUFFER_SRGB);
        filter.Draw();
        // Starts as the opposite value, so a query that wrote nothing would fail the check.
        GLboolean after = !before;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    }
    GLint program = 0;
    // This relies on Draw leaving its program in use; the uniform is then read from that program.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    float inverse[3] = {};
    glGetUniformfv(static_cast<GLuint>(program), glGetUniformLocation(static_cast<GLuint>(program), "u_inverseFilterTextureSize"),
                   inverse);
    EXPECT_FLOAT_EQ(inverse[0], 1.0f / 1920.0f);
    EXPECT_FLOAT_EQ(inverse[1], 1.0f / 1080.0f);
    EXPECT_FLOAT_EQ(inverse[2], 0.0f);
    m_target.Unbind();
    // A second Init adds a second pass; a size of 0 sets 0 rather than dividing by it.
    filter.Init();
    EXPECT_EQ(filter.GetPassCount(), 2u);
    filter.SetTextureSize({0.0f, 0.0f});
    m_target.Bind();
    filter.Draw();
    m_target.Unbind();
}

}  // namespace
