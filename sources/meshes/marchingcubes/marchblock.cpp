// Marching one block. The block is swept one slab of cubes at a time: the inside flags of the
// slab's two voxel planes are read once, folded into a four-bit code per voxel column, and
// every cube whose eight corners do not agree looks its cut edges up in per-plane tables of
// vertex numbers, creating a vertex the first time an edge is met. A table entry is trusted
// only when the vertex it names carries the edge's key, so the tables are never cleared.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/marchingcubes/mctables.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace MarchingCubes {

namespace {

// Corner k of a cube, from its origin: 0 (0,0,0), 1 (0,1,0), 2 (1,1,0), 3 (1,0,0), 4 (0,0,1),
// 5 (0,1,1), 6 (1,1,1), 7 (1,0,1). Each edge runs from its lower end one step along an axis.
struct EdgeGeometry {
    int dx, dy, dz, axis;
};
constexpr EdgeGeometry k_edges[12] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 0},
                                      {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 1, 1}, {0, 0, 1, 0},
                                      {0, 0, 0, 2}, {0, 1, 0, 2}, {1, 1, 0, 2}, {1, 0, 0, 2}};

// A column code has bit 0 for voxel (y, z), 1 for (y+1, z), 2 for (y, z+1), 3 for (y+1, z+1).
// The cube index takes the code of its x column as corners 0, 1, 4, 5 and that of x+1 as 3, 2,
// 7, 6.
constexpr std::array<uint8_t, 16> MakeCornerBits(int b0, int b1, int b2, int b3) {
    std::array<uint8_t, 16> bits{};
    for (int c = 0; c < 16; ++c)
        bits[size_t(c)] = uint8_t(((c & 1) << b0) | (((c >> 1) & 1) << b1) | (((c >> 2) & 1) << b2) | (((c >> 3) & 1) << b3));
    return bits;
}
constexpr std::array<uint8_t, 16> k_lowBits = MakeCornerBits(0, 1, 4, 5);
constexpr std::array<uint8_t, 16> k_highBits = MakeCornerBits(3, 2, 7, 6);

// Which vertex table an edge's number lives in (x edges of the lower and upper plane, y edges of
// both planes, z edges of the slab) and its row and column step from the cube's entry.
enum Table { LowX, HighX, LowY, HighY, SlabZ };
struct EdgeSlot {
    Table table;
    int dy, dx;
};
constexpr EdgeSlot k_slots[12] = {{LowY, 0, 0},  {LowX, 1, 0},  {LowY, 0, 1},  {LowX, 0, 0},
                                  {HighY, 0, 0}, {HighX, 1, 0}, {HighY, 0, 1}, {HighX, 0, 0},
                                  {SlabZ, 0, 0}, {SlabZ, 1, 0}, {SlabZ, 1, 1}, {SlabZ, 0, 1}};

constexpr uint32_t k_none = 0xffffffffu;

// The grid the keys count in: one layer more before the first voxel on every axis (the edges
// that close a surface on the grid's low faces) and one past the last.
glm::ivec3 KeyGrid(const glm::ivec3& dims) { return dims + 2; }

// Where a box's cubes start: one cube earlier on every axis where the box begins the grid, so
// that the surface closes against the outside voxels before the grid's first layer.
glm::ivec3 FirstCubes(const CubeBox& box, const glm::ivec3& offset) {
    glm::ivec3 start(box[0], box[1], box[2]);
    for (int a = 0; a < 3; ++a)
        if (offset[a] + start[a] == 0) start[a] = -1;
    return start;
}

