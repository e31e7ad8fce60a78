/*
 * While VR is active, a visible panel on an active layer with a usable size gets its grab handle
 * moved to the drawn corner, then its textured plane and, when highlighted, four outline edges are
 * added to the geometry renderer. A panel skipped by these tests leaves its handle where it last
 * was.
 */
#include "imagerender/imagerender.h"

#include "geometryrenderer/geometryrenderer.h"
#include "imagerender/imagepanel.h"
#include "interactiveobject/interactiveobject.h"

namespace {
constexpr float k_planeVertexSize = 0.01f;
constexpr float k_outlineSize = 0.005f;
const glm::ivec4 k_white(255, 255, 255, 255);
const glm::ivec4 k_outlineOrange(255, 153, 5, 255);

void Outline(GeometryRenderer& geometry, const glm::vec3& from, const glm::vec3& to) {
    geometry.AddVertex(from, k_outlineSize, k_outlineOrange);
    geometry.AddVertex(to, k_outlineSize, k_outlineOrange);
    geometry.EndLineStrip();
}
}  // namespace

void ImageRender::Update() {
    const bool vr = m_vrActive && m_vrActive();
    for (const Entry& entry : m_entries) {
        ImagePanel& panel = *entry.second;
        if (!panel.IsVisible() || !IsActive(entry.first) || !vr) continue;
        ImagePanelQuad quad;
        if (!panel.GetQuad(quad)) continue;
        if (const auto& handle = panel.GetInteractiveObject()) {
            glm::mat4 rotation = panel.GetTransform();
            // The handle gets its place from quad.c0, so the panel's own translation is cleared;
            // SetTransform also asserts that this column's w is 1.
            rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            handle->SetTransform(quad.c0, rotation);
        }
        // Checked only after the handle has moved, so handles follow their panels even without a
        // renderer.
        if (!m_geometry) continue;
        // One unlit textured plane: its corner c0 and the two neighbouring corners.
        m_geometry->AddVertex(quad.c0, k_planeVertexSize, k_white);
        m_geometry->AddVertex(quad.c1, k_planeVertexSize, k_white);
        m_geometry->AddVertex(quad.c2, k_planeVertexSize, k_white);
        m_geometry->SetBillboardTexture(panel.GetTexture(), glm::ivec2(0), glm::ivec2(0));
        m_geometry->EndTexturedPlanes();
        if (panel.IsHighlighted()) {
            Outline(*m_geometry, quad.c0, quad.c1);
            Outline(*m_geometry, quad.c0, quad.c2);
            Outline(*m_geometry, quad.c2, quad.c3);
            Outline(*m_geometry, quad.c1, quad.c3);
        }
    }
}
