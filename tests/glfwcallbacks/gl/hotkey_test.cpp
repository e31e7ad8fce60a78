// Keys without a name and the profiler's hot key on a real window: an unnamed key (X keycode
// 100, which GLFW cannot name) is dropped, and each hot-key press reaches the owner once.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

#include "glfwcallbacks/glfwcallbacks.h"

namespace {

std::vector<int> s_hotKeys;
int s_keys = 0;

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glfwInit()) GTEST_SKIP() << "no X display";
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        m_window = glfwCreateWindow(64, 48, "keys", nullptr, nullptr);
        ASSERT_TRUE(m_window);
        s_hotKeys.clear();
        s_keys = 0;
        GlfwCallbacks::WindowOwnerHandlers handlers;
        handlers.hotKey = [](void*, int id) { s_hotKeys.push_back(id); };
        handlers.key = [](void*, const KZ::BasicEvents::OnKeyEvent&) { ++s_keys; };
        GlfwCallbacks::SetWindowOwnerHandlers(handlers);
    }
    void TearDown() override {
        GlfwCallbacks::SetWindowOwnerHandlers({});
        if (m_window) glfwDestroyWindow(m_window);
        glfwTerminate();
    }
    GLFWwindow* m_window = nullptr;
};

TEST_F(HotKeyTest, UnnamedKeysOpenNothingAndEachHotKeyPressCountsOnce) {
    // Keycode 100 pressed, repeated and released, and other unnamed keys.
    for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE})
        for (int scancode : {GlfwCallbacks::k_profilerHotKey, 0, 200})
            GLFWKeyCallback(m_window, GLFW_KEY_UNKNOWN, scancode, action, 0);
    EXPECT_TRUE(s_hotKeys.empty());
    EXPECT_EQ(s_keys, 0);

    DeliverHotKey(m_window, GlfwCallbacks::k_profilerHotKey);
    // Alt+P in the window: its press is the hot key, its release nothing.
    GLFWKeyCallback(m_window, GLFW_KEY_P, 33, GLFW_PRESS, GLFW_MOD_ALT);
    GLFWKeyCallback(m_window, GLFW_KEY_P, 33, GLFW_RELEASE, GLFW_MOD_ALT);
    EXPECT_EQ(s_hotKeys, (std::vector<int>{GlfwCallbacks::k_profilerHotKey, GlfwCallbacks::k_profilerHotKey}));
}

}  // namespace
