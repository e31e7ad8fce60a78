#pragma once
// The numbering of a complete K-ary block tree (K = 8 octree, 4 quadtree): breadth first,
// root 0, children of a are a·K + 1 .. a·K + K; and the boxes and tests the streaming uses.
#include <array>
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/aabbf.h"
#include "volume/octreedriver/frustum.h"

namespace OctreeNodes {

// K^e in integers.
int64_t Power(int64_t K, int e);
// Nodes of one frame: (K^(h+1) − 1) / (K − 1); 1 for h = 0. 0 for K < 2 or h < 0.
int64_t NodeCount(int K, int height);
// First node of level L: (K^L − 1) / (K − 1).
int64_t FirstNodeOfLevel(int K, int level);
// Level of a node (root 0).
int Depth(int64_t node, int K);
// Child i of a box: bit 0 upper x, bit 1 upper y, bit 2 upper z (z is not split for K = 4).
// An index outside 0..K−1 or another K is reported; a bad K gives an all-zero box.
aabbf ChildBounds(const aabbf& parent, int i, int K);

// Whether the whole box lies behind the plane a·x + b·y + c·z + d < 0.
bool IsBoxBehindPlane(const aabbf& box, const glm::vec4& plane);
// Strict overlap: touching boxes do not overlap.
bool Overlaps(const aabbf& box, const glm::vec3& min, const glm::vec3& max);
// Median of the voxels per radian of the box's three axes seen from the eye; 0 when the eye
// is inside the box or the distance is not a number.
float VoxelsPerRadian(const aabbf& box, const glm::vec3& eye, const glm::ivec3& blockSize);

// What decides whether a node needs finer blocks. The frame thread fills it during Update;
// the loader thread checks queued requests against a copy.
struct CullState {
    Frustum frustum;
    glm::vec3 eye{0.0f};
    glm::ivec3 blockSize{1};
    float blockStop = 0.0f;
    float lodScale = 1.0f;
    int mode = 0;
    bool forceHighRes = false;
    std::array<glm::vec4, 10> cutPlanes{};
    int cutPlaneCount = 0;
    bool roiActive = false;
    glm::vec3 roiMin{0.0f};
    glm::vec3 roiMax{0.0f};
};

bool IsRefinementNeeded(const CullState& state, const aabbf& bounds);

}  // namespace OctreeNodes