class SlabMarcher {
public:
    SlabMarcher(const Raster& raster, const CubeBox& box, const glm::ivec3& offset, const glm::ivec3& dims)
        : m_raster(raster), m_offset(offset), m_dims(dims), m_start(FirstCubes(box, offset)), m_end(box[3], box[4], box[5]),
          m_nx(m_end.x - m_start.x), m_ny(m_end.y - m_start.y), m_px(m_nx + 1), m_py(m_ny + 1),
          m_keyDims(KeyGrid(dims)) {
        const size_t plane = size_t(m_px) * size_t(m_py);
        m_low.assign(plane + 16, 0);
        m_high.assign(plane + 16, 0);
        m_codes.assign(size_t(m_px) + 16, 0);
        for (auto& table : m_tables) table.assign(plane, k_none);
        for (int e = 0; e < 12; ++e) {
            const EdgeGeometry& g = k_edges[e];
            m_keyStep[e] = ((int64_t(g.dz) * m_keyDims.y + g.dy) * m_keyDims.x + g.dx) * 3 + g.axis;
        }
    }

    // inside(line, x) tells whether voxel x of a raster scan line is inside.
    template <typename Inside>
    BlockResult Run(const Inside& inside) {
        m_result = BlockResult();
        const int z0 = m_start.z, z1 = m_end.z;
        FillPlane(m_low, z0, inside);
        for (int z = z0; z < z1; ++z) {
            FillPlane(m_high, z + 1, inside);
            MarchSlab(z);
            std::swap(m_low, m_high);
            std::swap(m_tables[LowX], m_tables[HighX]);
            std::swap(m_tables[LowY], m_tables[HighY]);
        }
        SortByKey();
        return std::move(m_result);
    }

private:
    // Inside flags of raster plane z over the box's voxels and their +x, +y border; voxels
    // beyond the global grid count as outside.
    template <typename Inside>
    void FillPlane(std::vector<uint8_t>& plane, int z, const Inside& inside) {
        std::fill(plane.begin(), plane.end(), uint8_t(0));
        if (z < 0 || m_offset.z + z >= m_dims.z) return;
        // A first cube at -1 reads the outside layer before the grid's first voxel.
        const int xBegin = m_start.x < 0 ? 1 : 0;
        const int xEnd = std::min(m_px, m_dims.x - (m_offset.x + m_start.x));
        for (int y = m_start.y < 0 ? 1 : 0; y < m_py; ++y) {
            const int ry = m_start.y + y;
            if (m_offset.y + ry >= m_dims.y) break;
            const unsigned char* line = m_raster.GetScanLinePtr(ry, z);
            uint8_t* row = plane.data() + size_t(y) * size_t(m_px);
            for (int x = xBegin; x < xEnd; ++x) row[x] = inside(line, m_start.x + x) ? 1 : 0;
        }
    }

    void MarchSlab(int z) {
        const size_t px = size_t(m_px);
        for (int y = 0; y < m_ny; ++y) {
            const uint8_t* l0 = m_low.data() + size_t(y) * px;
            const uint8_t* l1 = l0 + px;
            const uint8_t* h0 = m_high.data() + size_t(y) * px;
            const uint8_t* h1 = h0 + px;
            uint8_t* codes = m_codes.data();
            for (size_t x = 0; x < px; ++x) codes[x] = uint8_t(l0[x] | (l1[x] << 1) | (h0[x] << 2) | (h1[x] << 3));
            for (int x = 0; x < m_nx;) {
                // Eight cubes at once when their nine columns all agree on all-out or all-in.
                if (x + 8 <= m_nx) {
                    uint64_t a, b;
                    std::memcpy(&a, codes + x, 8);
                    std::memcpy(&b, codes + x + 1, 8);
                    if (a == b && (a == 0 || a == 0x0f0f0f0f0f0f0f0full)) {
                        x += 8;
                        continue;
                    }
                }
                const int index = k_lowBits[codes[x]] | k_highBits[codes[x + 1]];
                if (index != 0 && index != 255) Cube(index, x, y, z);
                ++x;
            }
        }
    }

