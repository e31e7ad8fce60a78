/*
 * Draws a textured quad over an 8 by 8 target and compares the pixels read back with a 2 by 2
 * picture. The fixture binds and clears the target and leaves the picture bound on texture unit 0.
 * A drawing test then calls Init, makes a program current and calls Draw, in that order.
 * ReadPixels copies the whole target once, and Pixel picks single values out of that copy. The
 * last test draws nothing and examines the quad's buffers instead.
 */
#include "rendering/kzscene/kzscreenquad.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztexture/kztexture.h"
#include "support/gltestsupport.h"

namespace {

using KZ::Shader;

// Twice the picture's 2 texels fits evenly: each texel covers a 4 by 4 block of pixels.
constexpr int k_quadSide = 8;

class ScreenQuadTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_EQ(m_target.Init(k_quadSide, k_quadSide, false, false, true, false), 0);
        m_target.Bind();
        glViewport(0, 0, k_quadSide, k_quadSide);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // A 2x2 picture, rows from the top: red green / blue white.
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        m_texture = KZ::Texture::Create();
        // The upload and the parameters below act on the bound texture, so it is bound first. It
        // stays bound for the test's draw.
        m_texture->Bind(0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would make
        // the texture incomplete. Nearest sampling also keeps each pixel an exact texel colour,
        // with no blending at the borders.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    void TearDown() override {
        m_texture->Unbind();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        Shader::s_currentProgram = -1;
        GLTest::TearDown();
    }

    // Pixel (x, y) counted from the top-left corner, as RGBA.
    std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& pixels, int x, int yFromTop) {
        // glReadPixels stores the bottom row first, so the row is flipped: the top-left pixel is
        // row 7 of the copy, at byte 4 * (7 * 8 + 0) = 224.
        const size_t at = 4 * (static_cast<size_t>(k_quadSide - 1 - yFromTop) * k_quadSide + x);
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    std::vector<uint8_t> ReadPixels() {
        std::vector<uint8_t> pixels(k_quadSide * k_quadSide * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_quadSide, k_quadSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The manager is shared, so the folder is set just for this lookup and then put back to empty.
    Shader* Sprite() {
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        Shader* shader = KZ::ShaderManager::GetInstance().GetShader("Sprite.fs", "Sprite.vs");
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        return shader;
    }

    KZ::RenderTarget m_target;
    KZ::TexturePtr m_texture;
};

// Indexed by row from the top, then by column, in the same order as the uploaded texels.
const std::array<uint8_t, 4> k_texels[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}},
                                               {{0, 0, 255, 255}, {255, 255, 255, 255}}};

TEST_F(ScreenQuadTest, DrawsTheTextureUprightAndCountsTwoTriangles) {
    Shader* shader = Sprite();
    ASSERT_TRUE(shader->IsLinked());
    KZ::ScreenQuad quad;
    quad.Init({0.0f, 0.0f}, {1.0f, 1.0f});
    // The transform holds the offset in x and y and the size in z and w, as passed to Init.
    EXPECT_EQ(quad.m_textureTransform, glm::vec4(0, 0, 1, 1));
    EXPECT_EQ(quad.IsMesh(), 0);
    EXPECT_EQ(quad.GetRayPick(), nullptr);

    KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    // The counters are shared by the whole process, so the test compares differences, not totals.
    const int calls = statistics.GetDrawCalls(), triangles = statistics.GetTriangles();
    shader->Use();
    quad.Draw(*shader);
    EXPECT_EQ(statistics.GetDrawCalls() - calls, 1);
    EXPECT_EQ(statistics.GetTriangles() - triangles, 2);

    const std::vector<uint8_t> pixels = ReadPixels();
    for (int y = 0; y < k_quadSide; ++y)
        for (int x = 0; x < k_quadSide; ++x)
            EXPECT_EQ(Pixel(pixels, x, y), k_texels[y / (k_quadSide / 2)][x / (k_quadSide / 2)]) << x << "," << y;
}

TEST_F(ScreenQuadTest, TextureRectangleSelectsPartOfThePicture) {
    Shader* shader = Sprite();
    KZ::ScreenQuad quad;
    quad.Init({0.5f, 0.0f}, {0.5f, 1.0f});  // the right column only
    shader->Use();
    quad.Draw(*shader);
    const std::vector<uint8_t> pixels = ReadPixels();
    // The column index is fixed at 1 because all eight pixels of a row must come from the right
    // half, with u running from 0.5 to 1.
    for (int y = 0; y < k_quadSide; ++y)
        for (int x = 0; x < k_quadSide; ++x)
            EXPECT_EQ(Pixel(pixels, x, y), k_texels[y / (k_quadSide / 2)][1]) << x << "," << y;
}

TEST_F(ScreenQuadTest, ProgramWithoutTextureInputsStillDrawsBothTriangles) {
    Shader shader;
    ASSERT_EQ(shader.LoadSources("", "flat",
                                 "#version 450 compatibility\nin vec2 a_pos;\n"
                                 "void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n",
                                 "#version 450 compatibility\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n", ""),
              0);
    // A location of -1 means that the program has no such input. Draw has to cope with both being
    // absent and still supply the positions.
    EXPECT_EQ(shader.GetSlot(Shader::A_UV).location, -1);
    EXPECT_EQ(shader.GetSlot(Shader::U_TEXTURE_TRANSFORM).location, -1);
    KZ::ScreenQuad quad;
    quad.Init({0.0f, 0.0f}, {1.0f, 1.0f});
    shader.Use();
    quad.Draw(shader);
    const std::vector<uint8_t> pixels = ReadPixels();
    // All 256 bytes must be 255. A missing triangle would leave zeros from the clear.
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 255) << i;
}

TEST_F(ScreenQuadTest, InitTwiceKeepsOnePairOfBuffers) {
    KZ::ScreenQuad quad;
    quad.Init({0.0f, 0.0f}, {1.0f, 1.0f});
    const GLuint vertices = quad.GetVertexBuffer().GetVertexBuffer();
    const GLuint indices = quad.GetVertexBuffer().GetIndexBuffer();
    quad.Init({0.0f, 0.0f}, {1.0f, 1.0f});
    // Passes if the old buffer was deleted, or if its name is the one the quad uses now. It fails
    // only when the old buffer still exists beside a new one.
    EXPECT_FALSE(glIsBuffer(vertices) && vertices != quad.GetVertexBuffer().GetVertexBuffer());
    EXPECT_FALSE(glIsBuffer(indices) && indices != quad.GetVertexBuffer().GetIndexBuffer());
    EXPECT_EQ(quad.GetVertexBuffer().GetIndexType(), KZ::VertexBuffer::k_unsignedShort);
    uint16_t readIndices[6] = {};
    quad.GetVertexBuffer().ReadIndices(readIndices, 6);
    // Both triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(std::vector<uint16_t>(readIndices, readIndices + 6), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    float readVertices[16] = {};
    // Reads four vertices of four floats each, x, y, u and v, so vertex 1 begins at element 4 and
    // its v is element 7.
    quad.GetVertexBuffer().ReadVertices(readVertices, 4, 4);
    EXPECT_EQ(readVertices[4], -1.0f);  // vertex 1: top left, texture row 0
    EXPECT_EQ(readVertices[5], 1.0f);
    EXPECT_EQ(readVertices[7], 0.0f);
}

}  // namespace
