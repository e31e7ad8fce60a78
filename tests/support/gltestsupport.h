#pragma once
// A fixture for tests that need an OpenGL context: one hidden GLFW window per test
// program, made current before every test; GL errors left by a test fail it. After the last
// test the process-wide caches let go of their GL objects and the window closes: any object
// the engine made and nobody deleted then fails the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "rendering/kzfbo/kzglwindow.h"

namespace QvTest {

class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static KZ::GLWindow* Window();
};

// A square RGBA8 colour and 24-bit depth framebuffer of its own, cleared to zero for each
// picture; the draw runs with it bound and its viewport set, culling and depth test off.
class OffscreenTarget {
public:
    explicit OffscreenTarget(int size);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    // The RGBA bytes, bottom row first, of what `draw` made; the default framebuffer is bound after.
    template <class Draw>
    std::vector<uint8_t> Picture(Draw&& draw) {
        Begin();
        draw();
        return End();
    }

private:
    void Begin();
    std::vector<uint8_t> End();

    int m_size;
    unsigned int m_framebuffer = 0;
    unsigned int m_buffers[2] = {0, 0};
};

// Lets the process-wide caches (programs, render schemes) delete their GL objects; what they
// handed out before is gone. Run before counting live objects.
void ReleaseGLCaches();

// One glGetIntegerv value; -1 when the query wrote nothing.
int GetInteger(unsigned int name);

// The shipped shader folder, textures and render schemes (loaded once per program); the
// working folder holds the build's resources.
void LoadShippedRenders();

}  // namespace QvTest
