/*
 * Turns a clip matrix into planes and corners, then uses both to reject boxes. FromMatrix must
 * fill the planes first, because each corner is solved from three of them. IntersectsBox tests the
 * box against the planes, then the corners against the box.
 */
#include "volume/octreedriver/frustum.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace {

// glm stores columns first, so a row takes one element from each column.
glm::vec4 Row(const glm::mat4& m, int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); }

glm::vec4 Normalised(const glm::vec4& p) {
    const float length = glm::length(glm::vec3(p));
    return length > 0.0f ? p / length : p;
}

// The point on all three planes (Cramer's rule); the origin when the normals are dependent.
glm::vec3 Intersect(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c) {
    const glm::mat3 normals(glm::vec3(a.x, b.x, c.x), glm::vec3(a.y, b.y, c.y), glm::vec3(a.z, b.z, c.z));
    const float det = glm::determinant(normals);
    // The comparison is false for NaN, so the finite check has to catch it.
    if (std::fabs(det) < 1e-12f || !std::isfinite(det)) return glm::vec3(0.0f);
    const glm::vec3 rhs(-a.w, -b.w, -c.w);
    glm::mat3 mx = normals, my = normals, mz = normals;
    mx[0] = rhs;
    my[1] = rhs;
    mz[2] = rhs;
    return glm::vec3(glm::determinant(mx), glm::determinant(my), glm::determinant(mz)) / det;
}

}  // namespace

Frustum Frustum::FromMatrix(const glm::mat4& m) {
    Frustum f;
    const glm::vec4 r1 = Row(m, 0), r2 = Row(m, 1), r3 = Row(m, 2), r4 = Row(m, 3);
    // Clip space keeps -w <= x <= w, which gives r4 + r1 >= 0 and r4 - r1 >= 0; y and z follow
    // alike, with the near plane at z = -w.
    f.planes = {Normalised(r4 + r1), Normalised(r4 - r1), Normalised(r4 + r2),
                Normalised(r4 - r2), Normalised(r4 + r3), Normalised(r4 - r3)};
    // The bits of i pick the planes: corner 5 (binary 101) meets right, bottom and far.
    for (int i = 0; i < 8; ++i)
        f.corners[i] = Intersect(f.planes[i & 1], f.planes[2 + ((i >> 1) & 1)], f.planes[4 + ((i >> 2) & 1)]);
    return f;
}

bool Frustum::IntersectsBox(const aabbf& box) const {
    for (const glm::vec4& p : planes) {
        bool allOutside = true;
        for (int i = 0; i < 8 && allOutside; ++i) {
            const glm::vec3 c((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                              (i & 4) ? box.max.z : box.min.z);
            // A corner exactly on the plane counts as inside, so touching boxes are kept.
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w >= 0.0f) allOutside = false;
        }
        if (allOutside) return false;
    }
    // A large box can straddle the planes and still miss the frustum; comparing the frustum's
    // corners with the box's faces rejects more of these.
    for (int axis = 0; axis < 3; ++axis) {
        bool allAbove = true, allBelow = true;
        for (const glm::vec3& c : corners) {
            allAbove = allAbove && c[axis] > box.max[axis];
            allBelow = allBelow && c[axis] < box.min[axis];
        }
        if (allAbove || allBelow) return false;
    }
    return true;
}
