// The per-frame render lists: one vertex list, one index list and one brush mode per render
// stroke, rebuilt from the nodes every frame so the strokes follow the project.
#include <algorithm>

#include <glm/common.hpp>

#include "pointannotations/drawingmanager/drawingmanager.h"

void DrawingManager::AddRenderVertex(const glm::vec3& position, float weight, const glm::ivec3& color,
                                     const glm::vec3& normal) {
    const size_t list = size_t(m_renderCount);
    if (m_renderVertices.size() <= list) m_renderVertices.resize(list + 1);
    std::vector<StrokeVertex>& vertices = m_renderVertices[list];
    if (!m_openStroke) vertices.clear();
    m_openStroke = true;
    StrokeVertex& vertex = vertices.emplace_back();
    vertex.position = position;
    vertex.weight = weight;
    vertex.normal = normal;
    // The low 8 bits of each component, as the byte the program reads.
    vertex.color[0] = uint8_t(color.r & 0xFF);
    vertex.color[1] = uint8_t(color.g & 0xFF);
    vertex.color[2] = uint8_t(color.b & 0xFF);
    vertex.color[3] = 255;
    m_gpuDirty = true;
}

void DrawingManager::EndRenderStroke() {
    if (!m_openStroke) return;
    const size_t list = size_t(m_renderCount);
    if (m_renderIndices.size() <= list) m_renderIndices.resize(list + 1);
    std::vector<uint32_t>& indices = m_renderIndices[list];
    indices.resize(m_renderVertices[list].size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint32_t(i);
    m_openStroke = false;
    ++m_renderCount;
}

void DrawingManager::AddRenderBrushMode(int brushType) { m_renderBrushModes.push_back(brushType); }

void DrawingManager::ClearRenderLists() {
    // The inner lists keep their memory for the next frame; only the counts go.
    m_renderCount = 0;
    m_openStroke = false;
    m_renderBrushModes.clear();
    m_updatedStrokes = 0;
    m_gpuDirty = true;
}

void DrawingManager::FillRenderLists(const glm::mat4& model, float scale) {
    // A frame that was updated but never drawn (nothing cleared its lists) leaves its
    // strokes in front; they go now, or the lists would grow for as long as nothing draws.
    if (m_updatedStrokes > 0) {
        const int stale = std::min(m_updatedStrokes, m_renderCount);
        const auto rotateOut = [stale](auto& lists) {
            std::rotate(lists.begin(), lists.begin() + stale, lists.end());
        };
        rotateOut(m_renderVertices);
        rotateOut(m_renderIndices);
        const size_t modes = std::min(size_t(stale), m_renderBrushModes.size());
        m_renderBrushModes.erase(m_renderBrushModes.begin(), m_renderBrushModes.begin() + long(modes));
        m_renderCount -= stale;
        m_gpuDirty = true;
    }
    const glm::mat3 axes(model);
    const int before = m_renderCount;
    for (const Drawing& drawing : m_strokes)
        for (const Stroke& stroke : drawing) {
            for (const DrawingNode& node : stroke) {
                const glm::vec3 position(model * glm::vec4(node.position, 1.0f));
                // Truncated toward zero; a peer's huge value is held inside int first.
                const glm::vec3 c = glm::clamp(node.color, glm::vec3(-1e9f), glm::vec3(1e9f));
                const glm::ivec3 color(int(c.r), int(c.g), int(c.b));
                AddRenderVertex(position, scale * node.size, color, axes * node.normal);
            }
            EndRenderStroke();
            AddRenderBrushMode(stroke.front().brushType);
        }
    m_updatedStrokes = m_renderCount - before;
}