    void Cube(int index, int x, int y, int z) {
        const glm::ivec3 cube = m_offset + glm::ivec3(m_start.x + x, m_start.y + y, z);
        const int64_t base = ((int64_t(cube.z + 1) * m_keyDims.y + (cube.y + 1)) * m_keyDims.x + (cube.x + 1)) * 3;
        const size_t entry = size_t(y) * size_t(m_px) + size_t(x);
        uint32_t ids[12];
        const uint16_t cut = k_edgeTable[size_t(index)];
        for (int e = 0; e < 12; ++e)
            if (cut & (1u << e)) ids[e] = Vertex(cube, base, entry, e);
        const auto& row = k_triangleTable[size_t(index)];
        for (int i = 0; row[size_t(i)] >= 0; i += 3)
            m_result.triangles.push_back({ids[row[size_t(i)]], ids[row[size_t(i) + 1]], ids[row[size_t(i) + 2]]});
    }

    uint32_t Vertex(const glm::ivec3& cube, int64_t base, size_t entry, int e) {
        const EdgeSlot& slot = k_slots[e];
        uint32_t& id = m_tables[slot.table][entry + size_t(slot.dy) * size_t(m_px) + size_t(slot.dx)];
        const int64_t key = base + m_keyStep[e];
        if (id != k_none && id < m_result.keys.size() && m_result.keys[id] == key) return id;
        id = uint32_t(m_result.keys.size());
        m_result.keys.push_back(key);
        m_result.vertices.push_back({EdgeVertexPosition(cube, e)});
        return id;
    }

    // Ascending key order, which the merge expects; the sweep leaves only the far-face edges of
    // each row and plane out of order.
    void SortByKey() {
        std::vector<int64_t>& keys = m_result.keys;
        if (std::is_sorted(keys.begin(), keys.end())) return;
        std::vector<uint32_t> order(keys.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        std::vector<uint32_t> renumber(keys.size());
        std::vector<int64_t> sortedKeys(keys.size());
        std::vector<EdgeVertex> sortedVertices(keys.size());
        for (size_t i = 0; i < order.size(); ++i) {
            renumber[order[i]] = uint32_t(i);
            sortedKeys[i] = keys[order[i]];
            sortedVertices[i] = m_result.vertices[order[i]];
        }
        keys.swap(sortedKeys);
        m_result.vertices.swap(sortedVertices);
        for (BlockTriangle& t : m_result.triangles) t = {renumber[t.a], renumber[t.b], renumber[t.c]};
    }

    const Raster& m_raster;
    const glm::ivec3 m_offset, m_dims;
    // The cubes marched, in raster voxels: the box, from -1 on an axis where it starts the grid.
    const glm::ivec3 m_start, m_end;
    const int m_nx, m_ny, m_px, m_py;
    const glm::ivec3 m_keyDims;
    std::vector<uint8_t> m_low, m_high, m_codes;
    std::array<std::vector<uint32_t>, 5> m_tables;
    int64_t m_keyStep[12];
    BlockResult m_result;
};

// Checks what both marchers need; false (logged) when the block cannot be marched safely.
bool CheckBlock(const Raster& raster, const CubeBox& box, const glm::ivec3& offset, const glm::ivec3& dims,
                const char* what) {
    if (!raster.Valid()) {
        Print(LogWarning, "%s: no raster", what);
        return false;
    }
    const glm::ivec3 size = raster.GetSize();
    for (int a = 0; a < 3; ++a) {
        const int low = box[size_t(a)], high = box[size_t(a) + 3];
        // The cube at x reads voxel x + 1: the raster must hold one voxel past the box.
        if (low < 0 || high < low || int64_t(high) + 1 > size[a]) {
            Print(LogWarning, "%s: box %d..%d on axis %d does not fit a raster of %d voxels with its border", what, low,
                  high, a, size[a]);
            return false;
        }
        if (offset[a] < 0 || dims[a] < 1 || int64_t(offset[a]) + high > dims[a]) {
            Print(LogWarning, "%s: the block at %d..%d leaves the grid of %d voxels on axis %d", what,
                  offset[a] + low, offset[a] + high, dims[a], a);
            return false;
        }
    }
    // Keys of the whole grid must fit 63 bits.
    const __int128 keys = __int128(int64_t(dims.x) + 2) * (int64_t(dims.y) + 2) * (int64_t(dims.z) + 2) * 3;
    if (keys > __int128(INT64_MAX)) {
        Print(LogWarning, "%s: a grid of %d x %d x %d voxels is too large to key", what, dims.x, dims.y, dims.z);
        return false;
    }
    return true;
}

bool IsEmptyBox(const CubeBox& box) { return box[0] == box[3] || box[1] == box[4] || box[2] == box[5]; }

}  // namespace

