/*
 * Follows meshes from raw vertex and index arrays through upload to drawing, and checks the result
 * by pixels, by reading buffers back and by the draw statistics. Upload compares the indices with
 * the vertex count and passes the data to the mesh's vertex buffer; a refused upload leaves an
 * index count of -1, and Draw then issues nothing. Instanced drawing also needs colours, matrices
 * and an instance count, set before their own uploads. The statistics are shared by the whole
 * process, so the tests compare differences and not totals.
 */
#include "rendering/kzscene/kzmesh.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzscene/kzraypick.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzstatistics.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using KZ::Shader;
using QvTest::LogRecorder;

class MeshTest : public QvTest::GLTest {
protected:
    // The instancing test leaves its render target bound, and that target is destroyed when the
    // test body ends, so the default framebuffer is bound again here, before the base class cleans
    // up.
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        Shader::s_currentProgram = -1;
        GLTest::TearDown();
    }
};

// Per-instance colour and model matrix from the two texture buffers.
const char* const k_instancedVertex = R"(#version 450 compatibility
in vec3 a_pos;
uniform samplerBuffer u_color_tbo;
uniform samplerBuffer u_model_matrix_tbo;
out vec4 v_color;
void main() {
    mat4 model = mat4(texelFetch(u_model_matrix_tbo, gl_InstanceID * 4),
                      texelFetch(u_model_matrix_tbo, gl_InstanceID * 4 + 1),
                      texelFetch(u_model_matrix_tbo, gl_InstanceID * 4 + 2),
                      texelFetch(u_model_matrix_tbo, gl_InstanceID * 4 + 3));
    v_color = texelFetch(u_color_tbo, gl_InstanceID);
    gl_Position = model * vec4(a_pos, 1.0);
}
)";
// The colour passes through unchanged, so each pixel read back is the instance's colour times 255.
const char* const k_colorFragment = "#version 450 compatibility\nin vec4 v_color;\nout vec4 o;\n"
                                    "void main() { o = v_color; }\n";

// A unit square (0..1) of two triangles: position (3 floats) and an unused alpha float.
void FillSquare(KZ::Mesh& mesh) {
    const float vertices[] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    // The raw vertices are held as bytes: 4 vertices of 4 floats make 64.
    mesh.m_rawVertices.resize(sizeof(vertices));
    std::memcpy(mesh.m_rawVertices.data(), vertices, sizeof(vertices));
    // Both triangles share the diagonal from vertex 0 to vertex 2.
    mesh.m_rawShortIndices = {0, 1, 2, 0, 2, 3};
    // The counts and the layout are not derived from the arrays, so they must be kept in step by
    // hand. The vertex count is also the limit that Upload checks the indices against: with 4, the
    // highest valid index is 3.
    mesh.m_verticesCount = 4;
    mesh.m_indicesCount = 6;
    // Bytes from one vertex to the next: four floats, including the alpha float that the tests'
    // shaders do not read.
    mesh.m_stride = 16;
    mesh.m_posOffset = 0;
}

