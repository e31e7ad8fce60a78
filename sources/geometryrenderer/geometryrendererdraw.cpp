/*
 * Turns the renderer's vertex, index and record lists into OpenGL draw calls. InitShaders must
 * have run first: it fetches the programs and caches their locations, and without that cache a
 * draw sets its fixed states and stops. Draw passes the camera's matrices to DrawLists, which
 * creates the GPU buffers when first needed, calls Upload if the lists changed, and then draws
 * kind after kind in a fixed order. Upload leaves out indices that name no uploaded vertex, and
 * the draw reads the ranges it recorded. The plane drawing repeats the same validity test, so the
 * two must stay in step.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <functional>
#include <string>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kztexture/kztexture.h"

// The locations a draw sets, looked up once per program: a name lookup at every draw would
// build a string per uniform per frame.
struct GeometryRenderer::ProgramSlots {
    // A location of -1 is OpenGL's value for a name the program does not have. Since all start
    // there, a program that was never read simply has nothing set on it.
    GLint pos = -1, weight = -1, color = -1;
    GLint wvp = -1, wv = -1, p = -1, iwv = -1, vp = -1, w = -1, eyePosition = -1;
    GLint sunDirection = -1, sunLuminance = -1, skyLuminance = -1, sunDirectionWV = -1, skyDirectionWV = -1;
    // planeListSize is the number of elements in the program's array, not a location. It limits
    // how many clip planes are sent.
    GLint swcAlpha = -1, planeCount = -1, planeList = -1, planeListSize = 0;
    GLint texture = -1, isLit = -1, textureTransform = -1, hasTexture = -1, hasColor = -1, ignoreDepth = -1;
    GLint orientation = -1;

    // Runs once per program, in InitShaders. The locations belong to the program as it was linked
    // then, so a relinked program needs InitShaders again before the next draw.
    void Read(const KZ::Shader& shader) {
        pos = shader.GetSlot(KZ::Shader::A_POS).location;
        weight = shader.GetSlot(KZ::Shader::A_WEIGHT).location;
        color = shader.GetSlot(KZ::Shader::A_COLOR).location;
        const auto at = [&shader](const char* name) { return shader.GetUniform(name).location; };
        wvp = at("u_WVP");
        wv = at("u_WV");
        p = at("u_P");
        iwv = at("u_IWV");
        vp = at("u_VP");
        w = at("u_W");
        eyePosition = at("u_eyePosition");
        sunDirection = at("u_sunDirection");
        sunLuminance = at("u_sunLuminance");
        skyLuminance = at("u_skyLuminance");
        sunDirectionWV = at("u_sunDirectionWV");
        skyDirectionWV = at("u_skyDirectionWV");
        swcAlpha = at("u_swcAlpha");
        planeCount = at("u_planeCount");
        // Arrays are reported under their first element's name.
        KZ::Shader::Uniform list = shader.GetUniform("u_planeList[0]");
        // If the indexed name finds nothing, the plain one is tried. Location and size are taken
        // from the same lookup, so they describe the same uniform.
        if (list.location == -1) list = shader.GetUniform("u_planeList");
        planeList = list.location;
        planeListSize = list.size;
        texture = at("u_texture");
        isLit = at("u_isLit");
        textureTransform = at("u_textureTransform");
        hasTexture = at("u_hasTexture");
        hasColor = at("u_hasColor");
        ignoreDepth = at("u_ignoreDepth");
        orientation = at("u_orientation");
    }
};

// Vertices and indices are streamed into two buffers that only grow; the lists stay the
// renderer's own copy.
struct GeometryRenderer::Gpu {
    // A slice of the shared index buffer. The offset is in bytes, as glDrawElements wants it,
    // while count is in indices: 6 indices occupy 24 bytes.
    struct Range {
        GLintptr offset = 0;  // bytes into the index buffer
        GLsizei count = 0;
    };
    // The handles are created together with this struct, so a Gpu may only be made while the
    // context is current. DrawLists does that, not the renderer's constructor.
    KZ::GLVertexArray vao = KZ::CreateGLVertexArray();
    KZ::GLBuffer vertexBuffer = KZ::CreateGLBuffer();
    KZ::GLBuffer indexBuffer = KZ::CreateGLBuffer();
    // Reserved sizes in bytes, not the amount in use. GrowBuffer compares against them to decide
    // whether a buffer must be allocated anew.
    size_t vertexBytes = 0;
    size_t indexBytes = 0;
    // The vertex count of the last upload. Draws check record indices against this and not against
    // m_vertices, because it describes what the buffer really holds.
    GLint uploadedVertices = 0;
    Range lists[k_indexListCount];
    Range planes;
    Range overlayPlanes;
    // Reused between uploads: the filtered copy of a list and the plane triangles.
    std::vector<uint32_t> scratch;
    // The triangles of the planes that passed the check, three indices each. They are built afresh
    // at every upload; as members they keep their memory from one upload to the next.
    std::vector<uint32_t> planeIndices;
    std::vector<uint32_t> overlayIndices;
};

// The size given to m_clipPlanes here is the capacity for clip planes, separate from the active
// count, which starts at 0. Asking for 20 gives a warning and 16 zero planes; asking for -3 gives
// a warning and none.
GeometryRenderer::GeometryRenderer(int maxClipPlanes) {
    if (maxClipPlanes < 0 || maxClipPlanes > k_maxClipPlanes)
        QVWARN("Geometry renderer: %d clip planes is out of range, using %d", maxClipPlanes,
               std::clamp(maxClipPlanes, 0, k_maxClipPlanes));
    m_clipPlanes.assign(static_cast<size_t>(std::clamp(maxClipPlanes, 0, k_maxClipPlanes)), glm::vec4(0.0f));
}

// Defined here and not in the header because the unique_ptr members can only destroy Gpu and
// ProgramSlots where those types are complete.
GeometryRenderer::~GeometryRenderer() = default;

// Counts reserved bytes, so it is 0 until a first draw with content has created the buffers.
size_t GeometryRenderer::GetGpuCapacity() const { return m_gpu ? m_gpu->vertexBytes + m_gpu->indexBytes : 0; }

void GeometryRenderer::InitShaders() {
    KZ::ShaderManager& manager = KZ::ShaderManager::GetInstance();
    m_pointProgram = manager.GetShader("GlowGeometryPoint.fs", "GlowGeometry.vs", "GlowGeometryPoint.gs");
    m_lineProgram = manager.GetShader("GlowGeometryLine.fs", "GlowGeometry.vs", "GlowGeometryLine.gs");
    m_cylinderProgram = manager.GetShader("GlowGeometryCylinder.fs", "GlowGeometry.vs", "GlowGeometryCylinder.gs");
    m_billboardProgram = manager.GetShader("GlowGeometryBillboard.fs", "GlowGeometry.vs", "GlowGeometryBillboard.gs");
    m_sphereProgram = manager.GetShader("SWCSphere.fs", "SWCVertexCommon.vs", "SWCSphere.gs");
    m_skeletonCylinderProgram = manager.GetShader("SWCCylinder.fs", "SWCVertexCommon.vs", "SWCCylinder.gs");
    m_planeProgram = manager.GetShader("GlowGeometryBillboard.fs", "GlowGeometry.vs", "GeometryPlane.gs");
    m_overlayPlaneProgram = manager.GetShader("GlowGeometryBillboardAlpha.fs", "GlowGeometry.vs", "GeometryPlane.gs");
    m_cubeProgram = manager.GetShader("GlowGeometryCube.fs", "GlowGeometryCube.vs", "GlowGeometryCube.gs");
    // The order must be that of ProgramIndex below: begin() in DrawLists picks the slots by that
    // enum, and a swap would set one program's uniforms at another's locations.
    KZ::Shader* const programs[] = {m_pointProgram, m_lineProgram, m_cylinderProgram,
                                    m_billboardProgram, m_sphereProgram, m_skeletonCylinderProgram,
                                    m_planeProgram, m_overlayPlaneProgram, m_cubeProgram};
    // Allocating the slots also tells DrawLists that the programs were fetched. A new program
    // needs an entry in the array above, one in ProgramIndex, and a higher count both here and in
    // the loop.
    m_slots.reset(new ProgramSlots[9]);
    for (int i = 0; i < 9; ++i)
        if (programs[i]) m_slots[i].Read(*programs[i]);
}

namespace {

enum ProgramIndex { k_point, k_line, k_cylinder, k_billboard, k_sphere, k_skeletonCylinder, k_plane, k_overlay, k_cube };

// Leaves the buffer bound whether it grows or not, since the caller writes to it straight
// afterwards. Growing discards the old contents, so the caller must write everything again, as
// Upload does. The new size is the largest of the need, one and a half times the old capacity and
// 64 KiB: with 65536 bytes reserved and 70000 needed it becomes 98304, which spares a reallocation
// for each small increase.
void GrowBuffer(GLenum target, GLuint buffer, size_t needed, size_t& capacity) {
    glBindBuffer(target, buffer);
    if (needed <= capacity) return;
    const size_t grown = std::max({needed, capacity + capacity / 2, size_t{64 * 1024}});
    glBufferData(target, static_cast<GLsizeiptr>(grown), nullptr, GL_DYNAMIC_DRAW);
    capacity = grown;
}

// Called once for each GL draw call. The number is the caller's own count: points or segments for
// the indexed lists, a fixed figure for billboards, planes and cubes.
void CountDraw(int primitives) {
    KZ::Statistics::GetInstance().AddDrawCall();
    KZ::Statistics::GetInstance().AddTriangles(primitives);
}

}  // namespace

// The renderer's own vertex array must be bound when this runs, because the element buffer binding
// is stored in whichever vertex array is current. Both buffers are filled from the start, and the
// index ranges are laid end to end in the order they are put.
void GeometryRenderer::Upload() {
    Gpu& gpu = *m_gpu;
    const size_t vertexCount = m_vertices.size();
    GrowBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer.Get(), vertexCount * sizeof(GeometryVertex), gpu.vertexBytes);
    if (vertexCount) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexCount * sizeof(GeometryVertex)), m_vertices.data());
    gpu.uploadedVertices = static_cast<GLint>(vertexCount);
    const uint32_t limit = static_cast<uint32_t>(vertexCount);

    // Plane triangles: three records each, every corner must name an uploaded vertex.
    const auto triangles = [limit](const std::vector<BillboardRecord>& records, std::vector<uint32_t>& out) {
        out.clear();
        // Records left over after the last full group of three make no triangle: 7 records give
        // two triangles, and the seventh is ignored.
        for (size_t i = 0; i + 2 < records.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) out.push_back(static_cast<uint32_t>(records[i + k].vertexIndex));
            // The cast above turns a negative vertex index into a huge unsigned one, so this
            // single comparison rejects both ends: -1 becomes 4294967295. One bad corner takes its
            // whole triangle back out.
            if (out[out.size() - 3] >= limit || out[out.size() - 2] >= limit || out.back() >= limit)
                out.resize(out.size() - 3);
        }
    };
    triangles(m_planes, gpu.planeIndices);
    triangles(m_overlayPlanes, gpu.overlayIndices);

    const std::vector<uint32_t>* lists[k_indexListCount] = {&m_points, &m_lines, &m_cylinders, &m_spheres,
                                                             &m_skeletonCylinders};
    // The total uses the unfiltered list sizes. Filtering can only shorten a list, so the space is
    // always enough, and the buffer is grown once, before the first range is written; growing
    // later would lose the ranges already there.
    size_t total = gpu.planeIndices.size() + gpu.overlayIndices.size();
    for (const auto* list : lists) total += list->size();
    GrowBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer.Get(), total * sizeof(uint32_t), gpu.indexBytes);

    GLintptr offset = 0;
    // Appends one list at the running offset and records where it went. With 3 points and 4 line
    // indices, the points start at byte 0, the lines at 12 and the next list at 28. An empty list
    // gets a count of 0 and moves nothing.
    const auto put = [&offset](const uint32_t* data, size_t count, Gpu::Range& range) {
        range.offset = offset;
        range.count = static_cast<GLsizei>(count);
        if (count) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offset, static_cast<GLsizeiptr>(count * 4), data);
        offset += static_cast<GLintptr>(count * 4);
    };
    for (int which = 0; which < k_indexListCount; ++which) {
        const std::vector<uint32_t>& list = *lists[which];
        // The usual case: the largest index is below the vertex count, so the list is copied whole
        // without looking at its entries. The comparison is made in signed 64 bits because an
        // empty list has -1 here, which as an unsigned number would look enormous.
        if (m_maxIndex[which] < static_cast<int64_t>(limit)) {
            put(list.data(), list.size(), gpu.lists[which]);
            continue;
        }
        // Some index reaches past the vertices (a kept skeleton whose vertices were cut):
        // those points, or whole pairs, are left out rather than read out of bounds.
        gpu.scratch.clear();
        const bool pairs = which == k_lineList || which == k_cylinderList || which == k_skeletonCylinderList;
        if (pairs) {
            // A pair goes in or out as a whole. Dropping a single index would shift all later ones
            // and join the wrong ends. With 10 vertices, the list 3, 4, 9, 10 keeps 3, 4 and loses
            // 9, 10.
            for (size_t i = 0; i + 1 < list.size(); i += 2)
                if (list[i] < limit && list[i + 1] < limit) gpu.scratch.insert(gpu.scratch.end(), {list[i], list[i + 1]});
        } else {
            for (const uint32_t index : list)
                if (index < limit) gpu.scratch.push_back(index);
        }
        put(gpu.scratch.data(), gpu.scratch.size(), gpu.lists[which]);
    }
    put(gpu.planeIndices.data(), gpu.planeIndices.size(), gpu.planes);
    put(gpu.overlayIndices.data(), gpu.overlayIndices.size(), gpu.overlayPlanes);
    // Later draws rebind these buffers until a list changes again. A change that does not set the
    // flag would go on showing the old geometry.
    m_dirty = false;
}

void GeometryRenderer::Draw(const KZ::Camera& camera, const glm::mat4& model) {
    DrawLists(camera.GetViewMatrix(), camera.GetProjectionMatrix(), model);
}

// Sets the states it relies on itself instead of trusting what earlier drawing left. Blending
// makes the order of the kinds visible in the picture, so moving one changes the result.
void GeometryRenderer::DrawLists(const glm::mat4& view, const glm::mat4& projection, const glm::mat4& model) {
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);

    if (!DrawsAnything() || !m_slots) {
        // Leaves culling on and the depth test at GL_LEQUAL, just as the full path does at its
        // end, so the states afterwards do not depend on whether there was anything to draw.
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        return;
    }
    if (!m_gpu) {
        m_gpu = std::make_unique<Gpu>();
        // New buffers hold nothing, so an upload is forced whatever the flag said.
        m_dirty = true;
    }
    Gpu& gpu = *m_gpu;
    // Other drawing code may keep its own vertex array bound; it gets it back.
    GLint previousVertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    glBindVertexArray(gpu.vao.Get());
    if (m_dirty) {
        Upload();
    } else {
        // The attribute pointers set in begin() refer to the buffer bound to GL_ARRAY_BUFFER at
        // that moment. That binding is not part of the vertex array and was cleared at the end of
        // the last draw, so it has to be restored.
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer.Get());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer.Get());
    }
    const GLint vertexCount = gpu.uploadedVertices;

    const glm::mat4 vm = view * model;
    const glm::mat4 pvm = projection * vm;

    // Makes the program current and sets the common matrices and attributes; false when
    // the program is missing.
    const auto begin = [&](KZ::Shader* program, ProgramIndex index) -> const ProgramSlots* {
        // A missing program leaves out its own kind of geometry; the callers test for null and the
        // other kinds are still drawn.
        if (!program || program->GetProgramID() == KZ::Shader::k_noProgram) return nullptr;
        program->Use();
        const ProgramSlots& s = m_slots[index];
        if (s.wvp != -1) glUniformMatrix4fv(s.wvp, 1, GL_FALSE, glm::value_ptr(pvm));
        if (s.wv != -1) glUniformMatrix4fv(s.wv, 1, GL_FALSE, glm::value_ptr(vm));
        if (s.p != -1) glUniformMatrix4fv(s.p, 1, GL_FALSE, glm::value_ptr(projection));
        const auto attribute = [](GLint location, GLint size, GLenum type, size_t offset) {
            if (location == -1) return;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), size, type, GL_FALSE, sizeof(GeometryVertex),
                                  reinterpret_cast<const void*>(offset));
        };
        // The offsets follow GeometryVertex: three floats of position, the size at byte 12, four
        // colour bytes at 16. Colours are not normalised, so the shader receives 0 to 255 and not
        // 0 to 1. A change to the struct must be repeated here.
        attribute(s.pos, 3, GL_FLOAT, 0);
        attribute(s.weight, 1, GL_FLOAT, 12);
        attribute(s.color, 4, GL_UNSIGNED_BYTE, 16);
        return &s;
    };
    // Enabled attributes are stored in the vertex array, which all programs here share. Switching
    // them off keeps one program's locations from staying enabled for the next.
    const auto end = [](const ProgramSlots& s) {
        for (const GLint location : {s.pos, s.weight, s.color})
            if (location != -1) glDisableVertexAttribArray(static_cast<GLuint>(location));
    };
    const auto drawIndexed = [](GLenum mode, const Gpu::Range& range, GLsizei count) {
        glDrawElements(mode, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(range.offset));
    };
    const auto skeletonUniforms = [&](const ProgramSlots& s) {
        const glm::mat4 iwv = glm::inverse(vm);
        if (s.iwv != -1) glUniformMatrix4fv(s.iwv, 1, GL_FALSE, glm::value_ptr(iwv));
        if (s.sunDirection != -1) glUniform3f(s.sunDirection, 1.0f, 0.0f, 1.0f);
        if (s.sunLuminance != -1) glUniform3f(s.sunLuminance, 0.7f, 0.7f, 0.7f);
        if (s.skyLuminance != -1) glUniform3f(s.skyLuminance, 0.3f, 0.3f, 0.3f);
        // Both directions have w = 0, so the view's translation does not affect them. They are
        // turned by the view alone and not by the model, which keeps the light fixed in the world
        // when the model rotates.
        const glm::vec4 sunWV = view * glm::vec4(1.0f, 0.0f, 1.0f, 0.0f);
        const glm::vec4 skyWV = view * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
        if (s.sunDirectionWV != -1) glUniform4fv(s.sunDirectionWV, 1, glm::value_ptr(sunWV));
        if (s.skyDirectionWV != -1) glUniform4fv(s.skyDirectionWV, 1, glm::value_ptr(skyWV));
        if (s.swcAlpha != -1) glUniform1f(s.swcAlpha, m_swcAlpha);
        if (s.planeCount != -1) glUniform1i(s.planeCount, m_activeClipPlanes);
        // The whole stored array, as far as the program's array reaches.
        const GLsizei planes = std::min<GLsizei>(static_cast<GLsizei>(m_clipPlanes.size()), s.planeListSize);
        // Sends the stored planes including inactive ones; the active count travels separately.
        // The test for planes > 0 also protects the access to element 0 when the renderer was
        // built with no clip planes.
        if (s.planeList != -1 && planes > 0) glUniform4fv(s.planeList, planes, glm::value_ptr(m_clipPlanes[0]));
    };
    const auto bindTexture = [](const std::shared_ptr<KZ::Texture>& texture) {
        if (texture) {
            texture->Bind(0);
        } else {
            // Without a texture, unit 0 is emptied on purpose; otherwise the record would be drawn
            // with the image of the one before it.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    };
    const auto textureTransform = [](const ProgramSlots& s, const BillboardRecord& record) {
        if (s.textureTransform != -1)
            glUniform4f(s.textureTransform, static_cast<float>(record.imageSize.x), static_cast<float>(record.imageSize.y),
                        static_cast<float>(record.anchor.x), static_cast<float>(record.anchor.y));
    };

    // Skeleton spheres.
    if (gpu.lists[k_sphereList].count >= 1)
        if (const ProgramSlots* s = begin(m_sphereProgram, k_sphere)) {
            skeletonUniforms(*s);
            drawIndexed(GL_POINTS, gpu.lists[k_sphereList], gpu.lists[k_sphereList].count);
            CountDraw(gpu.lists[k_sphereList].count);
            end(*s);
        }
    // Only the skeleton spheres are drawn with culling. It stays off for the rest of the lists, so
    // planes can be seen from both sides whatever the order of their corners.
    glDisable(GL_CULL_FACE);
    // Skeleton cylinders.
    if (gpu.lists[k_skeletonCylinderList].count >= 2)
        if (const ProgramSlots* s = begin(m_skeletonCylinderProgram, k_skeletonCylinder)) {
            skeletonUniforms(*s);
            // Clears the lowest bit so that the count is even: 7 becomes 6. An index without a
            // partner makes no segment.
            const GLsizei count = gpu.lists[k_skeletonCylinderList].count & ~1;
            drawIndexed(GL_LINES, gpu.lists[k_skeletonCylinderList], count);
            CountDraw(count / 2);
            end(*s);
        }
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // From here on a fragment at the same depth as one already drawn passes, so later geometry can
    // cover a surface it lies exactly on. The skeleton above was drawn with the strict GL_LESS.
    glDepthFunc(GL_LEQUAL);
    // Glow lines, points and cylinders.
    const struct {
        KZ::Shader* program;
        ProgramIndex index;
        IndexList list;
        GLenum mode;
    } glow[] = {{m_lineProgram, k_line, k_lineList, GL_LINES},
                {m_pointProgram, k_point, k_pointList, GL_POINTS},
                {m_cylinderProgram, k_cylinder, k_cylinderList, GL_LINES}};
    for (const auto& kind : glow) {
        const GLsizei count = kind.mode == GL_LINES ? gpu.lists[kind.list].count & ~1 : gpu.lists[kind.list].count;
        if (count < (kind.mode == GL_LINES ? 2 : 1)) continue;
        const ProgramSlots* s = begin(kind.program, kind.index);
        if (!s) continue;
        drawIndexed(kind.mode, gpu.lists[kind.list], count);
        CountDraw(kind.mode == GL_LINES ? count / 2 : count);
        end(*s);
    }
    // Billboards: one draw each, their texture and placement are uniforms.
    if (!m_billboards.empty())
        if (const ProgramSlots* s = begin(m_billboardProgram, k_billboard)) {
            if (s->texture != -1) glUniform1i(s->texture, 0);
            for (const BillboardRecord& record : m_billboards) {
                // Billboards are drawn from the vertex buffer without indices, so the filter in
                // Upload never sees them and the range has to be checked here.
                if (record.vertexIndex < 0 || record.vertexIndex >= vertexCount) continue;
                if (s->isLit != -1) glUniform1i(s->isLit, 0);
                textureTransform(*s, record);
                bindTexture(record.texture);
                glDrawArrays(GL_POINTS, record.vertexIndex, 1);
                CountDraw(2);
            }
            end(*s);
        }
    // Planes and overlay planes: one triangle per group of three records, each group with
    // the texture and settings of its first record. Groups the upload left out (a corner past
    // the vertices) are skipped here in the same way.
    const auto drawGroups = [&](const std::vector<BillboardRecord>& records, const Gpu::Range& triangles,
                                KZ::Shader* program, ProgramIndex index,
                                const std::function<void(const ProgramSlots&, const BillboardRecord&)>& perGroup) {
        if (triangles.count < 3) return;
        const ProgramSlots* s = begin(program, index);
        if (!s) return;
        if (s->texture != -1) glUniform1i(s->texture, 0);
        const auto valid = [vertexCount](const BillboardRecord& r) { return r.vertexIndex >= 0 && r.vertexIndex < vertexCount; };
        // A copy, because its offset moves along with the triangles while the recorded range must
        // stay as it is for the next draw.
        Gpu::Range range = triangles;
        for (size_t i = 0; i + 2 < records.size(); i += 3) {
            const BillboardRecord& first = records[i];
            if (!valid(first) || !valid(records[i + 1]) || !valid(records[i + 2])) continue;
            perGroup(*s, first);
            textureTransform(*s, first);
            bindTexture(first.texture);
            drawIndexed(GL_TRIANGLES, range, 3);
            CountDraw(2);
            // Moves on by 12 bytes, and only after a group that was drawn. If the second of three
            // groups is invalid, the third group's indices lie directly after the first's, and the
            // skipped group must not advance the offset.
            range.offset += 3 * sizeof(uint32_t);
        }
        end(*s);
    };
    drawGroups(m_planes, gpu.planes, m_planeProgram, k_plane, [](const ProgramSlots& s, const BillboardRecord& first) {
        if (first.flag) {
            // The direction is (1, 0, 1) brought to unit length, 1 / sqrt(2) being about
            // 0.7071068.
            if (s.isLit != -1) glUniform1i(s.isLit, 1);
            if (s.sunDirection != -1) glUniform3f(s.sunDirection, 0.7071068f, 0.0f, 0.7071068f);
            if (s.sunLuminance != -1) glUniform3f(s.sunLuminance, 0.7f, 0.7f, 0.7f);
            if (s.skyLuminance != -1) glUniform3f(s.skyLuminance, 0.3f, 0.3f, 0.3f);
            if (s.hasTexture != -1) glUniform1i(s.hasTexture, 0);
            if (s.hasColor != -1) glUniform1i(s.hasColor, 1);
        } else if (s.isLit != -1) {
            // Uniforms keep their value in the program, so an unlit group after a lit one has to
            // switch the lighting off itself.
            glUniform1i(s.isLit, 0);
        }
    });
    drawGroups(m_overlayPlanes, gpu.overlayPlanes, m_overlayPlaneProgram, k_overlay,
               [](const ProgramSlots& s, const BillboardRecord& first) {
                   // Set for both values of the flag, since groups that ignore the depth and
                   // groups that respect it may follow one another in the same list.
                   if (s.ignoreDepth != -1) glUniform1i(s.ignoreDepth, first.flag ? 1 : 0);
               });
    // Cubes: one draw each, the orientation is a uniform.
    if (!m_cubes.empty())
        if (const ProgramSlots* s = begin(m_cubeProgram, k_cube)) {
            const glm::mat4 vp = projection * view;
            // The camera sits at the origin of view space, so the inverse view takes that point to
            // its world position. A view that only shifts by (0, 0, -5) gives the eye at (0, 0,
            // 5).
            const glm::vec4 eye = glm::inverse(view) * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            if (s->vp != -1) glUniformMatrix4fv(s->vp, 1, GL_FALSE, glm::value_ptr(vp));
            // The model matrix goes in separately from view and projection, unlike the combined
            // matrix begin() offers, while the eye position is given in world space.
            if (s->w != -1) glUniformMatrix4fv(s->w, 1, GL_FALSE, glm::value_ptr(model));
            if (s->sunDirection != -1) glUniform3f(s->sunDirection, 1.0f, 0.0f, 1.0f);
            if (s->sunLuminance != -1) glUniform3f(s->sunLuminance, 0.5f, 0.5f, 0.5f);
            if (s->skyLuminance != -1) glUniform3f(s->skyLuminance, 0.8f, 0.8f, 0.8f);
            if (s->eyePosition != -1) glUniform3f(s->eyePosition, eye.x, eye.y, eye.z);
            for (const CubeRecord& cube : m_cubes) {
                if (cube.vertexIndex < 0 || cube.vertexIndex >= vertexCount) continue;
                if (s->orientation != -1) glUniformMatrix4fv(s->orientation, 1, GL_FALSE, glm::value_ptr(cube.orientation));
                glDrawArrays(GL_POINTS, cube.vertexIndex, 1);
                CountDraw(12);
            }
            end(*s);
        }
    glEnable(GL_CULL_FACE);
    // The lists are read from the renderer's own buffers; leave none bound behind.
    glBindVertexArray(0);
    // Unbinding comes after vertex array 0 is bound, so the renderer's own vertex array keeps its
    // index buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Must stay last: the element buffer binding belongs to the bound vertex array, and clearing
    // it after this call would take the index buffer away from the other code's vertex array.
    glBindVertexArray(static_cast<GLuint>(previousVertexArray));
}
