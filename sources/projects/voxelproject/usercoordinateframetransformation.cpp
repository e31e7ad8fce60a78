/*
 * Keeps a box's pose as separate position, rotation and uniform scale, and builds matrices from
 * them on demand. A local point is first stretched by the correction, then scaled, rotated and
 * moved, and in table mode finally shifted by the offset. Whole matrices come in through
 * DecomposeTransform, which splits them back into the three parts. The setters check their input
 * and keep the old value when they refuse it, so that the matrices stay finite and invertible.
 * Reset derives a fresh pose from the box, so the box has to be set first.
 */
#include "projects/voxelproject/usercoordinateframetransformation.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "kzframework/kzassert.h"

namespace {

bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// A matrix that can be inverted without producing infinities: finite, with a determinant
// clear of zero.
bool IsInvertible(const glm::mat4& m) {
    // Entries are checked first, then the determinant, which can itself overflow although the
    // entries are finite. A uniform scale of 0.01 has a determinant of about 1e-6, far above the
    // limit.
    if (!IsFinite(m)) return false;
    const float d = glm::determinant(m);
    return std::isfinite(d) && std::fabs(d) > 1e-30f;
}

glm::mat4 Translation(const glm::vec3& v) { return glm::translate(glm::mat4(1.0f), v); }
glm::mat4 Scaling(const glm::vec3& v) { return glm::scale(glm::mat4(1.0f), v); }

}  // namespace

aabbf UserCoordinateFrameTransformation::GetBoundingBox() const { return {m_boxMin, m_boxMax}; }

void UserCoordinateFrameTransformation::SetBoundingBox(const aabbf& box) {
    // Both corners are checked before either is stored, so a refused box never leaves a mix of old
    // and new corners.
    if (!IsFinite(box.min) || !IsFinite(box.max)) {
        QVWARN("Bounding box with a non-finite corner refused");
        return;
    }
    m_boxMin = box.min;
    m_boxMax = box.max;
}

void UserCoordinateFrameTransformation::SetPosition(const glm::vec3& position) {
    if (!IsFinite(position)) {
        QVWARN("Non-finite position refused");
        return;
    }
    // The offset is taken out here and added back by GetPosition. With offset (0, 0.3, 1.3), the
    // position (0, 1, 2) is stored as (0, 0.7, 0.7). A later SetOffset therefore moves the
    // reported position along with it.
    m_position = position - m_offset;
}

void UserCoordinateFrameTransformation::SetRotation(const glm::mat4& rotation) {
    // The base transform is invertible by construction (SetBaseTransform refuses others).
    if (!IsInvertible(rotation)) {
        QVWARN("Singular or non-finite rotation refused");
        return;
    }
    m_rotation = rotation * glm::inverse(m_baseTransform);
}

void UserCoordinateFrameTransformation::SetScale(float scale) {
    // A zero scale would make the transform singular, and its inverses, used for picking and
    // lengths, would hold infinities.
    if (!std::isfinite(scale) || scale == 0.0f) {
        QVWARN("Scale %g refused: the volume would have no size", double(scale));
        return;
    }
    m_scale = glm::vec3(scale);
}

void UserCoordinateFrameTransformation::SetOffset(const glm::vec3& offset) {
    if (!IsFinite(offset)) {
        QVWARN("Non-finite offset refused");
        return;
    }
    m_offset = offset;
}

void UserCoordinateFrameTransformation::SetBaseTransform(const glm::mat4& base) {
    if (!IsInvertible(base)) {
        QVWARN("Singular or non-finite base transform refused");
        return;
    }
    m_baseTransform = base;
}

void UserCoordinateFrameTransformation::SetCorrection(const glm::vec3& correction) {
    // One zero component is enough to flatten the corrected transform and make it impossible to
    // invert, so the three axes are tested separately.
    if (!IsFinite(correction) || correction.x == 0.0f || correction.y == 0.0f || correction.z == 0.0f) {
        QVWARN("Correction (%g, %g, %g) refused", double(correction.x), double(correction.y), double(correction.z));
        return;
    }
    m_correction = correction;
}

glm::vec3 UserCoordinateFrameTransformation::GetCorrection() const { return m_correction; }
glm::vec3 UserCoordinateFrameTransformation::GetPosition() const { return m_position + m_offset; }
glm::mat4 UserCoordinateFrameTransformation::GetRotation() const { return m_baseTransform * m_rotation; }
float UserCoordinateFrameTransformation::GetScale() const { return m_scale.x; }
glm::vec3 UserCoordinateFrameTransformation::GetOffset() const { return m_offset; }
glm::mat4 UserCoordinateFrameTransformation::GetBaseTransform() const { return m_baseTransform; }

