#include "application/core/executiondriver.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "application/frame/aboutjsonparser.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kztextengine/kztextengine.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

constexpr auto k_deadline = std::chrono::seconds(60);

bool IsVisible(ExecutionDriver& driver) { return glfwGetWindowAttrib(driver.GetWindow(), GLFW_VISIBLE) == GLFW_TRUE; }

// What a started engine holds, checked on the thread that owns the frames.
void ExpectRunningApplication(ExecutionDriver& driver) {
    qvApplication* app = driver.GetApp();
    ASSERT_TRUE(app->IsInitialised());
    const Core& core = app->GetCore();
    EXPECT_TRUE(core.HasGlfw());
    EXPECT_NE(core.GetEventManager(), nullptr);
    EXPECT_NE(core.GetCamera(), nullptr);
    EXPECT_NE(core.GetMaterialFactory(), nullptr);
    EXPECT_NE(core.GetLabelTextureFactory(), nullptr);
    EXPECT_NE(core.GetHWND(), nullptr);
    EXPECT_TRUE(core.GetVRamSizeGLint() == 0x9049 || core.GetVRamSizeGLint() == 0x87FC);
    EXPECT_EQ(core.GetBuildNumber(), 0);  // the shipped build text is "local"
    EXPECT_EQ(app->GetBuildNumber(), "local");
    EXPECT_GE(app->GetAboutJSONParser()->GetLicenseList().size(), 10u);
    EXPECT_NE(app->GetCameraController(), nullptr);
    EXPECT_GT(KZ::TextEngine::GetInstance().GetFontIndex("Large"), 0);
    int width = 0, height = 0;
    app->GetCaptureTarget()->GetSize(width, height);
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    EXPECT_EQ(height, resolution);
    EXPECT_EQ(width, 16 * resolution / 9);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
}

TEST(ExecutionDriverTest, ManualModeShowsHidesClosesAndRunsFrames) {
    QvTest::ExpectAssertion reported;  // misuse on purpose: the engine reports it
    ConfigManager::SetBoolVariable("childWindow", true);
    ConfigManager::SaveConfig();
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(false), 0);
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::Manual);
    ExpectRunningApplication(driver);

    // Nothing is shown until the host asks.
    driver.Update();
    EXPECT_EQ(driver.GetWindowState(), ExecutionDriver::NotShown);
    EXPECT_FALSE(IsVisible(driver));

    driver.BringForeground();
    EXPECT_TRUE(driver.IsGoingToEnterForeground());
    driver.Update();
    EXPECT_TRUE(driver.IsRunningForeground());
    EXPECT_TRUE(IsVisible(driver));
    const uint64_t start = driver.GetFrameCount();
    for (int i = 0; i < 100; ++i) driver.Update();
    EXPECT_EQ(driver.GetFrameCount(), start + 100);
    EXPECT_EQ(driver.GetApp()->GetScreenViewportSize().m_framebufferWidth > 0, true);

    driver.BringBackground();
    driver.Update();
    EXPECT_TRUE(driver.IsRunningBringBackground());
    EXPECT_FALSE(IsVisible(driver));

    // A user close with the child-window setting on only hides the window.
    driver.BringForeground();
    driver.Update();
    ConfigManager::SetBoolVariable("childWindow", true);
    glfwSetWindowShouldClose(driver.GetWindow(), GLFW_TRUE);
    driver.Update();
    EXPECT_TRUE(driver.IsRunningBringBackground());
    // Shown and closed in the same frame, without it: the window ends closed.
    ConfigManager::SetBoolVariable("childWindow", false);
    driver.BringForeground();
    glfwSetWindowShouldClose(driver.GetWindow(), GLFW_TRUE);
    driver.Update();
    EXPECT_TRUE(driver.IsGoingToExit());
    EXPECT_FALSE(IsVisible(driver));
    // Once closing, a later request to show or hide the window does not take the close back
    // (a stop signal during the view's start comes before the view shows its window).
    driver.BringForeground();
    driver.Update();
    EXPECT_TRUE(driver.IsGoingToExit());
    driver.BringBackground();
    driver.Update();
    EXPECT_TRUE(driver.IsGoingToExit());
    EXPECT_FALSE(IsVisible(driver));

    // Misuse is reported and changes nothing.
    QvTest::LogRecorder log;
    const uint64_t frames = driver.GetFrameCount();
    driver.Terminate();
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::Manual);
    EXPECT_TRUE(log.Contains("nothing to terminate")) << log.Text();
    EXPECT_EQ(driver.GetFrameCount(), frames);
}

