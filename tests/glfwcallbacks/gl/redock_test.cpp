// Re-docking a detached child window when its close button is pressed: back into the host
// window stored in its data slot, at the host's size; without a stored host it stays open
// where it is.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "menustates/vrselector.h"
#include "platform/x11layer.h"

extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {

class RedockTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glfwInit()) GTEST_SKIP() << "no X display";
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        m_host = glfwCreateWindow(320, 200, "host", nullptr, nullptr);
        m_child = glfwCreateWindow(64, 48, "child", nullptr, nullptr);
        ASSERT_TRUE(m_host && m_child);
        glfwPollEvents();
    }
    void TearDown() override {
        if (m_child) glfwDestroyWindow(m_child);
        if (m_host) glfwDestroyWindow(m_host);
        glfwTerminate();
    }
    GLFWwindow* m_host = nullptr;
    GLFWwindow* m_child = nullptr;
};

TEST_F(RedockTest, AStoredHostTakesTheWindowBackAtItsSize) {
    const unsigned long host = glfwGetX11Window(m_host), child = glfwGetX11Window(m_child);
    const unsigned long root = Platform::X11::GetWindowParent(host);
    ASSERT_NE(root, 0ul);
    ASSERT_EQ(Platform::X11::GetWindowParent(child), root);
    ASSERT_TRUE(Platform::X11::SetWindowUserData(child, host));
    EXPECT_EQ(Platform::X11::GetWindowUserData(child), host);
    glfwSetWindowShouldClose(m_child, GLFW_TRUE);
    ChildWindowAttachCallback(m_child);
    EXPECT_FALSE(glfwWindowShouldClose(m_child));
    EXPECT_EQ(Platform::X11::GetWindowParent(child), host);
    for (int i = 0; i < 50; ++i) glfwPollEvents();
    int width = 0, height = 0;
    glfwGetWindowSize(m_child, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
}

TEST_F(RedockTest, WithoutAStoredHostTheWindowOnlyStaysOpen) {
    const unsigned long child = glfwGetX11Window(m_child);
    const unsigned long parent = Platform::X11::GetWindowParent(child);
    EXPECT_EQ(Platform::X11::GetWindowUserData(child), 0ul);
    glfwSetWindowShouldClose(m_child, GLFW_TRUE);
    ChildWindowAttachCallback(m_child);
    EXPECT_FALSE(glfwWindowShouldClose(m_child));
    EXPECT_EQ(Platform::X11::GetWindowParent(child), parent);
    // A host that has gone: the same.
    GLFWwindow* gone = glfwCreateWindow(32, 32, "gone", nullptr, nullptr);
    ASSERT_TRUE(gone);
    const unsigned long goneId = glfwGetX11Window(gone);
    glfwDestroyWindow(gone);
    ASSERT_TRUE(Platform::X11::SetWindowUserData(child, goneId));
    glfwSetWindowShouldClose(m_child, GLFW_TRUE);
    ChildWindowAttachCallback(m_child);
    EXPECT_FALSE(glfwWindowShouldClose(m_child));
    EXPECT_EQ(Platform::X11::GetWindowParent(child), parent);
}

// The VR selector's full-screen switch stores the host where the close callback reads it:
// a child window taken out of its host by full screen goes back on Escape or on its close
// button, at the host's size; a top-level window fills the screen in both modes.
TEST_F(RedockTest, FullScreenDetachesAChildWindowAndDocksItBack) {
    const unsigned long host = glfwGetX11Window(m_host), child = glfwGetX11Window(m_child);
    const unsigned long root = Platform::X11::GetRootWindow();
    ASSERT_NE(root, 0ul);
    ASSERT_TRUE(Platform::X11::ReparentWindow(child, host));
    ConfigManager::SetBoolVariable("childWindow", true);
    VRSelector selector;
    selector.SetWindow(child);
    EXPECT_FALSE(selector.GetFullscreen());
    auto size = [this] {
        for (int i = 0; i < 50; ++i) glfwPollEvents();
        int width = 0, height = 0;
        glfwGetWindowSize(m_child, &width, &height);
        return std::pair(width, height);
    };
    const GLFWvidmode* screen = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_TRUE(screen);
    const std::pair screenSize(screen->width, screen->height), hostSize(320, 200);
    for (const bool byCloseButton : {false, true}) {
        selector.SetFullscreen(true);
        EXPECT_TRUE(selector.GetFullscreen());
        EXPECT_EQ(Platform::X11::GetWindowParent(child), root);
        EXPECT_EQ(Platform::X11::GetWindowUserData(child), host);
        EXPECT_EQ(size(), screenSize);
        // A second switch on does not take the desktop for the host.
        selector.SetFullscreen(true);
        EXPECT_EQ(Platform::X11::GetWindowUserData(child), host);
        if (byCloseButton) {
            glfwSetWindowShouldClose(m_child, GLFW_TRUE);
            ChildWindowAttachCallback(m_child);
            EXPECT_FALSE(glfwWindowShouldClose(m_child));
        } else {
            selector.SetFullscreen(false);
        }
        EXPECT_FALSE(selector.GetFullscreen()) << byCloseButton;
        EXPECT_EQ(Platform::X11::GetWindowParent(child), host) << byCloseButton;
        EXPECT_EQ(size(), hostSize) << byCloseButton;
    }

    ConfigManager::SetBoolVariable("childWindow", false);
    VRSelector topLevel;
    topLevel.SetWindow(host);
    // A top-level window takes the screen, and full screen off gives it back its own size.
    int before[2] = {0, 0};
    glfwGetWindowSize(m_host, &before[0], &before[1]);
    for (const bool on : {true, false}) {
        topLevel.SetFullscreen(on);
        EXPECT_EQ(topLevel.GetFullscreen(), on);
        for (int i = 0; i < 50; ++i) glfwPollEvents();
        int width = 0, height = 0;
        glfwGetWindowSize(m_host, &width, &height);
        EXPECT_EQ(std::pair(width, height), on ? screenSize : std::pair(before[0], before[1])) << on;
    }
    // Without a window nothing changes.
    VRSelector none;
    none.SetFullscreen(true);
    EXPECT_FALSE(none.GetFullscreen());
}

}  // namespace
