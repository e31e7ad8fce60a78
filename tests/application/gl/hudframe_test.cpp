// The head-up display in the drawn frame under Xvfb: a notification and a warning (with its
// icon) change the window's pixels where the quads project on the CPU, and are gone once their
// time is over.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>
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

    // The head's position and axes once a frame has been drawn.
    struct Head {
        glm::vec3 p, r, u, f;
    };
    Head SettledHead() {
        App().Update(0.016f);
        App().DrawAll();
        const KZ::VRWorldTransform& world = *TheCore().GetVRWorldTransform();
        const glm::mat4 m = world.GetCombinedMatrix();
        return {world.GetTransformedPivot(), glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])};
    }
    // Draws a frame and reads the whole window back, RGBA rows from the bottom.
    std::vector<unsigned char> Frame() {
        App().DrawAll();
        const KZ::ScreenBufferSizes& sizes = App().GetScreenViewportSize();
        std::vector<unsigned char> rgba(size_t(sizes.m_framebufferWidth) * size_t(sizes.m_framebufferHeight) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, sizes.m_framebufferWidth, sizes.m_framebufferHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // The offset of the pixel under a scene point in Frame()'s rows; -1 outside the window.
    long long PixelOffset(const glm::vec3& point) {
        const KZ::ScreenBufferSizes& sizes = App().GetScreenViewportSize();
        const KZ::Camera& camera = *TheCore().GetCamera();
        const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(point, 1.0f);
        if (clip.w <= 0.0f) return -1;
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * sizes.m_framebufferWidth);
        const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * sizes.m_framebufferHeight);
        if (x < 0 || y < 0 || x >= sizes.m_framebufferWidth || y >= sizes.m_framebufferHeight) return -1;
        return (static_cast<long long>(y) * sizes.m_framebufferWidth + x) * 4;
    }

    ExecutionDriver m_driver;
};

TEST_F(HUDFrameTest, MessagesAppearWhereTheirQuadsProjectAndGo) {
    HUD& hud = *TheCore().GetHUD();
    const Head head = SettledHead();
    const glm::vec3 &p = head.p, &r = head.r, &u = head.u, &f = head.f;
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

// A message reads the right way up: underscores, which stand on the text's baseline, change
// the lower half of the message's quad and leave its upper half as the scene was (a message
// drawn upside down puts them at the top).
TEST_F(HUDFrameTest, AMessageReadsTheRightWayUp) {
    HUD& hud = *TheCore().GetHUD();
    const Head head = SettledHead();
    const glm::vec3 &p = head.p, &r = head.r, &u = head.u, &f = head.f;
    const std::string text = "__________";
    hud.ShowWarning(text, 1);
    const glm::ivec2 size = hud.GetMessageSize();
    ASSERT_GT(size.y, 20);
    const float c = size.x * HUD::k_defaultMessageScale, d = size.y * HUD::k_defaultMessageScale;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<unsigned char> empty = Frame();
    hud.ShowWarning(text, 5000);
    const std::vector<unsigned char> shown = Frame();
    // How much the message changed the scene in its lower and its upper half (the background's
    // faint tint alike in both; the quad's edges, where the scene itself may move, left out).
    double lower = 0.0, upper = 0.0;
    int sampled = 0;
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i) {
            const float t = -0.85f + 1.7f * (j + 0.5f) / 40.0f, s = -0.9f + 1.8f * (i + 0.5f) / 40.0f;
            const long long at = PixelOffset(p + s * c * r + t * d * u - 0.5f * f);
            if (at < 0) continue;
            ++sampled;
            double change = 0.0;
            for (int k = 0; k < 3; ++k) change += std::abs(int(shown[size_t(at) + k]) - int(empty[size_t(at) + k]));
            (t < 0.0f ? lower : upper) += change;
        }
    ASSERT_GT(sampled, 1000) << "the message's quad lies in the window";
    EXPECT_GT(lower, 1000.0) << "the underscores show";
    EXPECT_GT(lower, 3.0 * upper) << "the underscores stand at the top of the message: it is drawn upside down";
}

}  // namespace
