/*
 * Takes matrices apart into position, rotation and scale records, interpolates between two such
 * poses and builds matrices again. Callers decompose both ends, blend them, then recompose with or
 * without the scale. A matrix whose rotation does not come out finite gets the identity instead,
 * so a blend has usable quaternions at both ends.
 */
#include "keyframes/transformrecord.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace KeyFrames {

namespace {

bool IsFinite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

glm::quat QuatOfMatrix(const glm::mat4& m) {
    const glm::quat q = glm::quat_cast(glm::mat3(m));
    return IsFinite(q) ? q : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

glm::quat Slerp(const glm::quat& p, glm::quat q, float u) {
    float c = glm::dot(p, q);
    // q and -q are the same rotation, so a negative dot product is made positive by negating q.
    if (c < 0.0f) {
        q = -q;
        c = -c;
    }
    // Written as a negation so that a NaN also ends here. Past this test c lies in 0..0.9999999,
    // so sin(a) below is not zero.
    if (!(c <= 0.9999999f)) {
        // Nearly equal (or not finite): linear, as glm does.
        return glm::quat(p.w + (q.w - p.w) * u, p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u, p.z + (q.z - p.z) * u);
    }
    const float a = std::acos(c);
    const float s = std::sin(a);
    return (std::sin((1.0f - u) * a) * p + std::sin(u * a) * q) / s;
}

Pose BlendPoses(const Pose& a, const Pose& b, float u) {
    Pose out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].position = a[i].position + (b[i].position - a[i].position) * u;
        out[i].rotation = Slerp(a[i].rotation, b[i].rotation, u);
        out[i].scale = (1.0f - u) * a[i].scale + u * b[i].scale;
    }
    return out;
}

Pose DecomposeMatrix(const glm::mat4& m) {
    Pose pose;
    TransformRecord& record = pose[0];
    record.position = glm::vec3(m[3]);
    const float scale = glm::length(glm::vec4(m[0]));
    record.scale = scale;
    // A zero matrix skips this block: the record keeps the identity rotation but has scale 0, so
    // RecomposeScaled would collapse everything onto the position.
    if (scale > 0.0f && std::isfinite(scale)) {
        // A reciprocal refined by one Newton step.
        float inverse = 1.0f / scale;
        inverse = inverse * (2.0f - scale * inverse);
        glm::mat3 rotation(m);
        for (int c = 0; c < 3; ++c) rotation[c] *= inverse;
        record.rotation = glm::quat_cast(rotation);
        if (!IsFinite(record.rotation)) record.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return pose;
}

glm::mat4 Recompose(const TransformRecord& record) {
    return glm::translate(glm::mat4(1.0f), record.position) * glm::mat4_cast(record.rotation);
}

glm::mat4 RecomposeScaled(const TransformRecord& record) {
    return glm::scale(Recompose(record), glm::vec3(record.scale));
}

glm::quat RotationFromZ(const glm::vec3& direction) {
    const float length = glm::length(direction);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 d = direction / length;
    if (d == glm::vec3(0.0f, 0.0f, 1.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const float angle = std::acos(glm::clamp(d.z, -1.0f, 1.0f));
    glm::vec3 axis = glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), d);
    const float axisLength = glm::length(axis);
    axis = axisLength > 1e-12f ? axis / axisLength : glm::vec3(1.0f, 0.0f, 0.0f);
    return glm::angleAxis(angle, axis);
}

// The identity gives (0, 0, -1). The formula expects a unit quaternion.
glm::vec3 ForwardOf(const glm::quat& q) {
    return glm::vec3(2.0f * (-q.y * q.w - q.x * q.z), 2.0f * (q.x * q.w - q.y * q.z),
                     2.0f * (q.x * q.x + q.y * q.y) - 1.0f);
}

}  // namespace KeyFrames
