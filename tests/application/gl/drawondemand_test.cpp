// A desktop window that draws on demand: while its project streams every block that arrives
// is drawn in its frame; once nothing changes it swaps no more; and each kind of change (a
// key, work handed to the frame thread as an IPC request is, a setting, the view, the
// volume's placement, a render parameter) is drawn in the very next frame.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

// The window's refresh events (uncovered or resized), counted beside the driver's own handler.
// ctest runs these cases on an X server of their own; on a shared one (the program run by
// hand, a desktop) another window that comes and goes over this one uncovers it, and an
// uncovered window is drawn again by design. A still period during which that happened says
// nothing of the window itself and is measured again. A frame's wait for
// its next one also takes events: a refresh taken in the wait of the last frame before a
// period is drawn in the period's first frame, so the count starts before that last frame.
std::atomic<uint64_t> s_refreshes{0};
GLFWwindowrefreshfun s_driverRefresh = nullptr;

void CountRefreshes(ExecutionDriver& driver) {
    s_driverRefresh = glfwSetWindowRefreshCallback(driver.GetWindow(), [](GLFWwindow* window) {
        ++s_refreshes;
        if (s_driverRefresh) s_driverRefresh(window);
    });
}

// Runs frames until `still` of them in a row drew nothing (at most `limit` frames); false
// when the window never settled. `refreshesBeforeLast`, when given, receives the refresh
// count from before the last frame: a refresh taken in that frame's wait is drawn in the next.
bool Settle(ExecutionDriver& driver, uint64_t* refreshesBeforeLast = nullptr, int still = 10, int limit = 600) {
    int quiet = 0;
    for (int i = 0; i < limit && quiet < still; ++i) {
        const uint64_t drawn = driver.GetDrawnFrameCount();
        if (refreshesBeforeLast) *refreshesBeforeLast = s_refreshes.load();
        driver.Update();
        quiet = driver.GetDrawnFrameCount() == drawn ? quiet + 1 : 0;
    }
    return quiet >= still;
}

std::vector<uint8_t> ReadWindow(qvApplication& app) {
    const int width = app.GetScreenViewportSize().m_framebufferWidth;
    const int height = app.GetScreenViewportSize().m_framebufferHeight;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A window drawing on demand with the project "idle" of `dir` opened in it (not yet streamed).
void OpenOnDemand(ExecutionDriver& driver, const QvTest::ScratchDir& dir) {
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "idle", 1, 1));
    driver.SetDecorated();
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    driver.Update();
    driver.SetDrawOnDemand(true);
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "idle").string())));
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// On a display shared with the other GL tests, their windows can come and go over this one
// about once a second, when a try of half a second or more is disturbed more often than not:
// enough tries that every one being disturbed is rare.
constexpr int k_stillTries = 20;

TEST(DrawOnDemandTest, AStillWindowStopsSwappingAndEveryChangeDrawsTheNextFrame) {
    QvTest::ScratchDir dir;
    ExecutionDriver driver;
    ASSERT_NO_FATAL_FAILURE(OpenOnDemand(driver, dir));
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    ASSERT_NE(project, nullptr);
    OctreeDriver& octree = project->GetOctree();

    // Streaming: a frame whose update uploaded blocks is drawn.
    int uploadFrames = 0;
    for (int i = 0; i < 60; ++i) {
        const int64_t uploads = octree.GetUploadStats().uploads;
        const uint64_t drawn = driver.GetDrawnFrameCount();
        driver.Update();
        if (octree.GetUploadStats().uploads == uploads) continue;
        ++uploadFrames;
        EXPECT_EQ(driver.GetDrawnFrameCount(), drawn + 1) << "frame " << i << " uploaded blocks but drew nothing";
    }
    EXPECT_GT(uploadFrames, 0);
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver)));
    ASSERT_TRUE(Settle(driver)) << "the still window kept drawing";
    // A block still on its way is drawn when it comes, by design: on a loaded machine a later
    // level can arrive after the picture settled, so the still period starts once none is.
    for (const double limit = Now() + 60.0; app.IsAwaitingData() && Now() < limit;) driver.Update();
    ASSERT_FALSE(app.IsAwaitingData()) << "blocks were still on their way after a minute";
    // Still: half a second of frames (well within the periodic redraw) swaps nothing.
    CountRefreshes(driver);
    for (int attempt = 1;; ++attempt) {
        uint64_t refreshes = 0;
        ASSERT_TRUE(Settle(driver, &refreshes)) << "the still window kept drawing";
        const uint64_t settled = driver.GetDrawnFrameCount();
        for (int i = 0; i < 30; ++i) driver.Update();
        if (s_refreshes.load() == refreshes || attempt == k_stillTries) {
            EXPECT_EQ(s_refreshes.load(), refreshes) << "another window uncovered this one in every try";
            EXPECT_EQ(driver.GetDrawnFrameCount(), settled);
            break;
        }
    }

    KZ::VRWorldTransform* world = core.GetVRWorldTransform();
    ASSERT_NE(world, nullptr);
    const glm::vec3 offset = world->GetOffset();
    ITransformation* placement = project->GetTransformation();
    const glm::mat4 placed = placement->GetTransform();
    RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    ASSERT_FALSE(render->GetFloatVect().empty());
    const int sky = ConfigManager::GetIntVariable("skyboxID");
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"a key", [&] {
             KZ::BasicEvents::OnKeyEvent key;
             key.key = 0;
             key.state = 1;
             app.OnKeyPressed(key);
         }},
        {"work handed to the frame thread", [] { TaskManager::GetInstance().PostToMainThread([] {}); }},
        {"a setting", [&] { ConfigManager::SetIntVariable("skyboxID", sky == 1 ? 2 : 1); }},
        {"the view", [&] { world->SetOffset(offset + glm::vec3(0.01f, 0.0f, 0.0f)); }},
        {"the volume's placement", [&] {
             placement->SetWorldTransform(glm::translate(placed, glm::vec3(0.0f, 0.0f, 0.02f)));
         }},
        {"a render parameter", [&] { render->GetFloatVect().front().value += 0.01f; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const uint64_t before = driver.GetDrawnFrameCount();
        change.make();
        driver.Update();
        EXPECT_EQ(driver.GetDrawnFrameCount(), before + 1);
        EXPECT_TRUE(Settle(driver)) << "the window kept drawing after the change";
    }

    // The picture drawn is the changed one: the volume shows elsewhere once the view moved.
    const std::vector<uint8_t> still = ReadWindow(app);
    world->SetOffset(offset + glm::vec3(0.3f, 0.0f, 0.0f));
    driver.Update();
    EXPECT_NE(ReadWindow(app), still);
    ConfigManager::SetIntVariable("skyboxID", sky);
}

