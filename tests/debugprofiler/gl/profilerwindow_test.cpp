// The profiler's window under Xvfb: made and fed on this (the GLFW) thread, drawn on its own;
// a second start closes and joins the first window before the new one opens.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "debugprofiler/logbuffer.h"
#include "debugprofiler/profiler.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/xwindowsearch.h"

namespace {

// This process's visible windows of that name: other engines may have theirs on the same display.
int CountWindows(const char* name) {
    return static_cast<int>(
        QvTest::SearchWindows("--all --pid " + std::to_string(getpid()) + " --onlyvisible --name '^" + name + "$'").size());
}

// Frames of this thread: events polled, the profiler's frame built.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        glfwPollEvents();
        Profiler::Instance().PumpWindow();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ProfilerWindowTest, OpensDrawsAndRestartsWithOneWindow) {
    ASSERT_TRUE(glfwInit());
    Profiler& profiler = Profiler::Instance();
    profiler.RegisterThreadPool("Project IO", {1, 2, 3, 4, 5});
    InstallLogBufferSink();
    Print(LogError, "shown in the Logs window");
    ASSERT_TRUE(profiler.Start());
    EXPECT_TRUE(profiler.HasWindow());
    // The settings file begins with the default placement when the window opens (ImGui later
    // rewrites it in its own order, keeping those entries).
    const std::string ini = KZ::FileSystem::GetAbsolutePath("imgui.ini", KZ::Location::LocalAppData).string();
    std::ifstream in(ini, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind(Profiler::DefaultLayout(), 0), 0u) << ini;
    EXPECT_TRUE(PumpUntil([&] { return profiler.GetRenderedFrames() >= 5; })) << "the window's thread draws";
    EXPECT_TRUE(PumpUntil([] { return CountWindows("Qvistor profiler") == 1; }));

    ASSERT_TRUE(profiler.Start()) << "a second start";
    EXPECT_TRUE(PumpUntil([&] { return profiler.GetRenderedFrames() >= 3; }));
    EXPECT_TRUE(PumpUntil([] { return CountWindows("Qvistor profiler") == 1; })) << "one window, not two";

    profiler.Stop();
    EXPECT_FALSE(profiler.HasWindow());
    EXPECT_TRUE(PumpUntil([] { return CountWindows("Qvistor profiler") == 0; }, 5000));
    profiler.Stop();  // twice is harmless
    glfwTerminate();
}

}  // namespace
