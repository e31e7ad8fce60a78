// The volume draw test's phantom of spheres and its ray march on the processor: loops over
// every voxel and every pixel's ray, in their own file so that they build optimised.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

struct VolumeSnapshot;

namespace VolumeDrawReference {

struct Sphere {
    glm::vec3 centre;  // voxels
    float radius;      // voxels
    uint8_t value;
};

// Two spheres of known radius and value in a 64^3 8-bit volume: a bright one on the low-x
// side, a dimmer one on the high-x side.
constexpr int k_drawSide = 64;
const Sphere k_spheres[] = {{glm::vec3(20.0f, 32.0f, 32.0f), 11.0f, 200}, {glm::vec3(46.0f, 30.0f, 34.0f), 8.0f, 100}};

uint8_t PhantomVoxel(int x, int y, int z);

// The reference along one pixel's ray: the largest sphere value met, with the spheres grown
// or shrunk by `margin` voxels, and cut planes applied. Pixels where the grown and the shrunk
// phantom agree are decided; at the rims (interpolation, coarse levels) they are not.
struct Reference {
    float shrunk = 0.0f;
    float grown = 0.0f;
    bool Decided() const { return shrunk == grown; }
};

// March the ray of pixel (x, y) (top row 0) of the snapshot through the analytic phantom.
Reference March(const VolumeSnapshot& s, int x, int y, float margin, const std::vector<glm::vec4>& planes);

// Whether the ray of pixel (x, y) passes through the volume's box shrunk by `margin` voxels
// (1), misses it grown by as much (-1), or grazes its faces (0, undecided).
int CrossesBox(const VolumeSnapshot& s, int x, int y, float margin);

}  // namespace VolumeDrawReference
