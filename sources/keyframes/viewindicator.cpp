/*
 * Draws a camera pose as a thin wire frustum with an optional text label, through the session's
 * geometry renderer. The corners of a cube pass through the project's projection and then the
 * pose, which gives the frustum its shape and place. Without a project or a geometry renderer
 * nothing is drawn; without a label factory the frustum still appears, but no label.
 */
#include "keyframes/viewindicator.h"

#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "projects/baseproject.h"

namespace KeyFrames {

namespace {

// The corners of the cube from -1 to 1, x fastest, then y, then z.
constexpr std::array<glm::vec3, 8> k_cubeCorners{{{-1, -1, -1},
                                                  {1, -1, -1},
                                                  {-1, 1, -1},
                                                  {1, 1, -1},
                                                  {-1, -1, 1},
                                                  {1, -1, 1},
                                                  {-1, 1, 1},
                                                  {1, 1, 1}}};

// Applies the projection, divides by w and then places the point with the pose, so the result is
// in the renderer's world space.
glm::vec3 Map(const glm::mat4& projection, const glm::mat4& pose, const glm::vec4& corner) {
    glm::vec4 w = projection * corner;
    // A degenerate projection leaves the point where it is rather than at infinity.
    if (w.w != 0.0f && std::isfinite(w.w)) w /= w.w;
    return glm::vec3(pose * glm::vec4(glm::vec3(w), 1.0f));
}

}  // namespace

void DrawViewIndicator(const KeyFrameServices& services, const glm::vec3& position, const glm::quat& rotation,
                       const glm::ivec3& colour, const std::string& label) {
    BaseProject* project = KeyFrameServices::Ask(services.project);
    GeometryRenderer* geometry = KeyFrameServices::Ask(services.geometryRenderer);
    if (!project || !geometry) return;
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    const glm::mat4 projection = project->GetProjection();
    std::array<glm::vec3, 8> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = Map(projection, pose, glm::vec4(k_cubeCorners[i], 1.0f));
    // A short frustum just behind the near face.
    for (size_t i = 4; i < 8; ++i) p[i] = 0.9985f * p[i - 4] + 0.0015f * p[i];
    // The label's place is corner 0 moved in cube space to (-1.175, -0.75, -1), before the
    // projection, so it follows the frustum when the projection changes.
    const glm::vec3 anchor = Map(projection, pose, glm::vec4(k_cubeCorners[0].x - 0.175f, k_cubeCorners[0].y + 0.25f,
                                                             k_cubeCorners[0].z, 1.0f));

    const glm::ivec4 near(colour, 75), far(colour, 0);
    // The corners are numbered with x fastest, so 0, 1, 3, 2 goes round the rectangle, while 0, 1,
    // 2, 3 would cross it. The repeated 0 closes the strip.
    for (size_t i : {0, 1, 3, 2, 0}) geometry->AddVertex(p[i], 0.001f, near);
    geometry->EndLineStrip();
    // Each near corner i joins corner i + 4. Alpha is 75 at the near end and 0 at the far end, so
    // the edges have no hard end.
    for (auto [a, b] : std::array<std::pair<size_t, size_t>, 4>{{{0, 4}, {1, 5}, {3, 7}, {2, 6}}}) {
        geometry->AddVertex(p[a], 0.001f, near);
        geometry->AddVertex(p[b], 0.001f, far);
        geometry->EndLineStrip();
    }
    if (label.empty()) return;
    LabelTextureFactory* labels = KeyFrameServices::Ask(services.labelTextures);
    if (!labels) return;
    const int32_t font = KZ::TextEngine::GetInstance().GetFontIndex("Large");
    const glm::ivec2 extent(40, 32);
    auto texture = labels->GetLabelTexture(label, glm::vec4(255.0f, 255.0f, 255.0f, 255.0f),
                                           glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, extent, true);
    geometry->AddVertex(anchor, 0.0012f, glm::ivec4(0, 0, 0, 255));
    geometry->SetBillboardTexture(texture, extent, extent / 2);
    geometry->EndBillboards();
}

}  // namespace KeyFrames
