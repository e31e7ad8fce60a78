#pragma once
// The mesh selector's arithmetic, apart from the hand: the selection label's text and size,
// where a mask made from a mesh lies and how its voxels map into the mesh, and the rows of the
// tag-opacity panel.
#include <map>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "volume/octreedriver/aabbf.h"

namespace MeshSelection {

constexpr const char* k_allSurfaces = "<b>All Surfaces</b>";
constexpr float k_rowPoints = 165.0f;
constexpr int k_labelMargin = 50;

// "<b>NAME</b>" and one "<n>TAG" per tag, name and tags escaped.
std::string LabelText(const std::string& name, const std::vector<std::string>& tags);
// The measured text plus the margin in both directions.
glm::ivec2 LabelSize(const glm::ivec2& measured);

struct MaskPlacement {
    aabbf box;                  // the mesh's box in project coordinates, clamped into the project
    glm::mat4 voxelToMesh{1.0f};  // voxel index of the mask volume to mesh-set coordinates
};
// The mask of a mesh whose box (mesh-set coordinates) is `meshBox`, with `setToProject` the set's
// transform times its local matrix, `project` the project's box and `volume` the renderer's voxel
// counts. False, with the reason, for a volume without voxels or a box that does not invert.
bool PlaceMask(const aabbf& meshBox, const aabbf& project, const glm::mat4& setToProject, const glm::ivec3& volume,
               MaskPlacement& placement, std::string& why);

struct TagRow {
    std::string tag;
    std::string label;   // the tag as the row shows it (escaped; the all-surfaces key as it is)
    std::string number;  // "(i/N)"; empty for the all-surfaces row
    std::string value;   // the opacity in per cent, "%.0f%%"
    float sliderValue = 0.0f;
    float top = -1.0f;   // points from the top; -1 keeps the template's place
};
// The all-surfaces row and one per tag, in the map's order (byte-wise by tag name).
std::vector<TagRow> TagRows(const std::map<std::string, float>& opacities, float global);
std::string PercentText(float percent);

}  // namespace MeshSelection