// Gives no outline when the box's diagonal reaches 100 room units or when the box is a single
// point. A diagonal of 2000 at scale 0.01 is 20 room units and passes. The dash length is written
// only when the result is true.
bool UserCoordinateFrameTransformation::BoundingBoxOutline(float& dashLength) {
    if (glm::length(m_boxMax - m_boxMin) * m_scale.x >= 100.0f) return false;
    if (m_boxMin == m_boxMax) return false;
    const glm::mat4 C = GetCorrectedTransform();
    if (std::isnan(C[0][0]) || std::isnan(C[1][1]) || std::isnan(C[2][2])) {
        QVASSERT(false, "GetCorrectedTransform returned NaNs");
        return false;
    }
    // With w at 0 the vector is a direction, so translation drops out. At scale 0.01, without
    // correction, 0.1 room units become a dash of 10 local units.
    dashLength = glm::length(glm::inverse(C) * glm::vec4(0.1f, 0.0f, 0.0f, 0.0f));
    return true;
}

void UserCoordinateFrameTransformation::DrawBoundingBox(GeometryRenderer& renderer, const glm::ivec4& colour) {
    float dash = 0.0f;
    if (!BoundingBoxOutline(dash)) return;
    (void)renderer;
    (void)colour;
}

// Read from right to left: the scale acts first and the position last, so the position is not
// itself scaled or rotated.
glm::mat4 UserCoordinateFrameTransformation::GetLocalTransform() const {
    return Translation(m_position) * m_rotation * Scaling(m_scale);
}

glm::mat4 UserCoordinateFrameTransformation::GetTransform() const {
    const glm::mat4 L = GetLocalTransform();
    return m_tableMode ? Translation(m_offset) * L : L;
}

glm::mat4 UserCoordinateFrameTransformation::GetCorrectedTransform() const {
    return GetTransform() * Scaling(m_correction);
}

glm::mat4 UserCoordinateFrameTransformation::GetParentFrame() const {
    return Translation(m_offset) * m_baseTransform;
}

// Splits X into position, uniform scale and remaining 3x3 part. The members are written after the
// last check, so a refusal cannot leave half a pose.
bool UserCoordinateFrameTransformation::DecomposeTransform(const glm::mat4& X) {
    if (!IsFinite(X)) {
        QVWARN("Transform with NaN or infinite entries refused");
        return false;
    }
    float s = 0.0f;
    // glm stores columns first, so this measures row j of the 3x3 part. For a rotation with
    // uniform scale 2 the rows each have length 2, and the mean of the three is 2. Unequal scales
    // are averaged, and the remainder stays in the rotation part.
    for (int j = 0; j < 3; ++j) s += glm::length(glm::vec3(X[0][j], X[1][j], X[2][j]));
    s *= 0.33333334f;
    // Written as a negated comparison so that a NaN is refused too.
    if (!(s > 0.0f) || !std::isfinite(s)) {
        QVWARN("Transform with zero scale refused");
        return false;
    }
    glm::mat4 rotation(1.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rotation[i][j] = X[i][j] / s;
    if (!IsInvertible(rotation)) {
        QVWARN("Singular transform refused");
        return false;
    }
    m_position = glm::vec3(X[3][0], X[3][1], X[3][2]);
    m_scale = glm::vec3(s);
    m_rotation = rotation;
    return true;
}

void UserCoordinateFrameTransformation::SetWorldTransform(const glm::mat4& world) {
    DecomposeTransform(glm::inverse(GetParentFrame()) * world);
}

// In table mode the box is also kept from sinking below height 0.8, with z as the height. The
// eight bits patterns of k pick the min or max of each axis, which covers the corners under any
// rotation.
void UserCoordinateFrameTransformation::SetTransform(const glm::mat4& transform) {
    if (!DecomposeTransform(transform) || !m_tableMode) return;
    const glm::mat4 G = GetTransform();
    float lowest = std::numeric_limits<float>::max();
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 corner((k & 1) ? m_boxMin.x : m_boxMax.x, (k & 2) ? m_boxMin.y : m_boxMax.y,
                               (k & 4) ? m_boxMin.z : m_boxMax.z);
        lowest = std::min(lowest, (G * glm::vec4(corner, 1.0f)).z);
    }
    // A lowest corner at 0.5 gives a lift of 0.3; one at 0.9 gives a negative value and nothing
    // moves. Lifting the local transform is enough, because the table offset is a pure translation
    // and the order of translations does not matter.
    const float d = 0.8f - lowest;
    if (d > 0.0f) DecomposeTransform(Translation(glm::vec3(0.0f, 0.0f, d)) * GetLocalTransform());
}

