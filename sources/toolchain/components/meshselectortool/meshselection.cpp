/*
 * Pure calculations behind mesh selection and its opacity rows; no function here keeps state or
 * needs another to run first. The label functions build escaped markup and pad its measured size.
 * PlaceMask turns a mesh's box into a project box and a voxel-to-mesh matrix, or gives a reason
 * for refusing. TagRows merges the global opacity into a copy of the tag map and formats every
 * value through PercentText.
 */
#include "toolchain/components/meshselectortool/meshselection.h"

#include <cmath>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "toolchain/meshtoolservices.h"

namespace MeshSelection {

std::string LabelText(const std::string& name, const std::vector<std::string>& tags) {
    std::string text = "<b>" + EscapeMarkup(name) + "</b>";
    for (const std::string& tag : tags) text += "<n>" + EscapeMarkup(tag);
    return text;
}

glm::ivec2 LabelSize(const glm::ivec2& measured) { return measured + glm::ivec2(k_labelMargin); }

bool PlaceMask(const aabbf& meshBox, const aabbf& project, const glm::mat4& setToProject, const glm::ivec3& volume,
               MaskPlacement& placement, std::string& why) {
    if (volume.x <= 0 || volume.y <= 0 || volume.z <= 0) {
        why = "the volume renderer has no voxels";
        return false;
    }
    glm::vec3 lo(1e12f), hi(-1e24f);
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 choose max over min on x, y and z, so corner 5 is (max, min, max). All
        // eight are needed because under a rotation any corner can become an extreme.
        const glm::vec3 c((corner & 1) ? meshBox.max.x : meshBox.min.x, (corner & 2) ? meshBox.max.y : meshBox.min.y,
                          (corner & 4) ? meshBox.max.z : meshBox.min.z);
        const glm::vec3 p(setToProject * glm::vec4(c, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const glm::vec3 cMin = glm::min(glm::max(lo, project.min), project.max);
    const glm::vec3 cMax = glm::min(glm::max(hi, project.min), project.max);
    const glm::vec3 step = (cMax - cMin) / glm::vec3(volume);
    // Scaling acts first, then the shift: with cMin.x 10, cMax.x 30 and 40 voxels the step is 0.5,
    // and index 4 lands at 12.
    const glm::mat4 toProject = glm::scale(glm::translate(glm::mat4(1.0f), cMin), step);
    const float det = glm::determinant(setToProject);
    if (!std::isfinite(det) || det == 0.0f) {
        why = "the mesh set's transform does not invert";
        return false;
    }
    placement.box = aabbf{cMin, cMax};
    placement.voxelToMesh = glm::inverse(setToProject) * toProject;
    return true;
}

std::string PercentText(float percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", double(percent));
    return text;
}

std::vector<TagRow> TagRows(const std::map<std::string, float>& opacities, float global) {
    std::map<std::string, float> all = opacities;
    all[k_allSurfaces] = global;
    const size_t n = all.size();
    std::vector<TagRow> rows;
    rows.reserve(n);
    int i = 1;
    for (const auto& [tag, opacity] : all) {
        TagRow row;
        row.tag = tag;
        row.label = tag == k_allSurfaces ? tag : EscapeMarkup(tag);
        row.value = PercentText(opacity * 100.0f);
        row.sliderValue = opacity * 100.0f;
        // Only tags advance i, while n also counts the all-surfaces entry: two tags read (1/3) and
        // (2/3), at 165 and 330 points.
        if (tag != k_allSurfaces) {
            char number[48];
            snprintf(number, sizeof(number), "(%d/%zu)", i, n);
            row.number = number;
            row.top = float(i) * k_rowPoints;
            ++i;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace MeshSelection
