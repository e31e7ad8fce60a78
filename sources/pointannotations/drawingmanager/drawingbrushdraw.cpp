// The lit brush draw: every render stroke is one line strip with adjacency through the
// "FlatLitBrush" program, whose geometry stage builds the brush between the middle two of
// every four consecutive vertices. The lists go to the GPU once a frame through buffer
// objects (a core-profile context has no client arrays); every view draws from them.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

#include <glm/gtc/type_ptr.hpp>

#include "pointannotations/drawingmanager/drawingmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kztexture/kztexture.h"

// GL objects and locations that live from the first GetGpu call on. The member initialisers create
// GL objects, so a context must be current when this is constructed. A location of -1 means the
// program has no such active input, and the draw skips it.
struct DrawingManager::Gpu {
    KZ::Shader* shader = nullptr;
    GLint pos = -1, normal = -1, color = -1, weight = -1;
    GLint wvp = -1, wv = -1, vp = -1, p = -1;
    GLint sunDirection = -1, sunLuminance = -1, skyLuminance = -1, eyePosition = -1;
    GLint brushMode = -1, smoothing = -1, lastPoint = -1;
    std::array<std::shared_ptr<KZ::Texture>, k_colorCount> colorTextures;
    KZ::GLVertexArray vao = KZ::CreateGLVertexArray();
    KZ::GLBuffer vertexBuffer = KZ::CreateGLBuffer();
    KZ::GLBuffer indexBuffer = KZ::CreateGLBuffer();
    // Allocated size of the vertex buffer, which may exceed what the current strokes fill; it only
    // grows.
    size_t vertexBytes = 0;
    // Length of the 0, 1, 2, ... run held in the index buffer, not the number of indices drawn.
    size_t indexCount = 0;
    // First vertex of each render stroke in the vertex buffer.
    std::vector<GLint> firstVertex;
};

// Made here, where the GL side is complete; the handles delete their objects only while a
// context is current.
DrawingManager::DrawingManager(DrawingHost& host) : m_host(host) {}
DrawingManager::~DrawingManager() = default;

