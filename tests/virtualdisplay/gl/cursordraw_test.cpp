// The laser dot a controller's hit leaves on a view: drawn into the view's target where the
// band point the ray hit lies (computed here from the band's definition), round and 0.02 of
// the target's width across; a hidden cursor draws nothing.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "support/gltestsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

class CursorDrawTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        m_display = std::make_unique<VirtualDisplay>();
        m_display->Init(30, 2, {1.175f, 0.4f}, 0.5f, {72, 72});
        m_display->SetMode(VirtualDisplayLayout::k_headset);
        m_display->SetHandleObjectTransform(m_display->GetLayout().GetHandleOffset());
    }
    void TearDown() override {
        m_display.reset();
        GLTest::TearDown();
    }
    // The bright pixels of view 1's target after drawing its cursors: count and centroid.
    void DrawAndMeasure(int& count, glm::vec2& centre, glm::ivec2& size) {
        size = m_display->GetLayout().GetTargetSize(1);
        m_display->Bind(1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        m_display->DrawCursor(1);
        std::vector<uint8_t> pixels(static_cast<size_t>(size.x * size.y) * 4);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_display->UnBind();
        glDisable(GL_BLEND);
        count = 0;
        centre = glm::vec2(0.0f);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                if (pixels[static_cast<size_t>(y * size.x + x) * 4] > 128) {
                    ++count;
                    centre += glm::vec2(x + 0.5f, y + 0.5f);
                }
        if (count) centre /= static_cast<float>(count);
    }
    std::unique_ptr<VirtualDisplay> m_display;
};

TEST_F(CursorDrawTest, TheDotStandsWhereTheRayHitTheToolbar) {
    // A ray from the toolbar band's axis to its point at (0.3, -0.2) of the band.
    const VirtualDisplayLayout& layout = m_display->GetLayout();
    const glm::vec2 band = layout.GetBandSize(1);
    const float theta = 0.3f * layout.GetBandAngle(1);
    const float height = -0.2f * band.y;
    const glm::mat4 frame = m_display->GetDisplayTransform() * layout.GetViewTransform(1);
    const glm::vec3 origin(frame * glm::vec4(0.0f, height, 0.0f, 1.0f));
    const glm::vec3 direction(frame * glm::vec4(std::sin(theta), 0.0f, -std::cos(theta), 0.0f));
    const MenuViewIntersection hit = m_display->GetIntersection(origin, direction, 0);
    ASSERT_EQ(hit.view, 1);
    EXPECT_NEAR(hit.normalizedPosition.x, 0.3f, 1e-4f);
    EXPECT_NEAR(hit.normalizedPosition.y, -0.2f, 1e-4f);

    int count = 0;
    glm::vec2 centre;
    glm::ivec2 size;
    DrawAndMeasure(count, centre, size);
    // The target's clip space: x and y in [-1, 1] from the left bottom.
    const glm::vec2 expected((0.3f + 1.0f) * 0.5f * static_cast<float>(size.x), (-0.2f + 1.0f) * 0.5f * static_cast<float>(size.y));
    EXPECT_NEAR(centre.x, expected.x, 1.5f);
    EXPECT_NEAR(centre.y, expected.y, 1.5f);
    // Round, 0.02 of the width across: about pi * (0.01 w)^2 bright pixels (the soft edge aside).
    const float radius = 0.01f * static_cast<float>(size.x);
    EXPECT_GT(count, static_cast<int>(0.5f * 3.14159f * radius * radius));
    EXPECT_LT(count, static_cast<int>(1.3f * 3.14159f * radius * radius));

    m_display->HideCursor(0);
    DrawAndMeasure(count, centre, size);
    EXPECT_EQ(count, 0) << "a hidden cursor draws nothing";
}

}  // namespace
