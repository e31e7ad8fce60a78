/*
 * Works out on the processor what a pixel of a drawn volume should show, from the analytic spheres
 * instead of stored blocks. March and CrossesBox both turn the pixel into a segment from the near
 * to the far plane; March samples it for the largest sphere value, while CrossesBox only tests it
 * against the volume's box. PhantomVoxel gives the voxels of the same spheres, so the volume and
 * its reference share one definition.
 */
#include "volumedraw_reference.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/vector_relational.hpp>

#include "volume/octreedriver/volumesnapshot.h"

namespace VolumeDrawReference {

// Tests the voxel's centre, hence the half: (30, 31, 31) lies about 10.5 from the first sphere's
// centre, within its radius of 11, and gives 200; (31, 31, 31) lies about 11.5 away and gives 0.
uint8_t PhantomVoxel(int x, int y, int z) {
    uint8_t v = 0;
    const glm::vec3 p = glm::vec3(x, y, z) + 0.5f;
    for (const Sphere& s : k_spheres)
        if (glm::length(p - s.centre) <= s.radius) v = std::max(v, s.value);
    return v;
}

namespace {

// The pixel's ray from the near to the far plane, in the volume's model coordinates.
void PixelRay(const VolumeSnapshot& s, int x, int y, glm::vec3& from, glm::vec3& to) {
    const glm::mat4 inverse = glm::inverse(s.projection * s.view);
    const glm::vec2 ndc((float(x) + 0.5f) / float(s.width) * 2.0f - 1.0f,
                        1.0f - (float(y) + 0.5f) / float(s.height) * 2.0f);
    glm::vec4 a = inverse * glm::vec4(ndc, -1.0f, 1.0f), b = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    from = glm::vec3(a) / a.w;
    to = glm::vec3(b) / b.w;
}

bool SegmentMeetsBox(const glm::vec3& from, const glm::vec3& to, const glm::vec3& low, const glm::vec3& high) {
    float enter = 0.0f, leave = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = to[i] - from[i];
        // A segment parallel to this pair of faces would divide by almost zero; it either lies
        // between them all along or misses the box.
        if (std::fabs(d) < 1e-12f) {
            if (from[i] < low[i] || from[i] > high[i]) return false;
            continue;
        }
        const float t0 = (low[i] - from[i]) / d, t1 = (high[i] - from[i]) / d;
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    return enter < leave;
}

}  // namespace

int CrossesBox(const VolumeSnapshot& s, int x, int y, float margin) {
    glm::vec3 from, to;
    PixelRay(s, x, y, from, to);
    const glm::vec3 m = (s.boundsMax - s.boundsMin) / float(k_drawSide) * margin;
    if (SegmentMeetsBox(from, to, s.boundsMin + m, s.boundsMax - m)) return 1;
    return SegmentMeetsBox(from, to, s.boundsMin - m, s.boundsMax + m) ? 0 : -1;
}

Reference March(const VolumeSnapshot& s, int x, int y, float margin, const std::vector<glm::vec4>& planes) {
    glm::vec3 from, to;
    PixelRay(s, x, y, from, to);
    const glm::vec3 extent = s.boundsMax - s.boundsMin;
    Reference r;
    const int steps = 4000;
    for (int i = 0; i <= steps; ++i) {
        const glm::vec3 p = from + (to - from) * (float(i) / float(steps));
        if (glm::any(glm::lessThan(p, s.boundsMin)) || glm::any(glm::greaterThan(p, s.boundsMax))) continue;
        bool cut = false;
        for (const glm::vec4& plane : planes) cut = cut || glm::dot(glm::vec3(plane), p) + plane.w < 0.0f;
        const glm::vec3 voxel = (p - s.boundsMin) / extent * float(k_drawSide);
        for (const Sphere& sphere : k_spheres) {
            const float d = glm::length(voxel - sphere.centre);
            const float v = float(sphere.value) / 255.0f;
            // Near a cut the plane's own rim is undecided too.
            float planeDistance = 1e9f;
            // Scaling by k_drawSide turns the distance into voxels only for unit normals and a box
            // one unit a side.
            for (const glm::vec4& plane : planes)
                planeDistance = std::min(planeDistance, std::fabs(glm::dot(glm::vec3(plane), p) + plane.w) * float(k_drawSide));
            const bool nearCut = planeDistance < margin;
            // Within the margin of a plane a sample counts for grown even when cut and never for
            // shrunk, so pixels that depend on it come out undecided.
            if (d <= sphere.radius + margin && (!cut || nearCut)) r.grown = std::max(r.grown, v);
            if (d <= sphere.radius - margin && !cut && !nearCut) r.shrunk = std::max(r.shrunk, v);
        }
    }
    return r;
}

}  // namespace VolumeDrawReference