// Each misuse of the run modes is reported once and refused: the mode, the frames, the
// window and the application stay as they were, and the driver goes on working.
TEST(ExecutionDriverTest, ModeMisuseIsReportedAndRefused) {
    struct Case {
        const char* name;
        std::function<int(ExecutionDriver&)> call;
        const char* message;
    };
    auto none = [](void (ExecutionDriver::*member)()) {
        return [member](ExecutionDriver& d) { (d.*member)(); return 1; };
    };
    const Case starts[] = {
        {"Initialize", [](ExecutionDriver& d) { return d.Initialize(false); }, "previously initialized"},
        {"RunAsync", [](ExecutionDriver& d) { return d.RunAsync(false, false, false); }, "already initialized"},
        {"RunAsync automatic", [](ExecutionDriver& d) { return d.RunAsync(false, true, false); }, "already initialized"},
    };
    const Case manualOnly[] = {
        {"RequestUpdate", none(&ExecutionDriver::RequestUpdate), "Execution Driver is not in async mode"},
        {"Wait", none(&ExecutionDriver::Wait), "nothing to wait for"},
        {"Terminate", none(&ExecutionDriver::Terminate), "nothing to terminate"},
    };
    auto expectRefused = [](ExecutionDriver& driver, const Case& c, ExecutionDriver::Mode mode) {
        QvTest::ExpectAssertion reported;
        QvTest::LogRecorder log;
        const uint64_t frames = driver.GetFrameCount();
        const void* window = driver.GetHWND();
        EXPECT_EQ(c.call(driver), 1) << c.name;
        EXPECT_EQ(reported.Count(), 1) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        EXPECT_EQ(driver.GetMode(), mode) << c.name;
        EXPECT_EQ(driver.GetFrameCount(), frames) << c.name;
        EXPECT_EQ(driver.GetHWND(), window) << c.name;
        EXPECT_TRUE(driver.GetApp()->IsInitialised()) << c.name;
    };

    ExecutionDriver manual;
    ASSERT_EQ(manual.Initialize(false), 0);
    manual.BringForeground();
    manual.Update();
    for (const Case& c : starts) expectRefused(manual, c, ExecutionDriver::Manual);
    for (const Case& c : manualOnly) expectRefused(manual, c, ExecutionDriver::Manual);
    const uint64_t frames = manual.GetFrameCount();
    manual.Update();
    EXPECT_EQ(manual.GetFrameCount(), frames + 1);
    EXPECT_TRUE(manual.IsRunningForeground());

    ExecutionDriver async;
    ASSERT_EQ(async.RunAsync(false, false, false), 0);
    for (const Case& c : starts) expectRefused(async, c, ExecutionDriver::Async);
    async.BringForeground();
    async.RequestUpdate();
    async.Wait();
    EXPECT_TRUE(async.IsRunningForeground());
    // Deleted without Terminate: the destructor joins the worker first.
}

