#pragma once
// Surfaces of masks, block by block. Each block of a mask (with a one-voxel border taken from
// its +x, +y and +z neighbours) is marched on a worker and appended to a shared accumulator;
// after the last block the results merge into one mesh per label, welded without any
// geometric search: every vertex sits on the midpoint of a cube edge and is named by a 64-bit
// key of that edge in the global grid, so blocks that share a face share the keys.
//
// Grid: voxel (x, y, z) spans (x, y, z) to (x+1, y+1, z+1); cube (x, y, z) joins the centres
// of voxels (x..x+1, y..y+1, z..z+1).
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "meshes/marchingcubes/unsetvector.h"

class Raster;

namespace MarchingCubes {

// Half-open range of cube origins {x0, y0, z0, x1, y1, z1} in a raster's own voxels.
using CubeBox = std::array<int32_t, 6>;

// The key of edge `edge` (0..11) of the cube at global `cube` in a grid W by H by D: with the
// edge's lower end (x, y, z) and axis a, (((z+1)·(H+2) + y+1)·(W+2) + x+1)·3 + a, counted in
// the grid with one outside layer on each side, so that the edges which close a surface on
// the grid's faces (lower ends from -1 to W) have keys of their own. Ascending keys are the
// edges in the order z, y, x, axis. -1 for another edge number.
int64_t EdgeKey(const glm::ivec3& cube, int edge, const glm::ivec3& dims);
// The midpoint of the centres of the two voxels that edge `edge` of cube `cube` joins.
glm::vec3 EdgeVertexPosition(const glm::ivec3& cube, int edge);

// The position of the vertex of key `key` in a grid W by H (the inverse of EdgeKey's numbering).
glm::vec3 KeyPosition(int64_t key, const glm::ivec3& dims);

// A triangle of one block: the block-local numbers of its three edge vertices, in the order of
// the triangle-table row.
struct BlockTriangle {
    uint32_t a, b, c;
};

// What one block appends for one slot: its edge vertices in ascending key order and its
// triangles over them. Every vertex a triangle uses is one of the block's own. The vertices
// are kept by rows of the key grid (one row per z and y, W+2 edges of each axis long, in the
// grid of EdgeKey): row r of the block is key-grid row (firstZ + r / rowsY, firstY + r % rowsY),
// its vertices are rowStarts[r] .. rowStarts[r+1]-1, and each holds its place in the row,
// (x+1)·3 + axis, so that its key is (row·(W+2))·3 + code and its position follows from that.
struct BlockResult {
    glm::ivec3 dims{0};  // the global grid W, H, D
    int32_t firstZ = 0, firstY = 0, rowsZ = 0, rowsY = 0;
    BlockVector<uint32_t> rowStarts;
    BlockVector<uint32_t> codes;
    BlockVector<BlockTriangle> triangles;

    size_t VertexCount() const { return codes.size(); }
    // The keys of the vertices in order (for checks; the merge reads the rows).
    std::vector<int64_t> Keys() const;
};

// The per-slot accumulator of one run: label L appends to slot L-1, a binary mask to slot 0.
// Appends lock; reads (merges) happen after the last append and do not lock.
class MeshBlockResults {
public:
    static constexpr int k_labelSlots = 65535;

