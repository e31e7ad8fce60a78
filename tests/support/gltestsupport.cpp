#include "support/gltestsupport.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "kzframework/kzfbo/kzglutils.h"
#include "kzframework/kzshader/kzshadermanager.h"
#include "kzframework/kztexture/kztexturemanager.h"
#include "foundation/voxels/renderschemes/renderschemes.h"

namespace QvTest {
namespace {
std::unique_ptr<KZ::GLWindow> s_window;
}

void GLTest::SetUpTestSuite() {
    if (s_window) return;
    KZ::GLWindowSettings settings;
    settings.title = "Qvistor test";
    // The virtual X server now and then refuses a connection while many test programs start
    // at once; a refused first try is not the test's failure.
    for (int attempt = 0; attempt < 4 && !s_window; ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "OpenGL window refused (try %d); trying again\n", attempt);
            std::this_thread::sleep_for(std::chrono::milliseconds(250 * attempt));
        }
        s_window = KZ::GLWindow::Create(settings);
    }
}

// The window outlives the suites: GLFW start-up is the slow part of these tests.
void GLTest::TearDownTestSuite() {}

void GLTest::SetUp() {
    ASSERT_NE(s_window, nullptr) << "No OpenGL context: run the gl tests under xvfb-run (scripts/test.sh)";
    s_window->MakeCurrent();
    CheckGLError(false);
}

void GLTest::TearDown() {
    if (s_window) {
        EXPECT_FALSE(CheckGLError(true)) << "the test left an OpenGL error behind";
    }
}

KZ::GLWindow* GLTest::Window() { return s_window.get(); }

int GetInteger(unsigned int name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

void LoadShippedRenders() {
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    if (RenderSchemes::GetRenders().empty()) {
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    }
}

}  // namespace QvTest
