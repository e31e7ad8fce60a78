#pragma once
// The project's use of the geometry renderer, in one place: making the project's two
// renderers, emptying, the skeleton opacity, outlines and drawing. Each call accepts a null
// renderer (a project without a window has none) and then does nothing.
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace KZ {
class Camera;
}
class GeometryRenderer;

namespace ProjectGeometry {

// A renderer with room for ten clip planes and its shaders; null without a GL context.
std::shared_ptr<GeometryRenderer> CreateRenderer();
void Clear(GeometryRenderer* renderer, bool keepPersistent);
void SetSWCAlpha(GeometryRenderer* renderer, float alpha);
void Draw(GeometryRenderer* renderer, const KZ::Camera& camera, const glm::mat4& model);
// A line strip through the points, ended as one run.
void AddLineStrip(GeometryRenderer* renderer, const std::vector<glm::vec3>& points, float size, const glm::ivec4& colour);
// The twelve edges of the box, dashed (dash < 0: solid), shared with nobody.
void DrawBox(GeometryRenderer* renderer, const glm::vec3& min, const glm::vec3& max, const glm::mat4& model,
             float dash, float width, const glm::ivec4& colour);

}  // namespace ProjectGeometry