    explicit MeshBlockResults(int slotCount = 1) { Reset(slotCount); }
    // Empties every slot and sizes the accumulator (at least one slot).
    void Reset(int slotCount);
    int GetSlotCount() const { return int(m_counts.size()); }
    // False for a slot outside the accumulator; nothing is appended then.
    bool Append(int slot, BlockResult result);
    int32_t GetCount(int slot) const;
    const std::vector<BlockResult>& GetBlocks(int slot) const;
    // Whether any slot holds a block result.
    bool IsEmpty() const;
    // Puts each slot's blocks in an order of their content alone (their first vertex's key, then
    // their vertices and triangles), not the order the workers finished them in, so that the
    // merged triangles, and what the simplifier makes of them, are the same on every run.
    // Call after the last append.
    void OrderByPlace();

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<BlockResult>> m_blocks;
    std::vector<int32_t> m_counts;
};

// A merged, split or transformed mesh. Vertices are x, y, z and w, where w holds the packed
// normal (bytes x, y, z from the lowest, times 127) once ComputeNormals ran.
struct MeshData {
    uint64_t vertexCount = 0;
    UnsetVector<glm::vec4> vertices;
    uint64_t triangleCount = 0;
    // Three per triangle, 32-bit: the merge refuses a mesh of more vertices than that numbers
    // (the surface mesh it becomes holds far fewer).
    UnsetVector<uint32_t> indices;
    uint64_t componentCount = 0;
    std::vector<uint64_t> componentRoots;
    std::vector<int64_t> triangleComponents;  // the component root of each triangle
    glm::vec3 boundsMin{1.0e12f};
    glm::vec3 boundsMax{-1.0e24f};
    std::vector<uint64_t> componentVertexCounts;
    std::vector<uint64_t> componentTriangleCounts;
};

// Components of this many vertices or triangles, or fewer, are dropped.
constexpr uint64_t k_smallComponent = 99;

// Marches the cubes of `box` of a binary mask: a corner is inside when the byte at
// `channelByteOffset` within its voxel is greater than zero. `offset` is the global position of
// the raster's voxel (0, 0, 0) and `dims` the global grid W, H, D; voxels beyond the grid count
// as outside, on all six faces: a box that starts the grid on an axis also marches the cubes at
// -1 there, so that a surface touching any face is closed. Appends to slot 0 when the block has
// triangles (a box of more than 256 cubes along an axis: one result per piece of it). False (logged, nothing appended) when the raster lacks the one-voxel border past
// the box, the box leaves the grid, or the channel byte lies outside the voxel.
bool MarchBlock(const Raster& raster, const CubeBox& box, const glm::ivec3& offset, const glm::ivec3& dims,
                MeshBlockResults& results, int channelByteOffset);
// `box` cut into boxes of at most `side` cubes along each axis, in z, y, x order (the whole box
// when it fits; none when it is empty or side is below 1).
std::vector<CubeBox> SplitBox(const CubeBox& box, int32_t side);

// The same over the first 16-bit value of each voxel, once per label (1 to 65535, in list
// order): a corner is inside when it equals the label; label L appends to slot L-1. A list
// holding 0, or a label without a slot, is refused before anything is marched.
bool MarchBlockLabels(const Raster& raster, const CubeBox& box, const std::vector<uint16_t>& labels,
                      const glm::ivec3& offset, const glm::ivec3& dims, MeshBlockResults& results);

// One mesh from slot label-1 (read, not consumed); vertices numbered in ascending key order.
// With components the union-find roots, per-triangle roots and the kept components (more than
// k_smallComponent vertices and triangles) are filled in. An empty or missing slot gives an
// empty record, as does a mesh of more vertices than 32-bit indices number (logged). The weld
// is cut into parts of the key grid's planes for `threads` threads (0: one per processor the
// process may use) and runs on up to that many, the caller's among them: on fewer where the
// mesh is small. The mesh does not depend on how many.
std::shared_ptr<MeshData> MergeBlocks(const MeshBlockResults& results, bool withComponents, uint16_t label,
                                      int threads = 0);
// As MergeBlocks, simplified towards a third of the triangles before the component step.
std::shared_ptr<MeshData> MergeBlocksSimplified(const MeshBlockResults& results, bool withComponents, uint16_t label);

// Every vertex becomes the mean of itself and its distinct neighbours, `iterations` times.
void SmoothMesh(MeshData& mesh, int iterations);
// Packed area-weighted normals into every vertex's w; a zero sum gives the bytes 0, 0, 0.
void ComputeNormals(MeshData& mesh);
// Positions become matrix · (x, y, z, 1); with updateBounds the box grows to hold them.
void TransformMesh(MeshData& mesh, const glm::mat4& matrix, bool updateBounds);
// One record per kept component of a mesh merged with components, in component order.
std::vector<std::shared_ptr<MeshData>> SplitComponents(const MeshData& mesh);

// Fills the component fields of `mesh` from its triangles (MergeBlocks' component step).
void FindComponents(MeshData& mesh);

}  // namespace MarchingCubes
