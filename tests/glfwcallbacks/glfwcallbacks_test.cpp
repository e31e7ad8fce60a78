/*
 * Checks the translation from GLFW's numbers to the application's own, and the callbacks as far as
 * they run without a real window. The mapping functions are compared with fixed values, while the
 * callbacks are called directly, as GLFW would call them. The dialog handler and the window
 * owner's handlers are shared by the whole process, so a test that installs one puts the old or an
 * empty one back before its locals go away.
 */
#include "glfwcallbacks/glfwcallbacks.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kzframework/kzbasicevents.h"
#include "platform/dialogs.h"

namespace {

using namespace GlfwCallbacks;

TEST(GlfwCallbacksTest, KeysMapToTheApplicationsCodes) {
    const struct {
        int glfw;
        int code;
    } table[] = {
        {GLFW_KEY_W, 3},           {GLFW_KEY_A, 4},          {GLFW_KEY_S, 5},          {GLFW_KEY_D, 6},
        {GLFW_KEY_Q, 7},           {GLFW_KEY_E, 8},          {GLFW_KEY_R, 9},          {GLFW_KEY_T, 10},
        {GLFW_KEY_Y, 11},          {GLFW_KEY_U, 12},         {GLFW_KEY_I, 13},         {GLFW_KEY_O, 14},
        {GLFW_KEY_P, 15},          {GLFW_KEY_F, 16},         {GLFW_KEY_G, 17},         {GLFW_KEY_H, 18},
        {GLFW_KEY_J, 19},          {GLFW_KEY_K, 20},         {GLFW_KEY_L, 21},         {GLFW_KEY_Z, 22},
        {GLFW_KEY_X, 23},          {GLFW_KEY_C, 24},         {GLFW_KEY_V, 25},         {GLFW_KEY_B, 26},
        {GLFW_KEY_N, 27},          {GLFW_KEY_M, 28},         {GLFW_KEY_BACKSPACE, 29}, {GLFW_KEY_LEFT_SHIFT, 30},
        {GLFW_KEY_SPACE, 31},      {GLFW_KEY_LEFT, 32},      {GLFW_KEY_RIGHT, 33},     {GLFW_KEY_UP, 34},
        {GLFW_KEY_DOWN, 35},       {GLFW_KEY_LEFT_CONTROL, 36}, {GLFW_KEY_RIGHT_CONTROL, 37}, {GLFW_KEY_ESCAPE, 38},
        {GLFW_KEY_COMMA, 39},      {GLFW_KEY_PERIOD, 40},    {GLFW_KEY_GRAVE_ACCENT, 41}, {GLFW_KEY_PAGE_UP, 42},
        {GLFW_KEY_PAGE_DOWN, 43},  {GLFW_KEY_F1, 44},        {GLFW_KEY_F6, 49},        {GLFW_KEY_F9, 52},
        {GLFW_KEY_F12, 55},        {GLFW_KEY_KP_1, 56},      {GLFW_KEY_KP_5, 60},      {GLFW_KEY_KP_9, 64},
        // Not delivered.
        {GLFW_KEY_KP_0, -1},       {GLFW_KEY_0, -1},         {GLFW_KEY_RIGHT_SHIFT, -1}, {GLFW_KEY_LEFT_ALT, -1},
        {GLFW_KEY_F13, -1},        {GLFW_KEY_ENTER, -1},     {GLFW_KEY_UNKNOWN, -1},   {GLFW_KEY_TAB, -1},
    };
    for (const auto& row : table) EXPECT_EQ(KeyCode(row.glfw), row.code) << "GLFW key " << row.glfw;
    // Every code from 3 to 64 is produced by exactly one key.
    int produced[65] = {};
    // GLFW's key values have gaps, and the loop passes those numbers too. The table skips F2 to
    // F5, for example, but the count still shows a code that is missing (0) or shared by two keys
    // (2).
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key) {
        const int code = KeyCode(key);
        if (code >= 0) {
            // These checks must be fatal: they leave the test before a code outside the range can
            // write past the array.
            ASSERT_GE(code, 3);
            ASSERT_LE(code, 64);
            ++produced[code];
        }
    }
    for (int code = 3; code <= 64; ++code) EXPECT_EQ(produced[code], 1) << "code " << code;
}