TEST_F(MeshTest, InstancedMeshDrawsEachInstanceWithItsColourAndMatrix) {
    constexpr int side = 8;
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(side, side, false, false, true, false), 0);
    target.Bind();
    glViewport(0, 0, side, side);
    // Transparent black is none of the four instance colours, so a quadrant that was not drawn
    // fails the comparison.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    Shader shader;
    ASSERT_EQ(shader.LoadSources("", "instanced", k_instancedVertex, k_colorFragment, ""), 0);
    ASSERT_TRUE(shader.IsLinked());

    KZ::Mesh mesh;
    FillSquare(mesh);
    ASSERT_TRUE(mesh.Upload(true, true));
    // With both flags true the raw arrays are emptied after the upload. The read-back test passes
    // false for both and can still compare against them.
    EXPECT_TRUE(mesh.m_rawVertices.empty());
    EXPECT_TRUE(mesh.m_rawShortIndices.empty());
    EXPECT_EQ(mesh.GetVertexBuffer().GetIndexType(), KZ::VertexBuffer::k_unsignedShort);

    // Four instances, one per quadrant of clip space.
    const glm::vec2 corners[4] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    // Every channel is 0 or 1, which becomes exactly 0 or 255, so the pixels can be compared
    // without a tolerance.
    const glm::vec4 colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    std::vector<glm::mat4> matrices;
    // Each matrix moves the unit square to its corner. Matrices are stored by column, so the
    // vertex shader's four fetches per instance each give one column, the last holding the
    // translation.
    for (const glm::vec2& c : corners) matrices.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(c, 0.0f)));
    // The setters take a bare pointer without a length; the four entries are announced by
    // SetInstanceCount, which comes before the uploads. Both arrays stay alive until the draw is
    // done.
    mesh.SetMatrixData(glm::value_ptr(matrices[0]));
    mesh.SetColorData(glm::value_ptr(colours[0]));
    mesh.SetInstanceCount(4);
    mesh.UploadColors();
    mesh.UploadMatrices();

    // glUniform1i acts on the program in use, so Use has to come first. Unit 0 then serves the
    // colours and unit 1 the matrices; swapped, the shader would fetch colours as matrix columns.
    shader.Use();
    glUniform1i(shader.GetUniform("u_color_tbo").location, 0);
    glUniform1i(shader.GetUniform("u_model_matrix_tbo").location, 1);
    KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    const int calls = statistics.GetDrawCalls(), triangles = statistics.GetTriangles();
    mesh.Draw(shader);
    EXPECT_EQ(statistics.GetDrawCalls() - calls, 1);
    // Two triangles in each of four instances make 8, although only one draw call is counted.
    EXPECT_EQ(statistics.GetTriangles() - triangles, 8);

    std::vector<uint8_t> pixels(side * side * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The index follows the order of the corners: pixel x = 2, y = 5 gives 1 * 2 + 0 = 2,
            // the blue instance at (-1, 0).
            const glm::vec4& c = colours[(y >= side / 2) * 2 + (x >= side / 2)];
            const uint8_t* p = &pixels[4 * (y * side + x)];
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<int, 4>{int(c.r * 255), int(c.g * 255), int(c.b * 255), int(c.a * 255)}))
                << x << "," << y;
        }
    }
    // Starts at 1, so a query that wrote nothing would fail the check below.
    GLint enabled = 1;  // every attribute array is switched off again
    glGetVertexAttribiv(static_cast<GLuint>(shader.GetSlot(Shader::A_POS).location), GL_VERTEX_ATTRIB_ARRAY_ENABLED,
                        &enabled);
    EXPECT_EQ(enabled, 0);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(MeshTest, IndicesPastTheVertexCountRefuseTheUpload) {
    // The indices are kept as 64-bit values so that one table can hold -1 as well as 65535. Each
    // bad index is expected to log one line, as a warning for 32-bit indices and as an error for
    // 16-bit ones.
    const struct {
        const char* name;
        bool wide;
        std::vector<int64_t> indices;
        int badLines;
        const char* prefix;
    } cases[] = {
        {"32-bit equal to the count", true, {0, 1, 4, 0, 2, 3}, 1, "W: "},
        {"32-bit negative and huge", true, {0, -1, 2, 0, 2, 0x7FFFFFFF}, 2, "W: "},
        {"16-bit past the count", false, {0, 1, 2, 9, 2, 65535}, 2, "E: "},
    };
    for (const auto& c : cases) {
        KZ::Mesh mesh;
        FillSquare(mesh);
        if (c.wide) {
            mesh.m_rawShortIndices.clear();
            // The cast turns -1 into 0xFFFFFFFF, which lies far beyond the count of 4 and so
            // counts as too large.
            for (int64_t i : c.indices) mesh.m_rawIntIndices.push_back(static_cast<uint32_t>(i));
        } else {
            mesh.m_rawShortIndices.clear();
            for (int64_t i : c.indices) mesh.m_rawShortIndices.push_back(static_cast<uint16_t>(i));
        }
        LogRecorder log;
        EXPECT_FALSE(mesh.Upload(false, false)) << c.name;
        const std::string text = log.Text();
        size_t lines = 0;
        // Counts the lines by searching for the logged condition, whose text names m_rawIntIndices
        // for 16-bit indices as well. Each search starts one character past the last match, so the
        // loop moves on and ends.
        for (size_t at = text.find("m_rawIntIndices[i] >= m_verticesCount"); at != std::string::npos;
             at = text.find("m_rawIntIndices[i] >= m_verticesCount", at + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<size_t>(c.badLines)) << c.name << text;
        EXPECT_NE(text.find(std::string(c.prefix) + "m_rawIntIndices"), std::string::npos) << c.name << text;
        EXPECT_NE(text.find("kzframework/kzscene/kzmesh"), std::string::npos) << c.name;
        EXPECT_EQ(mesh.GetVertexBuffer().GetIndexCount(), -1) << c.name;  // nothing went up

        Shader shader;  // a draw of the refused mesh issues nothing
        const int calls = KZ::Statistics::GetInstance().GetDrawCalls();
        mesh.Draw(shader);
        EXPECT_EQ(KZ::Statistics::GetInstance().GetDrawCalls(), calls) << c.name;
    }
}

// A refused upload over an uploaded mesh leaves nothing to draw, not the old counts over
// the new, empty buffers.
TEST_F(MeshTest, ARefusedReuploadLeavesNothingToDraw) {
    KZ::Mesh mesh;
    FillSquare(mesh);
    ASSERT_TRUE(mesh.Upload(false, false));
    ASSERT_GT(mesh.GetVertexBuffer().GetIndexCount(), 0);
    // The first upload kept the raw arrays, so replacing the indices is enough for a second try;
    // index 9 is past the 4 vertices.
    mesh.m_rawShortIndices.assign({0, 1, 2, 9, 2, 3});
    LogRecorder log;
    EXPECT_FALSE(mesh.Upload(false, false));
    // The count falls back from 6 to -1, so the draw below cannot use the earlier upload.
    EXPECT_EQ(mesh.GetVertexBuffer().GetIndexCount(), -1);
    Shader shader;
    const int calls = KZ::Statistics::GetInstance().GetDrawCalls();
    mesh.Draw(shader);
    EXPECT_EQ(KZ::Statistics::GetInstance().GetDrawCalls(), calls);
}

TEST_F(MeshTest, WideMeshesUploadWithIntIndicesAndReadBack) {
    KZ::Mesh mesh;
    FillSquare(mesh);
    // Only one index array is filled at a time: the short one is emptied so that the upload takes
    // the 32-bit indices.
    mesh.m_rawShortIndices.clear();
    mesh.m_rawIntIndices = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.Upload(false, false));
    KZ::VertexBuffer& buffer = mesh.GetVertexBuffer();
    EXPECT_EQ(buffer.GetIndexType(), KZ::VertexBuffer::k_unsignedInt);
    // Two slots more than the mesh has indices, all zero at first, so a read past the six would
    // have room and an untouched seventh slot can be checked.
    uint32_t indices[8] = {};
    buffer.ReadIndices(indices, 8);  // clamped to the six uploaded
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + 6), mesh.m_rawIntIndices);
    EXPECT_EQ(indices[6], 0u);
    float vertices[16] = {};
    buffer.ReadVertices(vertices, 4, 4);
    // All 64 bytes are compared, the unused alpha floats included.
    EXPECT_EQ(std::memcmp(vertices, mesh.m_rawVertices.data(), sizeof(vertices)), 0);
}

