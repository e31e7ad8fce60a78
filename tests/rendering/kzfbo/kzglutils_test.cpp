/*
 * Checks the GL helper functions for draining errors, naming error codes, looking up extensions
 * and finding a video memory figure. Tests that need a driver raise real errors or compare with
 * the driver's own answers, so they hold on different machines. Error names and the SPIR-V rule
 * are tested on plain data without the GL fixture. GL error flags outlive a test, so each test
 * that raises errors also drains them.
 */
#include "rendering/kzfbo/kzglutils.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::LogRecorder;

class GLUtilsTest : public QvTest::GLTest {};

// Two invalid calls; a driver may keep only the first error until it is read.
void RaiseErrors() {
    // Neither value is a valid enum for its call, so both record GL_INVALID_ENUM and the driver
    // may report one error or two.
    glEnable(0xFFFF);
    glActiveTexture(GL_TEXTURE0 + 100000);
}

TEST_F(GLUtilsTest, CheckGLErrorDrainsSilentlyWithoutPrint) {
    RaiseErrors();
    LogRecorder log;
    EXPECT_TRUE(CheckGLError(false));
    EXPECT_TRUE(log.Calls().empty());
    // A second call finding nothing shows that the first one read every pending error, not just
    // one.
    EXPECT_FALSE(CheckGLError(false));
}

TEST_F(GLUtilsTest, CheckGLErrorReportsThroughTheGraphicsLog) {
    RaiseErrors();
    LogRecorder log;
    EXPECT_TRUE(CheckGLError(true));
    const auto calls = log.Calls();
    // Each error is logged as three calls: prefix, name and line end. Two kept errors therefore
    // give six, and one gives three.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "GL: ");
    EXPECT_EQ(calls[1], "GL_INVALID_ENUM");
    EXPECT_EQ(calls[2], "\n");
    log.Clear();
    EXPECT_FALSE(CheckGLError(true));
    EXPECT_TRUE(log.Calls().empty());
}

TEST(GLErrorNameTest, NamesEveryOpenGLErrorCode) {
    // The codes 1280 to 1287 have names. The neighbour 1288 and the no-error code 0 check that
    // anything else gets the generic text.
    const struct {
        unsigned code;
        const char* name;
    } cases[] = {
        {1280, "GL_INVALID_ENUM"},   {1281, "GL_INVALID_VALUE"},     {1282, "GL_INVALID_OPERATION"},
        {1283, "GL_STACK_OVERFLOW"}, {1284, "GL_STACK_UNDERFLOW"},   {1285, "GL_OUT_OF_MEMORY"},
        {1286, "GL_INVALID_FRAMEBUFFER_OPERATION"}, {1287, "GL_CONTEXT_LOST"}, {1288, "Unknown error"},
        {0, "Unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GLErrorName(c.code), c.name) << c.code;
}

TEST_F(GLUtilsTest, ExtensionQueriesAnswerFromTheContextsList) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 0);
    // The first and the last entry are looked up because a loop with a wrong bound would miss one
    // of them.
    const std::string first = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
    const std::string last = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, count - 1));
    EXPECT_TRUE(CheckExtension(first.c_str()));
    EXPECT_TRUE(CheckExtension(last.c_str()));
    EXPECT_FALSE(CheckExtension("GL_QVISTOR_no_such_extension"));
    EXPECT_FALSE(CheckExtension(""));
    EXPECT_FALSE(CheckExtension(nullptr));
    // Either answer is fine on a given driver; only agreement with epoxy is required.
    EXPECT_EQ(HasGeometryShaders(), epoxy_has_gl_extension("GL_ARB_geometry_shader4"));
    EXPECT_EQ(HasShader4(), epoxy_has_gl_extension("GL_EXT_gpu_shader4"));
}

TEST(SPIRVTest, NeedsBothExtensions) {
    // The rule takes a set of names, so combinations the current driver does not offer can be
    // tested too. One extension alone is not enough, and unrelated names do no harm.
    const struct {
        std::set<std::string> extensions;
        bool expected;
    } cases[] = {
        {{}, false},
        {{"GL_ARB_gl_spirv"}, false},
        {{"GL_ARB_spirv_extensions"}, false},
        {{"GL_ARB_gl_spirv", "GL_ARB_spirv_extensions", "GL_ARB_other"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasSPIRVIn(c.extensions), c.expected) << c.extensions.size();
}

TEST_F(GLUtilsTest, VideoMemoryHasAFigureOnEveryDriver) {
    // Created before the query so that the fallback warning is captured.
    LogRecorder log;
    const KZ::VideoMemory memory = KZ::QueryVideoMemory();
    EXPECT_GT(memory.megabytes, 0);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer.find("llvmpipe") != std::string::npos) {
        // llvmpipe has neither vendor extension; Mesa's renderer query gives system memory.
        EXPECT_EQ(memory.source, KZ::VideoMemorySource::MesaRenderer) << renderer;
    }
    // The fixed figure is accepted only together with its warning, so a guess cannot pass for a
    // measured value.
    if (memory.source == KZ::VideoMemorySource::Fallback) {
        EXPECT_EQ(memory.megabytes, KZ::k_fallbackVideoMemoryMB);
        EXPECT_TRUE(log.Contains("W: The driver reports no video memory"));
    }
}

}  // namespace
