/*
 * Thin forwarding layer that puts the null check for the renderer in one place, so callers can
 * pass whatever CreateRenderer returned.
 */
#include "projects/projectgeometry.h"

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztexture/kzglcontext.h"
#include "multiplayer/usergeometrysync.h"

namespace ProjectGeometry {

std::shared_ptr<GeometryRenderer> CreateRenderer() {
    // Shader setup needs a current GL context, so this test must come before the renderer is made
    // and initialised.
    if (!KZ::HasCurrentGLContext()) return nullptr;
    auto renderer = std::make_shared<GeometryRenderer>(10);
    renderer->InitShaders();
    return renderer;
}

void Clear(GeometryRenderer* renderer, bool keepPersistent) {
    if (renderer) renderer->Clear(keepPersistent);
}

void SetSWCAlpha(GeometryRenderer* renderer, float alpha) {
    if (renderer) renderer->SetSWCAlpha(alpha);
}

void Draw(GeometryRenderer* renderer, const KZ::Camera& camera, const glm::mat4& model) {
    if (renderer) renderer->Draw(camera, model);
}

void AddLineStrip(GeometryRenderer* renderer, const std::vector<glm::vec3>& points, float size, const glm::ivec4& colour) {
    if (!renderer) return;
    for (const glm::vec3& p : points) renderer->AddVertex(p, size, colour);
    // Ending the run keeps the next strip's first vertex from being joined to this one's last.
    renderer->EndLineStrip();
}

void DrawBox(GeometryRenderer* renderer, const glm::vec3& min, const glm::vec3& max, const glm::mat4& model, float dash,
             float width, const glm::ivec4& colour) {
    if (!renderer) return;
    // A local synchroniser: the outline is nobody else's.
    UserGeometrySync sync;
    // The synchroniser lives only for this call, so nothing recorded in it survives the draw.
    renderer->DrawBox(sync, min, max, model, dash, width, colour);
}

}  // namespace ProjectGeometry
