#pragma once
// The surface around the voxels of a volume that satisfy a test, as an indexed triangle mesh.
// Each cell of eight neighbouring voxel centres is cut into six tetrahedra along its main
// diagonal, the same way in every cell, so the pieces of neighbouring cells meet edge to edge
// and the surface is closed: the volume is treated as outside beyond its faces. Vertices sit
// on the middle of the cell edges that cross the surface and are shared between triangles;
// triangles wind counter-clockwise seen from outside.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec3.hpp>

class Raster;

namespace MarchingCubes {

struct TriangleMesh {
    // In voxels: voxel (i, j, k) has its centre at (i, j, k).
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    size_t TriangleCount() const { return indices.size() / 3; }
};

// `inside(x, y, z)` for every voxel of a `size` box.
using InsideTest = std::function<bool(int x, int y, int z)>;
TriangleMesh Extract(const glm::ivec3& size, const InsideTest& inside);

// The surface of the voxels of a one-channel 16-bit raster (R16) whose value equals `tag`.
// Empty for any other raster format.
TriangleMesh ExtractLabel(const Raster& labels, uint16_t tag);
// The surface of the voxels whose sample of `channel` reaches `level`, read at the raster's
// own sample type (8- and 16-bit integer, float); empty for other formats and channels.
TriangleMesh ExtractLevel(const Raster& volume, double level, int channel = 0);

// The volume the closed mesh encloses (divergence theorem), in cubic voxels.
double EnclosedVolume(const TriangleMesh& mesh);

}  // namespace MarchingCubes
