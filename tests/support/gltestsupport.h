#pragma once
// A fixture for tests that need an OpenGL context: one hidden GLFW window per test
// program, made current before every test; GL errors left by a test fail it. After the last
// test the process-wide caches let go of their GL objects and the window closes: any object
// the engine made and nobody deleted then fails the program.
#include <gtest/gtest.h>

#include <memory>

#include "kzframework/kzfbo/kzglwindow.h"

namespace QvTest {

class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static KZ::GLWindow* Window();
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