TEST_F(MeshTest, BufferTexturesGoWithTheirBuffers) {
    KZ::VertexBuffer never;
    never.Release();  // nothing was created: nothing happens
    EXPECT_EQ(never.GetVertexBuffer(), 0u);

    KZ::Mesh mesh;
    FillSquare(mesh);
    ASSERT_TRUE(mesh.Upload(false, false));
    const float colour[4] = {1, 1, 1, 1};
    mesh.SetColorData(colour);
    mesh.UploadColors();
    // The names are taken before Release, because the getters return 0 afterwards and there would
    // be nothing left to ask GL about.
    const GLuint texture = mesh.GetVertexBuffer().GetColorTexture();
    const GLuint buffer = mesh.GetVertexBuffer().GetColorBuffer();
    ASSERT_TRUE(glIsTexture(texture));
    mesh.GetVertexBuffer().Release();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_EQ(mesh.GetVertexBuffer().GetColorTexture(), 0u);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(MeshTest, DrawInstancedCountsTrianglesOfEveryInstance) {
    KZ::VertexBuffer buffer;
    buffer.Create();
    std::vector<float> vertices(3 * 3, 0.0f);
    std::vector<uint16_t> indices(300, 0);
    // The remainder keeps each index at 2 or below, valid for 3 vertices; 300 indices make 100
    // triangles.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i % 3);
    ASSERT_TRUE(buffer.Upload(vertices.data(), 3, 12, indices.data(), 300, 2));
    EXPECT_FALSE(buffer.Upload(vertices.data(), 2, 12, indices.data(), 300, 2));  // index 2 is past 2 vertices
    EXPECT_EQ(buffer.GetVertexCount(), 3);  // the refusal changed nothing
    // A second buffer is needed because the first already has an index type from its successful
    // upload.
    KZ::VertexBuffer fresh;
    fresh.Create();
    EXPECT_FALSE(fresh.Upload(vertices.data(), 3, 12, indices.data(), 300, 3));  // no size and no earlier type

    Shader shader;
    ASSERT_EQ(shader.LoadSources("", "points",
                                 "#version 450 compatibility\nin vec3 a_pos;\n"
                                 "void main() { gl_Position = vec4(a_pos, 1.0); }\n",
                                 "#version 450 compatibility\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n", ""),
              0);
    shader.Use();
    // glVertexAttribPointer records the vertex buffer bound at that moment, so Bind must come
    // before it; the null pointer then means offset 0 in that buffer.
    buffer.Bind();
    const GLuint position = static_cast<GLuint>(shader.GetSlot(Shader::A_POS).location);
    // No mesh is involved here, so the test itself switches the attribute on and, after the draw,
    // off again.
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    const int calls = statistics.GetDrawCalls(), triangles = statistics.GetTriangles();
    buffer.SetInstanceCount(4);
    buffer.DrawInstanced();
    EXPECT_EQ(statistics.GetDrawCalls() - calls, 1);
    // 100 triangles in each of 4 instances give 400.
    EXPECT_EQ(statistics.GetTriangles() - triangles, 400);
    glDisableVertexAttribArray(position);
    buffer.Unbind();
}

TEST_F(MeshTest, MeshOwnsItsPickStructure) {
    KZ::Mesh mesh;
    EXPECT_EQ(mesh.GetRayPick(), nullptr);
    EXPECT_EQ(mesh.IsMesh(), 1);
    auto pick = std::make_unique<KZ::RayPick>();
    std::vector<float> vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<uint32_t> indices = {0, 1, 2};
    ASSERT_TRUE(pick->Build(vertices, indices));
    // Taken before the move, which leaves pick empty. Getting the same address back shows that the
    // mesh holds this very object and not a copy.
    KZ::RayPick* raw = pick.get();
    mesh.SetRayPick(std::move(pick));
    EXPECT_EQ(mesh.GetRayPick(), raw);
}

}  // namespace
