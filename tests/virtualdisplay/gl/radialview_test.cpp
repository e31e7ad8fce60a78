// The radial menu at a hand under a real GL context: the band of view 5 stands at the hand's
// radial pose and shows that view's target, in the headset and on the desktop alike (a CPU
// ray-cast of the band is the oracle), and the section markers are queued once a frame however
// many views the frame draws.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "bandpicture.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "support/gltestsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace BandPicture;

class RadialViewTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        ConfigManager::SetFloatVariable("menuBrightness", 0.8f);
        m_display = std::make_unique<VirtualDisplay>();
        m_display->Init(30, 2, {1.175f, 0.4f}, 0.5f, {72, 72});
        m_display->SetControllers(std::make_shared<KZ::VR::DesktopController>("right"),
                                  std::make_shared<KZ::VR::DesktopController>("left"));
        m_display->SetSectionSink([this](const glm::mat4& world, const glm::vec4& color) {
            m_markers.push_back(world);
            m_colors.push_back(color);
        });
        // The right hand's menu half a metre before the eye, turned a little.
        m_pose = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.03f, -0.02f, -0.5f)), 0.3f, glm::vec3(0, 1, 0));
        m_display->SetRadialTransform(m_pose, true);
        m_display->SetViewVisible(5, true);
        // The radial target: four quadrants, one of them translucent.
        m_display->Bind(5);
        glEnable(GL_SCISSOR_TEST);
        const float colours[4][4] = {{0.9f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.7f, 0.3f, 1.0f}, {0.2f, 0.3f, 0.9f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}};
        for (int i = 0; i < 4; ++i) {
            glScissor((i & 1) * 200, (i >> 1) * 200, 200, 200);
            glClearColor(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        m_display->UnBind();
    }
    void TearDown() override {
        m_display.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // One view of a frame: the bare clear, then the display's draw (no menu open).
    Image DrawView(const KZ::Camera& camera, bool withDisplay, int w, int h) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0.3f, 0.25f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (withDisplay) m_display->Draw(&camera, false);
        glDisable(GL_DEPTH_TEST);
        return ReadBound(w, h);
    }

    std::unique_ptr<VirtualDisplay> m_display;
    glm::mat4 m_pose{1.0f};
    std::vector<glm::mat4> m_markers;
    std::vector<glm::vec4> m_colors;
};

TEST_F(RadialViewTest, TheBandAtTheHandShowsItsTargetInEitherMode) {
    KZ::Camera camera;
    glm::ivec2 size;
    const glm::mat4 projection = EyeAtOrigin(*Window(), camera, size);
    const int w = size.x, h = size.y;
    KZ::RenderTarget* target = m_display->GetFrameBuffer(5);
    ASSERT_NE(target, nullptr);
    const Image radial = ReadTarget(*target);
    ASSERT_EQ(radial.width, 400);
    // The band of radius 0.8, half height 0.08 and half arc 0.1 under the radial content's
    // transform, at the hand's pose scaled by 0.65 (the grow animation is complete).
    const Band band(0.8f, 0.08f, 0.1f);
    const glm::mat4 model = glm::scale(m_pose, glm::vec3(0.65f)) * m_display->GetLayout().GetViewTransform(4);
    const glm::mat4 inverseWVP = glm::inverse(projection * model);
    for (const int mode : {VirtualDisplayLayout::k_headset, VirtualDisplayLayout::k_desktop}) {
        SCOPED_TRACE(mode == VirtualDisplayLayout::k_headset ? "headset" : "desktop");
        m_display->SetMode(mode);
        const Image bare = DrawView(camera, false, w, h);
        const Image shown = DrawView(camera, true, w, h);
        const Comparison c = CompareBand(band, inverseWVP, shown, bare, radial, 1.0f, 3);
        EXPECT_GT(c.covered, w * h / 10) << "the band fills a good part of the view";
        EXPECT_LT(c.edges, c.covered / 5);
        EXPECT_EQ(c.bad, 0) << "pixels off the ray-cast (worst " << c.worst << ")";
    }
    // Hidden, or without the right controller, the view draws nothing.
    m_display->SetViewVisible(5, false);
    const Image bare = DrawView(camera, false, w, h);
    EXPECT_EQ(DrawView(camera, true, w, h).rgba, bare.rgba);
    m_display->SetViewVisible(5, true);
    m_display->SetControllers(nullptr, std::make_shared<KZ::VR::DesktopController>("left"));
    EXPECT_EQ(DrawView(camera, true, w, h).rgba, bare.rgba);
}

TEST_F(RadialViewTest, SectionMarkersAreQueuedOnceAFrame) {
    KZ::Camera camera;
    m_display->SetMode(VirtualDisplayLayout::k_headset);
    m_display->SetActiveRadialSections(true, 0b0101u);
    m_display->SetSelectedRadial(2, true);
    m_display->SetViewVisible(7, true);  // another user's right hand: markers only
    m_display->Update(0.011f);
    m_display->Draw(&camera, false);  // left eye
    m_display->Draw(&camera, false);  // right eye
    ASSERT_EQ(m_markers.size(), 4u) << "sections 0 and 2 of views 5 and 7, once";
    const glm::vec4 selected(0.3f, 0.61f, 0.74f, 0.4f);
    EXPECT_EQ(m_colors[1], selected);
    EXPECT_EQ(m_colors[3], selected);
    m_display->Update(0.011f);
    m_display->Draw(&camera, false);
    EXPECT_EQ(m_markers.size(), 8u) << "the next frame queues them again";
    // A hand whose menu has no active section queues nothing.
    m_display->SetActiveRadialSections(true, 0u);
    m_display->Update(0.011f);
    m_display->Draw(&camera, false);
    EXPECT_EQ(m_markers.size(), 8u);
}

}  // namespace
