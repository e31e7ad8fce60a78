// The head-up display in the drawn frame under Xvfb: a notification and a warning (with its
// icon) change the window's pixels where the quads project on the CPU, and are gone once their
// time is over.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "application/frame/hud.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "application/frame/qvapplication.h"

namespace {

class HUDFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::LoadConfig();
        ConfigManager::SetIntVariable("skyboxID", 0);
        ConfigManager::SetBoolVariable("MSAA", false);
        ConfigManager::SetBoolVariable("grabMove", false);
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.BringForeground();
        m_driver.Update();
        ASSERT_TRUE(m_driver.IsRunningForeground());
    }
    qvApplication& App() { return *m_driver.GetApp(); }
    Core& TheCore() { return *App().GetCorePointer(); }

    // Draws a frame and reads the pixel under the scene point.
    std::array<int, 3> PixelAt(const glm::vec3& point) {
        App().DrawAll();
        const KZ::ScreenBufferSizes& sizes = App().GetScreenViewportSize();
        const KZ::Camera& camera = *TheCore().GetCamera();
        const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(point, 1.0f);
        EXPECT_GT(clip.w, 0.0f) << "the point lies ahead of the camera";
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * sizes.m_framebufferWidth);
        const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * sizes.m_framebufferHeight);
        unsigned char rgba[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    ExecutionDriver m_driver;
};

TEST_F(HUDFrameTest, MessagesAppearWhereTheirQuadsProjectAndGo) {
    HUD& hud = *TheCore().GetHUD();
    App().Update(0.016f);
    App().DrawAll();
    const KZ::VRWorldTransform& world = *TheCore().GetVRWorldTransform();
    const glm::mat4 m = world.GetCombinedMatrix();
    const glm::vec3 p = world.GetTransformedPivot(), r(m[0]), u(m[1]), f(m[2]);
    const glm::vec3 message = p - 0.5f * f;
    // The message's size is known once it is rendered: a first, short notification measures it.
    hud.ShowNotification("Exported CSV", 1);
    const glm::ivec2 size = hud.GetMessageSize();
    ASSERT_GT(size.x, 20);
    const float c = size.x * HUD::k_defaultMessageScale, d = size.y * HUD::k_defaultMessageScale;
    const glm::vec3 icon = p - (c + d) * r + 0.0f * u - 0.5f * f;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::array<int, 3> emptyMessage = PixelAt(message), emptyIcon = PixelAt(icon);

    hud.ShowNotification("Exported CSV", 600);
    EXPECT_NE(PixelAt(message), emptyMessage) << "the notification's quad covers the point";
    EXPECT_EQ(PixelAt(icon), emptyIcon) << "a notification has no icon";
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_EQ(PixelAt(message), emptyMessage) << "gone after its 600 ms";

    hud.ShowWarning("Exported CSV", 600);
    EXPECT_NE(PixelAt(message), emptyMessage);
    EXPECT_NE(PixelAt(icon), emptyIcon) << "the warning's icon stands left of the text";
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_EQ(PixelAt(icon), emptyIcon);
    EXPECT_EQ(PixelAt(message), emptyMessage);
}

}  // namespace
