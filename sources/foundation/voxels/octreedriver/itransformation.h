#pragma once
// The placement of a project's volume in the scene: its model coordinates to world. The
// projects layer implements it (the user coordinate frame of a voxel project); the volume
// renderer holds it by pointer and uses the operations below.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/octreedriver/aabbf.h"

class ITransformation {
public:
    virtual ~ITransformation() = default;
    // The volume's box in model coordinates.
    virtual aabbf GetBounds() const = 0;
    virtual float GetScale() const = 0;
    virtual glm::mat4 GetModelMatrix() const = 0;
    virtual glm::mat4 GetInverseModelMatrix() const = 0;
    // The model matrix applied to a point.
    virtual glm::vec3 ModelToWorld(const glm::vec3& point) const = 0;
};