TEST(ExecutionDriverTest, StartSettlesSettingsAndCloseCallbacksKeepTheWindowOpen) {
    ConfigManager::SetIntVariable("skyboxID", -2);
    ConfigManager::SetStringVariable("avatarName", "");
    ConfigManager::SetIntVariable("videoCaptureResolution", 1000);
    ConfigManager::SetBoolVariable("childWindow", true);
    ConfigManager::SaveConfig();
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(false), 0);
    // What the start saved: the sky number raised to -1, a user name for the avatar, no
    // child window; targets sized 16:9 from the capture resolution.
    ASSERT_TRUE(ConfigManager::LoadConfig());
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -1);
    EXPECT_FALSE(ConfigManager::GetStringVariable("avatarName").empty());
    EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
    int width = 0, height = 0;
    driver.GetApp()->GetPostProcessingTarget()->GetSize(width, height);
    EXPECT_EQ(width, 1777);
    EXPECT_EQ(height, 1000);
    ConfigManager::SetIntVariable("videoCaptureResolution", 1080);
    ConfigManager::SetIntVariable("skyboxID", 3);
    ConfigManager::SaveConfig();

    {
        // No sky 3 ships: the frame shows the default sky instead and says so.
        QvTest::LogRecorder log;
        driver.BringForeground();
        driver.Update();
        EXPECT_TRUE(log.Contains("The sky 3 has no texture skybox_3.pvr")) << log.Text();
    }
    driver.SetCloseToBackground(true);
    // What the window system does on a user close: ask the close callback first.
    glfwSetWindowShouldClose(driver.GetWindow(), GLFW_TRUE);
    auto callback = glfwSetWindowCloseCallback(driver.GetWindow(), nullptr);
    glfwSetWindowCloseCallback(driver.GetWindow(), callback);
    ASSERT_NE(callback, nullptr);
    callback(driver.GetWindow());
    EXPECT_TRUE(driver.IsGoingToEnterBackground());
    driver.Update();
    EXPECT_TRUE(driver.IsRunningBringBackground());
    EXPECT_FALSE(glfwWindowShouldClose(driver.GetWindow()));
    driver.SetIsChildWindow(true);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("childWindow"));
    driver.SetIsChildWindow(false);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
}

TEST(ExecutionDriverTest, AsyncModeRunsRequestedFramesAndDropsTheClosedApplication) {
    QvTest::ExpectAssertion reported;  // misuse on purpose: the engine reports it
    ExecutionDriver driver;
    ASSERT_EQ(driver.RunAsync(false, false, false), 0);
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::Async);
    {
        QvTest::LogRecorder log;
        driver.Update();
        EXPECT_TRUE(log.Contains("should not be called if in async mode"));
    }
    driver.BringForeground();
    driver.RequestUpdate();
    driver.Wait();
    EXPECT_TRUE(driver.IsRunningForeground());
    const uint64_t start = driver.GetFrameCount();
    for (int i = 0; i < 100; ++i) {
        driver.RequestUpdate();
        driver.Wait();
    }
    EXPECT_EQ(driver.GetFrameCount(), start + 100);
    driver.BringBackground();
    driver.RequestUpdate();
    driver.Wait();
    EXPECT_TRUE(driver.IsRunningBringBackground());

    driver.Close();
    driver.RequestUpdate();
    ASSERT_TRUE(driver.WaitForFrames(start + 102, k_deadline));
    driver.Wait();
    driver.Terminate();
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
    // The closed application was freed on the worker (Core, threads, OpenGL objects).
    EXPECT_FALSE(driver.GetApp()->IsInitialised());
    EXPECT_EQ(driver.GetApp()->GetCaptureTarget(), nullptr);
}

TEST(ExecutionDriverTest, AsyncAutoModeRunsFramesOnItsOwnUntilClosed) {
    ExecutionDriver driver;
    ASSERT_EQ(driver.RunAsync(false, true, false), 0);
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::AsyncAuto);
    driver.BringForeground();
    ASSERT_TRUE(driver.WaitForFrames(100, k_deadline));
    EXPECT_TRUE(driver.IsRunningForeground());
    driver.BringBackground();
    const uint64_t hidden = driver.GetFrameCount() + 2;
    ASSERT_TRUE(driver.WaitForFrames(hidden, k_deadline));
    EXPECT_TRUE(driver.IsRunningBringBackground());
    driver.Close();
    // In this mode a request is always pending: Wait returns when the driver has ended.
    driver.Wait();
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
    EXPECT_FALSE(driver.GetApp()->IsInitialised());
}

