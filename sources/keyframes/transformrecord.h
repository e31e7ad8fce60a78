#pragma once
// The pose value of key frames: a position, a rotation quaternion and a uniform scale, and the
// interpolation rules between two of them. Values may come from a damaged store or a peer, so
// every step that could divide by zero or leave acos's range is guarded: no NaN comes out of
// finite input.
#include <array>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace KeyFrames {

struct TransformRecord {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w first in glm's constructor: the identity
    float scale = 1.0f;
};

// Two records: the second is carried and interpolated like the first but never applied.
using Pose = std::array<TransformRecord, 2>;

// The quaternion of a matrix's upper 3 x 3 as it stands (not normalised first); the identity
// when it is not finite.
glm::quat QuatOfMatrix(const glm::mat4& m);
// Spherical interpolation the way glm's quaternion slerp does it: the shorter way round, and
// linear (not normalised) for nearly equal quaternions.
glm::quat Slerp(const glm::quat& p, glm::quat q, float u);
// Position and scale lerped, rotation slerped, for both records.
Pose BlendPoses(const Pose& a, const Pose& b, float u);
// Position = translation column, scale = length of the first column, rotation of the upper
// 3 x 3 divided by that scale; the second record is the identity. A matrix without scale (all
// zero: no head stored yet) gives the identity rotation.
Pose DecomposeMatrix(const glm::mat4& m);
// translate(position) x rotation, and the same times a uniform scale.
glm::mat4 Recompose(const TransformRecord& record);
glm::mat4 RecomposeScaled(const TransformRecord& record);
// The rotation that turns +Z onto `direction`: the identity for +Z exactly, a half turn about
// x for -Z (where the cross product gives no axis), the identity for a zero direction.
glm::quat RotationFromZ(const glm::vec3& direction);
// Forward direction of a camera rotation: the negated third axis of q.
glm::vec3 ForwardOf(const glm::quat& q);

}  // namespace KeyFrames
