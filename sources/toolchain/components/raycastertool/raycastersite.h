#pragma once
// The geometry of the ray caster tool's site: the box half width snapped to whole voxel
// steps, and the box placed at the controller, free or locked to the data's axial, sagittal
// or coronal orientation.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class ITransformation;

namespace RayCasterSite {

// One voxel step as a fraction of the volume's width: 1 / (stack.x / voxel.x). False when the
// sizes give no step in (0, 1] (a stack or voxel size of 0, or a voxel wider than the stack).
bool VoxelStep(const glm::vec3& stack, const glm::vec3& voxel, double& step);
// `x` rounded to the nearest whole number of steps, and at least one step.
float Snap(float x, double step);

struct Shape {
    float boxScale = 0.015f;
    float maxDistance = 0.08f;
    float depth = 0.015f;
};

struct Placement {
    glm::mat4 box{1.0f};    // the cube [-1, 1]^3 into project coordinates
    glm::mat4 frame{1.0f};  // the controller frame the box is built on
    bool flipped = false;
};

// `pose` is the controller's direction frame and `position` its position, both already in
// the scene. Lock modes: 0 free, 1 axial, 2 sagittal, 3 coronal; any other locks the box to
// the data without a reference axis.
Placement Place(const Shape& shape, int lockMode, const ITransformation& transformation, const glm::mat4& pose,
                const glm::vec3& position);

}  // namespace RayCasterSite