TEST(GlfwCallbacksTest, ActionsAndMouseButtonsMapToTheApplicationsValues) {
    EXPECT_EQ(KeyAction(GLFW_PRESS), 1);
    EXPECT_EQ(KeyAction(GLFW_RELEASE), 2);
    EXPECT_EQ(KeyAction(GLFW_REPEAT), 4);
    // 7 is not a GLFW action. An unknown key action gives 0, while an unknown mouse action gives
    // -1.
    EXPECT_EQ(KeyAction(7), 0);
    EXPECT_EQ(MouseButtonCode(GLFW_MOUSE_BUTTON_LEFT), 0);
    EXPECT_EQ(MouseButtonCode(GLFW_MOUSE_BUTTON_RIGHT), 1);
    EXPECT_EQ(MouseButtonCode(GLFW_MOUSE_BUTTON_MIDDLE), 2);
    // Unmapped buttons need a negative value, because 0 already means the left button.
    EXPECT_EQ(MouseButtonCode(GLFW_MOUSE_BUTTON_4), -1);
    EXPECT_EQ(MouseButtonCode(GLFW_MOUSE_BUTTON_8), -1);
    EXPECT_EQ(MouseButtonAction(GLFW_PRESS), 1);
    EXPECT_EQ(MouseButtonAction(GLFW_RELEASE), 2);
    EXPECT_EQ(MouseButtonAction(GLFW_REPEAT), -1);
}

TEST(GlfwCallbacksTest, OnlyAMissingOpenGLTellsTheUserAndNothingWaitsForTheBox) {
    // A host whose boxes wait for the user: this one waits until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Platform::DialogRequest> shown;
    // Guarded by the mutex, like the list of requests; the handler reads it on another thread.
    bool release = false;
    const Platform::DialogHandler previous = Platform::SetDialogHandler([&](const Platform::DialogRequest& request) {
        std::unique_lock<std::mutex> lock(mutex);
        shown.push_back(request);
        changed.notify_all();
        // Waiting gives up the mutex, so the test can look at the list while the box is still
        // open.
        changed.wait(lock, [&] { return release; });
        return 0;
    });
    const auto before = std::chrono::steady_clock::now();
    // GLFW's codes for an unavailable version and, next, an unavailable API. Both calls must
    // return while the box is unanswered; a callback that ran the handler on this thread would
    // hang here, since the release comes later.
    GLFWErrorCallback(0x10007, "version unavailable");
    GLFWErrorCallback(0x10006, "no OpenGL");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before waiting, so a box that opened earlier is not missed.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !shown.empty(); }));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Notification");
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // check.
        EXPECT_EQ(shown[0].text.rfind("Qvistor rendering is not supported by your graphics drivers.", 0), 0u);
        EXPECT_NE(shown[0].text.find("\n\nYou may still create and manage projects"), std::string::npos);
        release = true;
        changed.notify_all();
    }
    // The box's thread has its answer before the handler goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Platform::SetDialogHandler(previous);
}

TEST(GlfwCallbacksTest, CallbacksWithoutAWindowDoNothing) {
    int calls = 0;
    static int* s_calls = nullptr;
    // The lambdas capture nothing and reach the counter through this static pointer. It is
    // assigned apart from its initialisation, which happens only once, so a repeated run counts in
    // its own variable.
    s_calls = &calls;
    WindowOwnerHandlers handlers;
    handlers.key = [](void*, const KZ::BasicEvents::OnKeyEvent&) { ++*s_calls; };
    handlers.hotKey = [](void*, int) { ++*s_calls; };
    handlers.mouseButton = [](void*, const KZ::BasicEvents::OnMouseButtonEvent&) { ++*s_calls; };
    handlers.scroll = [](void*, const KZ::BasicEvents::OnScrollEvent&) { ++*s_calls; };
    handlers.character = [](void*, const KZ::BasicEvents::OnCharEvent&) { ++*s_calls; };
    handlers.iconify = [](void*, bool) { ++*s_calls; };
    SetWindowOwnerHandlers(handlers);
    GLFWKeyCallback(nullptr, GLFW_KEY_W, 0, GLFW_PRESS, 0);
    GLFWKeyCallback(nullptr, GLFW_KEY_UNKNOWN, 100, GLFW_PRESS, 0);
    GLFWMouseButtonCallback(nullptr, 0, GLFW_PRESS, 0);
    GLFWScrollCallback(nullptr, 0.0, 1.0);
    GLFWCharCallback(nullptr, 'a');
    GLFWIconifyCallback(nullptr, 1);
    // No handler is set for this call and the two after it, so for them the test only shows that
    // they return.
    GLFWCursorPosCallback(nullptr, 1.0, 2.0);
    ChildWindowAttachCallback(nullptr);
    CloseToBackgroundCallback(nullptr);
    EXPECT_EQ(calls, 0);
    // The handlers write to a local counter through the pointer, so they must be gone before the
    // test returns.
    SetWindowOwnerHandlers({});
}

}  // namespace