int64_t EdgeKey(const glm::ivec3& cube, int edge, const glm::ivec3& dims) {
    if (edge < 0 || edge > 11) return -1;
    const EdgeGeometry& g = k_edges[edge];
    const glm::ivec3 grid = KeyGrid(dims);
    return ((int64_t(cube.z + g.dz + 1) * grid.y + (cube.y + g.dy + 1)) * grid.x + (cube.x + g.dx + 1)) * 3 + g.axis;
}

glm::vec3 EdgeVertexPosition(const glm::ivec3& cube, int edge) {
    glm::vec3 p = glm::vec3(cube) + 0.5f;
    if (edge < 0 || edge > 11) return p;
    const EdgeGeometry& g = k_edges[edge];
    p += glm::vec3(float(g.dx), float(g.dy), float(g.dz));
    p[g.axis] += 0.5f;
    return p;
}

bool MarchBlock(const Raster& raster, const CubeBox& box, const glm::ivec3& offset, const glm::ivec3& dims,
                MeshBlockResults& results, int channelByteOffset) {
    if (!CheckBlock(raster, box, offset, dims, "MarchBlock")) return false;
    const size_t b = raster.GetBytesPerVoxel();
    if (channelByteOffset < 0 || size_t(channelByteOffset) >= b) {
        Print(LogWarning, "MarchBlock: byte %d is not within a voxel of %zu bytes", channelByteOffset, b);
        return false;
    }
    if (IsEmptyBox(box)) return true;
    SlabMarcher marcher(raster, box, offset, dims);
    BlockResult result;
    const size_t at = size_t(channelByteOffset);
    if (b == 1)
        result = marcher.Run([](const unsigned char* line, int x) { return line[x] != 0; });
    else
        result = marcher.Run([b, at](const unsigned char* line, int x) { return line[size_t(x) * b + at] != 0; });
    if (!result.triangles.empty()) results.Append(0, std::move(result));
    return true;
}

bool MarchBlockLabels(const Raster& raster, const CubeBox& box, const std::vector<uint16_t>& labels,
                      const glm::ivec3& offset, const glm::ivec3& dims, MeshBlockResults& results) {
    if (!CheckBlock(raster, box, offset, dims, "MarchBlockLabels")) return false;
    const size_t b = raster.GetBytesPerVoxel();
    if (b < 2) {
        Print(LogWarning, "MarchBlockLabels: voxels of %zu byte hold no 16-bit label", b);
        return false;
    }
    for (uint16_t label : labels) {
        if (label == 0 || int(label) > results.GetSlotCount()) {
            Print(LogWarning, "MarchBlockLabels: label %u has no slot among %d", unsigned(label), results.GetSlotCount());
            return false;
        }
    }
    if (IsEmptyBox(box)) return true;
    // One pass finds the labels the block holds at all; the others have no surface here.
    std::vector<uint8_t> present(65536, 0);
    for (int z = box[2]; z <= box[5]; ++z)
        for (int y = box[1]; y <= box[4]; ++y) {
            const unsigned char* line = raster.GetScanLinePtr(y, z);
            for (int x = box[0]; x <= box[3]; ++x) {
                uint16_t value;
                std::memcpy(&value, line + size_t(x) * b, 2);
                present[value] = 1;
            }
        }
    SlabMarcher marcher(raster, box, offset, dims);
    for (uint16_t label : labels) {
        if (!present[label]) continue;
        BlockResult result = marcher.Run([b, label](const unsigned char* line, int x) {
            uint16_t value;
            std::memcpy(&value, line + size_t(x) * b, 2);
            return value == label;
        });
        if (!result.triangles.empty()) results.Append(int(label) - 1, std::move(result));
    }
    return true;
}

}  // namespace MarchingCubes