TEST(ExecutionDriverTest, TerminatingAndDestroyingARunningDriverFreesEverything) {
    for (bool autoUpdate : {false, true}) {
        ExecutionDriver driver;
        ASSERT_EQ(driver.RunAsync(false, autoUpdate, false), 0);
        driver.BringForeground();
        driver.RequestUpdate();
        ASSERT_TRUE(driver.WaitForFrames(1, k_deadline));
        driver.Terminate();
        EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
        // The application stays until the driver goes; its destructor frees it with the
        // window's context current.
        EXPECT_TRUE(driver.GetApp()->IsInitialised());
    }
    ConfigManager::SetIntVariable("skyboxID", 3);
    ConfigManager::SaveConfig();
    // No sky 3 ships: the frame shows the default sky instead and says so; the setting stays.
    QvTest::LogRecorder log;
    ExecutionDriver manual;
    ASSERT_EQ(manual.Initialize(true), 0);
    manual.Update();
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 3);
    EXPECT_TRUE(log.Contains("The sky 3 has no texture skybox_3.pvr")) << log.Text();
}

// Every OpenGL object the application made goes with the driver that owns its window: caches
// of programs, the text engine's atlas and the renders' programs included.
TEST(ExecutionDriverTest, ADestroyedDriverLeavesNoGLObjectAlive) {
    const int64_t before = KZ::LiveGLObjects();
    {
        ExecutionDriver driver;
        ASSERT_EQ(driver.Initialize(true), 0);
        for (int frame = 0; frame < 3; ++frame) driver.Update();
        EXPECT_GT(KZ::LiveGLObjects(), before);
    }
    EXPECT_EQ(KZ::LiveGLObjects(), before) << "left alive: " << KZ::DescribeLiveGLObjects();
}

class EnvironmentOverride {
public:
    explicit EnvironmentOverride(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) {
            m_had = true;
            m_value = value;
        }
        unsetenv(name);
    }
    ~EnvironmentOverride() {
        if (m_had) setenv(m_name.c_str(), m_value.c_str(), 1);
    }

private:
    std::string m_name;
    std::string m_value;
    bool m_had = false;
};

TEST(ExecutionDriverFailureTest, NoDisplayEndsWithAClearMessageAndFailure) {
    QvTest::LogRecorder log;
    {
        EnvironmentOverride display("DISPLAY");
        EnvironmentOverride wayland("WAYLAND_DISPLAY");
        ExecutionDriver manual;
        EXPECT_EQ(manual.Initialize(false), 1);
        ExecutionDriver async;
        EXPECT_EQ(async.RunAsync(false, false, false), 1);
        async.Terminate();
    }
    EXPECT_TRUE(log.Contains("Failed to initialize GLFW")) << log.Text();
}

TEST(ExecutionDriverFailureTest, AWindowThatCanNotBeCreatedEndsWithFailure) {
    QvTest::LogRecorder log;
    ExecutionDriver::SetRequestedGLVersion(99, 0);
    ExecutionDriver manual;
    const int result = manual.Initialize(false);
    ExecutionDriver async;
    const int asyncResult = async.RunAsync(false, true, false);
    async.Terminate();
    ExecutionDriver::SetRequestedGLVersion(4, 5);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(asyncResult, 1);
    EXPECT_TRUE(log.Contains("Failed to create window")) << log.Text();
    EXPECT_FALSE(manual.GetApp()->IsInitialised());
    // Frames without a window do nothing.
    manual.Update();
    EXPECT_EQ(manual.GetFrameCount(), 0u);
}

}  // namespace
