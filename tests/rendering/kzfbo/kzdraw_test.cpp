// A real draw into a render target, counted the way the framework's draw paths count.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzstatistics.h"
#include "support/gltestsupport.h"

namespace {

class DrawTest : public QvTest::GLTest {};

// Uses EXPECT because googletest's ASSERT macros work only in functions that return void. The
// shader is returned even if compiling failed.
GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

// One triangle over the lower-left half of clip space, from gl_VertexID alone.
GLuint TriangleProgram() {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, R"(#version 450 core
        const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0));
        void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); })");
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, R"(#version 450 core
        out vec4 colour;
        void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); })");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // An attached shader is merely marked for deletion and is freed together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

TEST_F(DrawTest, TrianglesDrawnIntoATargetAreCountedPerFrame) {
    KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    statistics.Update(0.0f);  // start from a closed frame
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(8, 8, true, false, true, false), 0);
    const GLuint program = TriangleProgram();
    GLuint vertexArray = 0;
    // The core profile refuses to draw without a bound vertex array, even though this shader reads
    // no attributes.
    glGenVertexArrays(1, &vertexArray);

    target.Bind();
    glViewport(0, 0, 8, 8);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    // The GL call does not count itself, so each draw is reported by hand: three calls with one
    // triangle each.
    for (int i = 0; i < 3; ++i) {
        glDrawArrays(GL_TRIANGLES, 0, 3);
        statistics.AddDrawCall();
        statistics.AddTriangles(1);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    // Closing the frame moves the running counts to the last-frame values and starts again from
    // zero.
    statistics.Update(0.02f);
    EXPECT_EQ(statistics.GetLastFrameDrawCalls(), 3);
    EXPECT_EQ(statistics.GetLastFrameTriangles(), 3);
    EXPECT_EQ(statistics.GetDrawCalls(), 0);

    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    // Must come before Unbind, since glReadPixels reads from the bound framebuffer.
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    target.Unbind();
    const auto pixel = [&](int x, int y) {
        // Rows start at the bottom, so (0, 0) is the lower-left pixel; (7, 7) begins at byte (7 *
        // 8 + 7) * 4 = 252.
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 8 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0, 255}));   // inside the triangle
    EXPECT_EQ(pixel(7, 7), (std::vector<int>{0, 0, 255, 255}));   // cleared corner
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
}

}  // namespace
