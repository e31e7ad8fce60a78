/*
 * Checks the version of the live context, and that window sizes below 1 are raised with a warning,
 * without a GLFW error, at creation and on resize.
 */
#include "rendering/kzfbo/kzglwindow.h"

#include <gtest/gtest.h>

#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::LogRecorder;

class GLWindowTest : public QvTest::GLTest {};

TEST_F(GLWindowTest, ContextIsOpenGL45) {
    const KZ::GLWindow* window = Window();
    // Folds the version into one number, so 4.5 gives 45 and 4.6 gives 46.
    EXPECT_GE(window->GetMajorVersion() * 10 + window->GetMinorVersion(), 45);
}

TEST_F(GLWindowTest, ZeroAndNegativeSizesAreRaisedToOne) {
    LogRecorder log;
    KZ::GLWindowSettings settings;
    settings.width = 0;
    settings.height = -4;
    auto window = KZ::GLWindow::Create(settings);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(log.Contains("W: Window size 0 x -4 is not allowed, using at least 1 x 1"));
    EXPECT_FALSE(log.Contains("GLFW error")) << log.Text();

    // Drops the messages from creation, so the checks below see only those of the resize.
    log.Clear();
    window->SetSize(7, 0);
    EXPECT_TRUE(log.Contains("W: Window size 7 x 0 is not allowed"));
    EXPECT_FALSE(log.Contains("GLFW error")) << log.Text();
    int width = 0, height = 0;
    window->GetSize(width, height);
    EXPECT_GE(width, 1);
    EXPECT_GE(height, 1);
    window.reset();
    // Makes the fixture's context current again for later tests, now that the second window is
    // gone.
    Window()->MakeCurrent();
}

}  // namespace
