#include "projects/projectgeometry.h"

// The geometry renderer lands separately; until it does, a project has no renderers and
// these calls have nothing to act on.
namespace ProjectGeometry {

std::shared_ptr<GeometryRenderer> CreateRenderer() { return nullptr; }
void Clear(GeometryRenderer*, bool) {}
void SetSWCAlpha(GeometryRenderer*, float) {}
void Draw(GeometryRenderer*, const KZ::Camera&, const glm::mat4&) {}
void AddLineStrip(GeometryRenderer*, const std::vector<glm::vec3>&, float, const glm::ivec4&) {}
void DrawBox(GeometryRenderer*, const glm::vec3&, const glm::vec3&, const glm::mat4&, float, float, const glm::ivec4&) {}

}  // namespace ProjectGeometry
