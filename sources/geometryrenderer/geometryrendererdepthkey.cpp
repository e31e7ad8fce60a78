// What the renderer's draw leaves in the scene's depth, for the volume's reuse of its last
// picture.
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzdepthkey.h"

bool GeometryRenderer::DrawsAnything() const {
    return !m_points.empty() || m_lines.size() >= 2 || m_cylinders.size() >= 2 || !m_spheres.empty() ||
           m_skeletonCylinders.size() >= 2 || !m_billboards.empty() || !m_planes.empty() || !m_overlayPlanes.empty() ||
           !m_cubes.empty();
}

void GeometryRenderer::AddToDepthKey(KZ::DepthKey& key, const glm::mat4& model) const {
    if (!DrawsAnything()) return;
    // Planes may show textures drawn into in place (the head-up display's page).
    if (!m_planes.empty() || !m_overlayPlanes.empty()) {
        key.MarkUnknown();
        return;
    }
    key.Add(model);
    // Billboards discard where their texture is clear. Their textures are label pictures,
    // each made once for its text and never drawn into again, so the texture object stands
    // for its content.
    key.Add(uint64_t(m_billboards.size()));
    for (const BillboardRecord& record : m_billboards) {
        key.Add(record.flag);
        key.Add(record.imageSize);
        key.Add(record.anchor);
        key.Add(record.texture.get());
        key.Add(record.vertexIndex);
    }
    key.AddAll(m_vertices);
    key.AddAll(m_points);
    key.AddAll(m_lines);
    key.AddAll(m_cylinders);
    key.AddAll(m_spheres);
    key.AddAll(m_skeletonCylinders);
    key.AddAll(m_cubes);
    key.AddAll(m_clipPlanes);
    key.Add(m_activeClipPlanes);
    key.Add(m_cubeOrientation);
    key.Add(m_swcAlpha);
}