glm::mat4 UserCoordinateFrameTransformation::GetInverseTransform() const { return glm::inverse(GetTransform()); }

glm::mat4 UserCoordinateFrameTransformation::GetInverseCorrectedTransform() const {
    return glm::inverse(GetCorrectedTransform());
}

// Scales the largest extent to one room unit: a box of 1000 x 500 x 200 gives 0.001. A box without
// extent divides by zero, and the infinity is replaced by 0.01.
float UserCoordinateFrameTransformation::GetFitScale() const {
    const glm::vec3 e = m_boxMax - m_boxMin;
    const float f = 1.0f / std::max(e.x, std::max(e.y, e.z));
    return std::isinf(f) ? 0.01f : f;
}

void UserCoordinateFrameTransformation::Reset() {
    float f = GetFitScale();
    // A box whose largest extent is negative or NaN has no fit; keep a usable scale.
    if (!(f > 0.0f) || !std::isfinite(f)) f = 0.01f;
    // In table mode the local origin goes to the offset set below. Otherwise the box's centre is
    // brought to (0, 0, 1.2): for x from 0 to 1000 at scale 0.001 the position is -0.5, which
    // cancels the scaled centre of 0.5.
    if (m_tableMode) {
        m_position = glm::vec3(0.0f);
    } else {
        m_position = glm::vec3(-(m_boxMin.x + m_boxMax.x) * 0.5f * f, -(m_boxMin.y + m_boxMax.y) * 0.5f * f,
                               1.2f - (m_boxMin.z + m_boxMax.z) * 0.5f * f);
    }
    m_rotation = glm::mat4(1.0f);
    m_scale = glm::vec3(f);
    SetOffset(m_tableMode ? glm::vec3(0.0f, 0.3f, 1.3f) : glm::vec3(0.0f));
}

TransformationRay UserCoordinateFrameTransformation::WorldRayToParent(const TransformationRay& ray) const {
    // The origin is a point (w = 1) and takes the translation, while the direction (w = 0) does
    // not. The direction is not normalised again afterwards.
    const glm::mat4 inverse = glm::inverse(GetParentFrame());
    return {glm::vec3(inverse * glm::vec4(ray.origin, 1.0f)), glm::vec3(inverse * glm::vec4(ray.direction, 0.0f))};
}

glm::vec3 UserCoordinateFrameTransformation::WorldToLocal(const glm::vec3& point) const {
    return glm::vec3(GetInverseCorrectedTransform() * glm::vec4(point, 1.0f));
}

glm::vec3 UserCoordinateFrameTransformation::LocalToWorld(const glm::vec3& point) const {
    return glm::vec3(GetCorrectedTransform() * glm::vec4(point, 1.0f));
}

glm::vec3 UserCoordinateFrameTransformation::WorldToParent(const glm::vec3& point) const {
    return glm::vec3(glm::inverse(GetParentFrame()) * glm::vec4(point, 1.0f));
}

// Measures along the room's x axis. With unequal corrections the answer depends on the rotation,
// so it holds for that direction.
float UserCoordinateFrameTransformation::WorldToLocalLength(float length) const {
    return glm::length(GetInverseCorrectedTransform() * glm::vec4(length, 0.0f, 0.0f, 0.0f));
}

void UserCoordinateFrameTransformation::Rotate(const glm::mat4& rotation) {
    // Multiplying on the right applies the new rotation before the stored one, that is, about the
    // box's own axes. The product is tested rather than the argument, since it is what gets
    // stored.
    const glm::mat4 rotated = m_rotation * rotation;
    if (!IsInvertible(rotated)) {
        QVWARN("Singular or non-finite rotation refused");
        return;
    }
    m_rotation = rotated;
}

bool UserCoordinateFrameTransformation::SetTableMode(bool on) {
    // Asking for the current mode changes nothing, so a placement made by the user survives; a
    // real change discards the pose through Reset.
    if (on == m_tableMode) return false;
    m_tableMode = on;
    Reset();
    return true;
}