DrawingManager::Gpu& DrawingManager::GetGpu() {
    if (m_gpu) return *m_gpu;
    // Stored before the shader is looked up, so a failed load is remembered: the message is
    // printed once, later calls return at the top, and DrawStrokes sees the null shader and
    // leaves.
    m_gpu = std::make_unique<Gpu>();
    Gpu& gpu = *m_gpu;
    gpu.shader = KZ::ShaderManager::GetInstance().GetShader("FlatLitBrush.fs", "FlatLitBrush.vs", "FlatLitBrush.gs");
    if (gpu.shader && gpu.shader->GetProgramID() != KZ::Shader::k_noProgram) {
        const KZ::Shader& s = *gpu.shader;
        gpu.pos = s.GetSlot(KZ::Shader::A_POS).location;
        gpu.normal = s.GetSlot(KZ::Shader::A_NORMAL).location;
        gpu.color = s.GetSlot(KZ::Shader::A_COLOR).location;
        gpu.weight = s.GetSlot(KZ::Shader::A_WEIGHT).location;
        gpu.wvp = s.GetSlot(KZ::Shader::U_WVP).location;
        gpu.wv = s.GetSlot(KZ::Shader::U_WV).location;
        gpu.vp = s.GetSlot(KZ::Shader::U_VP).location;
        gpu.p = s.GetSlot(KZ::Shader::U_P).location;
        gpu.sunDirection = s.GetUniform("u_sunDirection").location;
        gpu.sunLuminance = s.GetUniform("u_sunLuminance").location;
        gpu.skyLuminance = s.GetUniform("u_skyLuminance").location;
        gpu.eyePosition = s.GetUniform("u_eyePosition").location;
        gpu.brushMode = s.GetUniform("u_brushMode").location;
        gpu.smoothing = s.GetUniform("u_smoothing").location;
        gpu.lastPoint = s.GetUniform("u_lastPoint").location;
    } else {
        Print(LogError, "The brush program FlatLitBrush did not load: strokes are not drawn");
        gpu.shader = nullptr;
    }
    // One texel per colour of the table, for the tools' brush previews.
    for (size_t i = 0; i < gpu.colorTextures.size(); ++i) {
        const glm::ivec3 c = GetColorTable()[i];
        const uint8_t texel[4] = {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255};
        std::shared_ptr<KZ::Texture> texture = KZ::Texture::Create();
        texture->Bind(0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        // The default minifying filter expects mipmaps; with only level 0 supplied the texture
        // would be incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        texture->SetSize(1, 1);
        texture->Unbind();
        gpu.colorTextures[i] = std::move(texture);
    }
    return gpu;
}

std::shared_ptr<KZ::Texture> DrawingManager::GetBrushTexture(bool isRight) {
    const int index = m_colorIndex[Hand(isRight)];
    // The context test precedes GetGpu, which creates GL objects on first use. Callers have to
    // accept a null texture.
    if (index < 0 || index >= k_colorCount || !KZ::HasCurrentGLContext()) return nullptr;
    return GetGpu().colorTextures[size_t(index)];
}

void DrawingManager::NonGUIDraw(KZ::Camera& camera) { DrawStrokes(camera, glm::mat4(1.0f)); }

void DrawingManager::DrawStrokes(KZ::Camera& camera, const glm::mat4& model) {
    // Reset before the early returns, so the count reads 0 whenever nothing is drawn.
    m_drawnStrokes = 0;
    if (m_renderCount == 0 || !KZ::HasCurrentGLContext()) return;
    Gpu& gpu = GetGpu();
    if (!gpu.shader) return;

    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    // The brush surfaces are shown from both sides; culling is switched on again at the end,
    // whatever it was before.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    // Lets a fragment at exactly the stored depth pass, so where pieces of a stroke meet at equal
    // depth the later one is blended over the earlier.
    glDepthFunc(GL_LEQUAL);

    GLint previousVertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    // Must precede the index buffer binding below: that binding is part of the vertex array's
    // state and would otherwise change the array of whoever drew before.
    glBindVertexArray(gpu.vao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer.Get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer.Get());
    // Once a frame: the second view of a frame draws what the first uploaded.
    if (m_gpuDirty) {
        // Strokes are packed back to back. With 5, 0 and 8 vertices, the first vertices are 0, 5
        // and 5 and the total is 13.
        size_t vertices = 0, longest = 0;
        gpu.firstVertex.resize(size_t(m_renderCount));
        for (int j = 0; j < m_renderCount; ++j) {
            gpu.firstVertex[size_t(j)] = GLint(vertices);
            vertices += m_renderVertices[size_t(j)].size();
            longest = std::max(longest, m_renderIndices[size_t(j)].size());
        }
        const size_t bytes = vertices * sizeof(StrokeVertex);
        if (bytes > gpu.vertexBytes) {
            // Grows by at least half to avoid reallocating for every few added points: from 1000
            // bytes, a need of 1100 allocates 1500 and a need of 4000 allocates 4000. New storage
            // has undefined contents, which is fine because every stroke is written again below.
            gpu.vertexBytes = std::max(bytes, gpu.vertexBytes + gpu.vertexBytes / 2);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gpu.vertexBytes), nullptr, GL_STREAM_DRAW);
        }
        for (int j = 0; j < m_renderCount; ++j) {
            const std::vector<StrokeVertex>& list = m_renderVertices[size_t(j)];
            if (!list.empty())
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(size_t(gpu.firstVertex[size_t(j)]) * sizeof(StrokeVertex)),
                                GLsizeiptr(list.size() * sizeof(StrokeVertex)), list.data());
        }
        // Every index list is 0 .. n-1: one shared run serves them all with a base vertex.
        if (longest > gpu.indexCount) {
            // If the longest stroke has 6 indices the run is 0 to 5; a stroke whose first vertex
            // is 13 then reads vertices 13 to 18 through it. Shorter strokes use the front of the
            // run.
            std::vector<uint32_t> run(longest);
            for (size_t i = 0; i < longest; ++i) run[i] = uint32_t(i);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(longest * sizeof(uint32_t)), run.data(), GL_STATIC_DRAW);
            gpu.indexCount = longest;
        }
        // Cleared only after both buffers are filled; whoever changes the render lists has to set
        // it again, or the old strokes keep being drawn.
        m_gpuDirty = false;
    }

    const glm::mat4& view = camera.GetViewMatrix();
    const glm::mat4& projection = camera.GetProjectionMatrix();
    const glm::mat4 wv = view * model;
    const glm::mat4 wvp = projection * wv;
    const glm::mat4 vp = projection * view;
    // The last column of the inverse view matrix is the camera's position in world space.
    const glm::vec4 eye = camera.GetInverseViewMatrix()[3];

    // The program has to be in use before the uniforms below are set, since glUniform calls act on
    // the current program.
    gpu.shader->Use();
    const auto matrix = [](GLint location, const glm::mat4& m) {
        if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(m));
    };
    matrix(gpu.wvp, wvp);
    matrix(gpu.wv, wv);
    matrix(gpu.vp, vp);
    matrix(gpu.p, projection);
    if (gpu.sunDirection != -1) glUniform3f(gpu.sunDirection, 1.0f, 0.0f, 1.0f);
    if (gpu.sunLuminance != -1) glUniform3f(gpu.sunLuminance, 0.5f, 0.5f, 0.5f);
    if (gpu.skyLuminance != -1) glUniform3f(gpu.skyLuminance, 0.8f, 0.8f, 0.8f);
    if (gpu.eyePosition != -1) glUniform4fv(gpu.eyePosition, 1, glm::value_ptr(eye));
    if (gpu.smoothing != -1) glUniform1i(gpu.smoothing, 8);
    // Each pointer captures the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the
    // vertex buffer must still be bound here.
    const auto attribute = [](GLint location, GLint size, GLenum type, size_t offset) {
        if (location == -1) return;
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), size, type, GL_FALSE, sizeof(StrokeVertex),
                              reinterpret_cast<const void*>(offset));
    };
    attribute(gpu.pos, 3, GL_FLOAT, offsetof(StrokeVertex, position));
    attribute(gpu.weight, 1, GL_FLOAT, offsetof(StrokeVertex, weight));
    attribute(gpu.normal, 3, GL_FLOAT, offsetof(StrokeVertex, normal));
    // Four bytes without normalisation: the shader receives each channel as a float from 0 to 255,
    // not from 0 to 1.
    attribute(gpu.color, 4, GL_UNSIGNED_BYTE, offsetof(StrokeVertex, color));

    KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    // A uniform is set only when it changes: on a software rasteriser every call counts.
    int setMode = -1, setLastPoint = -1;
    // Makes the first drawn stroke set both uniforms even when its value equals the -1 start
    // value: a count of 3 gives a last point of -1, which would otherwise look already set.
    bool first = true;
    for (int j = 0; j < m_renderCount; ++j) {
        const GLsizei count = GLsizei(m_renderIndices[size_t(j)].size());
        if (count < 2) continue;
        // A stroke without an entry in the mode list is drawn with mode 0.
        const int mode = size_t(j) < m_renderBrushModes.size() ? m_renderBrushModes[size_t(j)] : 0;
        if (gpu.brushMode != -1 && (first || mode != setMode)) glUniform1i(gpu.brushMode, setMode = mode);
        // A strip with adjacency of n vertices has n - 3 segments, so count - 4 is the zero-based
        // number of the last one: 6 indices give segments 0, 1 and 2.
        if (gpu.lastPoint != -1 && (first || count - 4 != setLastPoint)) glUniform1i(gpu.lastPoint, setLastPoint = count - 4);
        first = false;
        // The null pointer is an offset of 0 into the bound index buffer, and the base vertex is
        // added to each index read from there.
        glDrawElementsBaseVertex(GL_LINE_STRIP_ADJACENCY, count, GL_UNSIGNED_INT, nullptr, gpu.firstVertex[size_t(j)]);
        ++m_drawnStrokes;
        statistics.AddDrawCall();
        statistics.AddTriangles(count / 2);
    }
    // Runs while the brush's own vertex array is still bound, so the enables are cleared there and
    // not in the array restored below.
    for (const GLint location : {gpu.pos, gpu.weight, gpu.normal, gpu.color})
        if (location != -1) glDisableVertexAttribArray(GLuint(location));
    // Other drawing code gets its own vertex array back, its element buffer untouched.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(GLuint(previousVertexArray));
    glEnable(GL_CULL_FACE);
}
