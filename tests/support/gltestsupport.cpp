/*
 * Shares one OpenGL window among the suites of a test program. The first suite creates it and
 * registers a global environment; later suites find it and return at once. The fixture makes the
 * context current before each test and checks GL errors before and after it. At the end the
 * environment empties the engine's caches, counts the GL objects still alive and only then closes
 * the window. The offscreen target draws into its own framebuffer and reads the pixels back, so it
 * needs that context too.
 */
#include "support/gltestsupport.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "rendering/kzfbo/kzglutils.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "volume/renderschemes/renderschemes.h"

namespace QvTest {
namespace {
std::unique_ptr<KZ::GLWindow> s_window;

// Runs once after the last test of the program, while the context still exists.
class ContextTeardown : public ::testing::Environment {
public:
    // The order matters: the caches need a current context to delete their objects, the count is
    // meaningful only after they have let go, and closing the window destroys the context.
    void TearDown() override {
        if (!s_window) return;
        s_window->MakeCurrent();
        ReleaseGLCaches();
        // EXPECT rather than ASSERT: a failure does not return, so the window is still closed
        // below.
        EXPECT_EQ(KZ::LiveGLObjects(), 0) << "OpenGL objects left alive at context teardown: "
                                          << KZ::DescribeLiveGLObjects();
        s_window.reset();
    }
};
}  // namespace

void GLTest::SetUpTestSuite() {
    if (s_window) return;
    KZ::GLWindowSettings settings;
    settings.title = "Qvistor test";
    // The virtual X server now and then refuses a connection while many test programs start
    // at once; a refused first try is not the test's failure.
    for (int attempt = 0; attempt < 4 && !s_window; ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "OpenGL window refused (try %d); trying again\n", attempt);
            // The waits grow: 250, 500, then 750 ms, so four refusals cost 1.5 seconds of sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(250 * attempt));
        }
        s_window = KZ::GLWindow::Create(settings);
    }
    // GoogleTest owns the environment from here on and deletes it.
    if (s_window) ::testing::AddGlobalTestEnvironment(new ContextTeardown);
}

// The window outlives the suites: GLFW start-up is the slow part of these tests. It closes
// in ContextTeardown.
void GLTest::TearDownTestSuite() {}

void GLTest::SetUp() {
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which is
    // why TearDown checks the window again.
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
    // The name must yield a single value: GL_VIEWPORT, for example, writes four integers.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Emptying the render list also makes the next LoadShippedRenders load the schemes again, since it
// decides by that list.
void ReleaseGLCaches() {
    KZ::ShaderManager::GetInstance().Clear();
    KZ::TextEngine::GetInstance().Free();
    // The loaded renders own their programs.
    RenderSchemes::GetRenders().clear();
    RenderSchemes::Free();
}

void LoadShippedRenders() {
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    if (RenderSchemes::GetRenders().empty()) {
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    }
}

}  // namespace QvTest

namespace QvTest {

OffscreenTarget::OffscreenTarget(int size) : m_size(size) {
    glGenFramebuffers(1, &m_framebuffer);
    glGenRenderbuffers(2, m_buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_buffers[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

OffscreenTarget::~OffscreenTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteRenderbuffers(2, m_buffers);
}

// Only the framebuffer binding is put back by End; the viewport, clear colour and disabled tests
// stay as set here.
void OffscreenTarget::Begin() {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_size, m_size);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> OffscreenTarget::End() {
    // Four bytes per pixel, so size 64 gives 16384 bytes; such rows meet GL's default pack
    // alignment of 4 without padding.
    std::vector<uint8_t> rgba(size_t(m_size) * size_t(m_size) * 4);
    glReadPixels(0, 0, m_size, m_size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return rgba;
}

}  // namespace QvTest