// Once still for a while the window runs fewer frames, each still drawing nothing; work handed
// to the frame thread (as an IPC request is) wakes it at once and is drawn in the next frame,
// and a change is drawn in the very next frame.
TEST(DrawOnDemandTest, AWindowStillForAWhileSlowsItsFramesAndWorkWakesItAtOnce) {
    QvTest::ScratchDir dir;
    ExecutionDriver driver;
    ASSERT_NO_FATAL_FAILURE(OpenOnDemand(driver, dir));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver)));
    ASSERT_TRUE(Settle(driver));
    // Blocks still on their way keep the display's pace by design: on a loaded machine a later
    // level can still be coming after the picture settled, so the still period starts once none is.
    qvApplication& app = *driver.GetApp();
    for (const double limit = Now() + 60.0; app.IsAwaitingData() && Now() < limit;) driver.Update();
    ASSERT_FALSE(app.IsAwaitingData()) << "blocks were still on their way after a minute";
    ASSERT_TRUE(Settle(driver));
    CountRefreshes(driver);
    for (int attempt = 1;; ++attempt) {
        const uint64_t refreshes = s_refreshes.load();
        // Still for longer than it takes to slow down.
        for (const double start = Now(); Now() - start < ExecutionDriver::k_idleAfterSeconds + 0.2;) driver.Update();
        ASSERT_FALSE(app.IsAwaitingData()) << "blocks were asked for again while the window was still";
        const uint64_t drawn = driver.GetDrawnFrameCount();
        const int frames = 5;
        const double start = Now();
        for (int i = 0; i < frames; ++i) driver.Update();
        const double took = Now() - start;
        if (s_refreshes.load() == refreshes || attempt == k_stillTries) {
            EXPECT_EQ(s_refreshes.load(), refreshes) << "another window uncovered this one in every try";
            EXPECT_GE(took, 0.8 * (frames - 1) / ExecutionDriver::k_idleHz) << "the still window kept the display's pace";
            EXPECT_EQ(driver.GetDrawnFrameCount(), drawn);
            break;
        }
        ASSERT_TRUE(Settle(driver));
    }

    // A second a frame: work posted in the middle of one ends its wait. An uncovered window
    // drawn meanwhile is a frame more by design: the try is made again, as above.
    driver.SetIdleFrameRate(1.0);
    for (int attempt = 1;; ++attempt) {
        const uint64_t refreshes = s_refreshes.load();
        // The frame before the posted work's: a refresh taken in the last frame's wait is drawn
        // here, outside the count of frames below.
        driver.Update();
        std::atomic<bool> ran{false};
        std::atomic<double> posted{0.0};
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            posted = Now();
            TaskManager::GetInstance().PostToMainThread([&] { ran = true; });
        });
        const uint64_t before = driver.GetDrawnFrameCount();
        for (const double limit = Now() + 5.0; !ran && Now() < limit;) driver.Update();
        const double woken = Now();
        poster.join();
        ASSERT_TRUE(ran);
        if (s_refreshes.load() == refreshes || attempt == k_stillTries) {
            EXPECT_EQ(s_refreshes.load(), refreshes) << "another window uncovered this one in every try";
            EXPECT_LT(woken - posted.load(), 0.5) << "the posted work waited for the idle frame";
            EXPECT_EQ(driver.GetDrawnFrameCount(), before + 1);
            break;
        }
        for (const double wait = Now(); Now() - wait < ExecutionDriver::k_idleAfterSeconds + 0.2;) driver.Update();
    }

    // Slow again, a change is drawn in the frame right after it.
    for (const double wait = Now(); Now() - wait < ExecutionDriver::k_idleAfterSeconds + 0.2;) driver.Update();
    KZ::VRWorldTransform* world = driver.GetApp()->GetCorePointer()->GetVRWorldTransform();
    ASSERT_NE(world, nullptr);
    const uint64_t still = driver.GetDrawnFrameCount();
    world->SetOffset(world->GetOffset() + glm::vec3(0.01f, 0.0f, 0.0f));
    driver.Update();
    EXPECT_EQ(driver.GetDrawnFrameCount(), still + 1);
}

}  // namespace
