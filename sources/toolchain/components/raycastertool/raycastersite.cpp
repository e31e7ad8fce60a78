#include "toolchain/components/raycastertool/raycastersite.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "volume/octreedriver/itransformation.h"

namespace RayCasterSite {

bool VoxelStep(const glm::vec3& stack, const glm::vec3& voxel, double& step) {
    const double voxels = double(stack.x) / double(voxel.x);
    const double s = 1.0 / voxels;
    // A volume is at least one voxel wide: a step beyond the whole width (sizes of 0, or a
    // voxel larger than the stack) would make a box no float holds, and one too fine for a float
    // a box of no width.
    if (!(s > 0.0 && s <= 1.0) || !std::isnormal(float(s))) return false;
    step = s;
    return true;
}

float Snap(float x, double step) {
    if (!(step <= double(x))) return float(step);
    const float y = float(double(x) + step * 0.5);
    return float(double(y) - std::fmod(double(y), step));
}

Placement Place(const Shape& shape, int lockMode, const ITransformation& t, const glm::mat4& pose,
                const glm::vec3& position) {
    const float s = t.GetScaleX() / t.GetInverseLargestExtent();
    // Rays run along y away from the controller; the box hangs below the controller in z.
    const glm::mat4 K = glm::scale(glm::mat4(1.0f), glm::vec3(s * shape.boxScale, s * shape.maxDistance, s * shape.depth)) *
                        glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, -1.0f));
    const glm::mat4 toProject = t.GetInverseScaledWorldMatrix();
    const glm::vec4 p = toProject * glm::vec4(position, 1.0f);
    Placement out;
    if (lockMode == 0) {
        out.frame = toProject * pose;
        out.frame[3] = glm::vec4(glm::vec3(p), 1.0f);
        out.box = out.frame * K;
        return out;
    }
    glm::mat4 L(1.0f);
    glm::vec4 r(0.0f);
    const glm::mat4 W = t.GetWorldMatrix();
    if (lockMode == 1) {
        L[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
        L[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
        r = -W[2];
    } else if (lockMode == 2) {
        L[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
        L[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
        r = W[0];
    } else if (lockMode == 3) {
        r = -W[1];
    }
    const glm::vec4 d = pose * glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
    out.flipped = glm::dot(r, d) < 0.0f;
    out.frame = (L * toProject) * t.GetLocalRotationMatrix();
    out.frame[3] = glm::vec4(glm::vec3(p), 1.0f);
    const glm::mat4 B = out.flipped ? out.frame * glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, -1, 0, 0),
                                                             glm::vec4(0, 0, -1, 0), glm::vec4(0, 0, 0, 1))
                                    : out.frame;
    out.box = B * K;
    return out;
}

}  // namespace RayCasterSite
