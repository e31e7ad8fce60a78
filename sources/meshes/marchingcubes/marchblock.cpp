// Marching one block over its inside flags (read once into a padded local copy). A first sweep
// finds every cube's index and so the block's triangle count, which sizes the result once. The
// second numbers the block's cut edges key plane by key plane in ascending key order (z, y, x,
// axis), so that the vertices need no sort, and writes the triangles of the slab of cubes
// between two key planes over those numbers: a slab's cubes need the numbers of its lower key
// plane (x, y and z edges) and of its upper one (x and y edges), so the numbering runs one
// plane ahead of the cubes.
#include <algorithm>
#include <cstring>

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

// Each worker keeps its buffers from block to block, so that a block touches no new memory but
// its result.
struct Scratch {
    UnsetVector<uint8_t> flags;
    UnsetVector<uint8_t> cubes;
    UnsetVector<uint32_t> numbers[2];
    UnsetVector<uint32_t> codes;
};

// Triangles of each cube index.
const std::array<uint8_t, 256>& TriangleCounts() {
    static const std::array<uint8_t, 256> counts = [] {
        std::array<uint8_t, 256> c{};
        for (size_t i = 0; i < 256; ++i) {
            size_t n = 0;
            while (n < 16 && k_triangleTable[i][n] >= 0) ++n;
            c[i] = uint8_t(n / 3);
        }
        return c;
    }();
    return counts;
}

class BlockMarcher {
public:
    // A worker keeps buffers of the usual block sizes; those of a block far larger go with it.
    ~BlockMarcher() {
        constexpr size_t k_keep = size_t(32) << 20;
        if (m_scratch.codes.capacity() * sizeof(uint32_t) > k_keep || m_scratch.flags.capacity() > k_keep ||
            m_scratch.cubes.capacity() > k_keep)
            m_scratch = Scratch();
    }

    BlockMarcher(const CubeBox& box, const glm::ivec3& offset, const glm::ivec3& dims)
        : m_offset(offset), m_dims(dims), m_start(FirstCubes(box, offset)), m_end(box[3], box[4], box[5]),
          m_n(m_end - m_start + 1), m_scratch(s_scratch) {
        m_row = size_t(m_n.x) + 1;
        m_plane = m_row * (size_t(m_n.y) + 1);
        m_scratch.flags.resize(m_plane * (size_t(m_n.z) + 1) + 16);
        m_cubeRow = size_t(m_n.x - 1);
        m_cubePlane = m_cubeRow * size_t(m_n.y - 1);
        m_scratch.cubes.resize(m_cubePlane * size_t(m_n.z - 1) + 16);
        const size_t numbers = size_t(m_n.x) * size_t(m_n.y) * 3;
        for (auto& n : m_scratch.numbers) n.resize(numbers);
        m_scratch.codes.resize(numbers * size_t(m_n.z) + 8);
        for (int e = 0; e < 12; ++e) {
            const EdgeGeometry& g = k_edges[e];
            m_edgePlane[e] = g.dz;
            m_edgeStep[e] = (size_t(g.dy) * size_t(m_n.x) + size_t(g.dx)) * 3 + size_t(g.axis);
        }
    }

    // fill(line, x, count, out) writes the inside flags (0 or 1) of `count` voxels of a raster
    // scan line from voxel x on.
    template <typename Fill>
    BlockResult Run(const Raster& raster, const Fill& fill) {
        ReadFlags(raster, fill);
        BlockResult result;
        if (AllAlike()) return result;
        result.dims = m_dims;
        result.firstZ = m_offset.z + m_start.z + 1;
        result.firstY = m_offset.y + m_start.y + 1;
        result.rowsZ = m_n.z;
        result.rowsY = m_n.y;
        size_t triangles = 0;
        for (int z = 0; z + 1 < m_n.z; ++z) triangles += FindCubes(z);
        if (triangles == 0) return result;
        result.rowStarts.resize(size_t(m_n.z) * size_t(m_n.y) + 1);
        result.triangles.resize(triangles);
        m_out = result.triangles.data();
        uint32_t count = 0;
        NumberPlane(0, count, result.rowStarts.data());
        for (int z = 0; z + 1 < m_n.z; ++z) {
            NumberPlane(z + 1, count, result.rowStarts.data() + size_t(z + 1) * size_t(m_n.y));
            EmitSlab(z);
        }
        result.rowStarts.back() = count;
        result.codes.assign(m_scratch.codes.begin(), m_scratch.codes.begin() + count);
        return result;
    }

private:
    // The block's voxels from the first cube to the box's end, inclusive, as 0 or 1; voxels
    // beyond the grid are 0. Past the end on each axis one more layer repeats the last, so
    // that the edges leaving the block compare equal voxels and are never cut.
    template <typename Fill>
    void ReadFlags(const Raster& raster, const Fill& fill) {
        uint8_t* flags = m_scratch.flags.data();
        // Voxels of the grid: raster coordinates from `low` up to but not including `high`.
        const glm::ivec3 low = glm::max(m_start, glm::ivec3(0)) - m_start;
        const glm::ivec3 high = glm::min(m_end + 1, m_dims - m_offset) - m_start;
        for (int z = 0; z < m_n.z; ++z) {
            uint8_t* plane = flags + size_t(z) * m_plane;
            for (int y = 0; y < m_n.y; ++y) {
                uint8_t* row = plane + size_t(y) * m_row;
                if (z < low.z || z >= high.z || y < low.y || y >= high.y || low.x >= high.x) {
                    std::memset(row, 0, size_t(m_n.x));
                } else {
                    std::memset(row, 0, size_t(low.x));
                    fill(raster.GetScanLinePtr(m_start.y + y, m_start.z + z), m_start.x + low.x, high.x - low.x, row + low.x);
                    std::memset(row + high.x, 0, size_t(m_n.x - high.x));
                }
                row[m_n.x] = row[m_n.x - 1];
            }
            std::memcpy(plane + size_t(m_n.y) * m_row, plane + size_t(m_n.y - 1) * m_row, m_row);
        }
        std::memcpy(flags + size_t(m_n.z) * m_plane, flags + size_t(m_n.z - 1) * m_plane, m_plane);
    }

    // Whether every voxel of the block (its border and outside layers included) is outside, or
    // every one inside: then no cube is cut.
    bool AllAlike() const {
        const uint8_t* flags = m_scratch.flags.data();
        const size_t bytes = m_plane * size_t(m_n.z);
        uint64_t any = 0, all = ~uint64_t(0);
        size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            uint64_t w;
            std::memcpy(&w, flags + i, 8);
            any |= w;
            all &= w;
        }
        for (; i < bytes; ++i) {
            any |= flags[i];
            all &= 0xffffffffffffff00ull | flags[i];
        }
        return any == 0 || all == 0x0101010101010101ull;
    }

    // Numbers the cut edges of key plane z (its x and y edges and the z edges from it) in key
    // order, from `count` on; rowStarts gets the first number of each of its rows.
    void NumberPlane(int z, uint32_t& count, uint32_t* rowStarts) {
        const uint8_t* plane = m_scratch.flags.data() + size_t(z) * m_plane;
        uint32_t* numbers = m_scratch.numbers[z & 1].data();
        uint32_t* codes = m_scratch.codes.data();
        const uint32_t firstCode = uint32_t(m_offset.x + m_start.x + 1) * 3;
        uint32_t n = count;
        for (int y = 0; y < m_n.y; ++y) {
            rowStarts[y] = n;
            const uint8_t* f = plane + size_t(y) * m_row;
            const uint8_t* fy = f + m_row;
            const uint8_t* fz = f + m_plane;
            uint32_t* out = numbers + size_t(y) * size_t(m_n.x) * 3;
            // A voxel whose +x, +y and +z neighbours all agree with it has no cut edge and no
            // number of its own is read: eight voxels are compared at once, and only those
            // with a cut edge are visited, in x order.
            auto visit = [&](int x) {
                const uint32_t v = f[x];
                const uint32_t code = firstCode + uint32_t(x) * 3;
                uint32_t* slot = out + size_t(x) * 3;
                slot[0] = n;
                codes[n] = code;
                n += v ^ f[x + 1];
                slot[1] = n;
                codes[n] = code + 1;
                n += v ^ fy[x];
                slot[2] = n;
                codes[n] = code + 2;
                n += v ^ fz[x];
            };
            int x = 0;
            for (; x + 8 <= m_n.x; x += 8) {
                uint64_t a, b, c, d;
                std::memcpy(&a, f + x, 8);
                std::memcpy(&b, f + x + 1, 8);
                std::memcpy(&c, fy + x, 8);
                std::memcpy(&d, fz + x, 8);
                for (uint64_t cut = (a ^ b) | (a ^ c) | (a ^ d); cut != 0; cut &= cut - 1)
                    visit(x + __builtin_ctzll(cut) / 8);
            }
            for (; x < m_n.x; ++x) visit(x);
        }
        count = n;
    }

    // Calls visit(x) for every cube of the row whose index is neither 0 nor 255 (the surface
    // passes through it), in x order: eight indices are tested at once.
    template <typename Visit>
    static void ForEachCut(const uint8_t* cubes, int cubesX, const Visit& visit) {
        constexpr uint64_t k_low7 = 0x7f7f7f7f7f7f7f7full, k_high = 0x8080808080808080ull;
        // Bit 7 of each byte set where that byte is not zero.
        auto nonZero = [](uint64_t v) { return (v | ((v & k_low7) + k_low7)) & k_high; };
        int x = 0;
        for (; x + 8 <= cubesX; x += 8) {
            uint64_t a;
            std::memcpy(&a, cubes + x, 8);
            for (uint64_t cut = nonZero(a) & nonZero(~a); cut != 0; cut &= cut - 1) visit(x + __builtin_ctzll(cut) / 8);
        }
        for (; x < cubesX; ++x)
            if (cubes[x] != 0 && cubes[x] != 255) visit(x);
    }

    // The cube indices of slab z; returns the slab's triangle count.
    size_t FindCubes(int z) {
        const uint8_t* low = m_scratch.flags.data() + size_t(z) * m_plane;
        const uint8_t* high = low + m_plane;
        const std::array<uint8_t, 256>& counts = TriangleCounts();
        const int cubesX = m_n.x - 1;
        size_t triangles = 0;
        for (int y = 0; y + 1 < m_n.y; ++y) {
            const uint8_t* l0 = low + size_t(y) * m_row;
            const uint8_t* l1 = l0 + m_row;
            const uint8_t* h0 = high + size_t(y) * m_row;
            const uint8_t* h1 = h0 + m_row;
            uint8_t* cubes = m_scratch.cubes.data() + size_t(z) * m_cubePlane + size_t(y) * m_cubeRow;
            // Bit k of a cube's index is its corner k (see k_edges): a loop the compiler widens.
            for (int x = 0; x < cubesX; ++x)
                cubes[x] = uint8_t(l0[x] | (l1[x] << 1) | (l1[x + 1] << 2) | (l0[x + 1] << 3) | (h0[x] << 4) |
                                   (h1[x] << 5) | (h1[x + 1] << 6) | (h0[x + 1] << 7));
            ForEachCut(cubes, cubesX, [&](int x) { triangles += counts[cubes[x]]; });
        }
        return triangles;
    }

    void EmitSlab(int z) {
        const uint32_t* planes[2] = {m_scratch.numbers[z & 1].data(), m_scratch.numbers[(z + 1) & 1].data()};
        const int cubesX = m_n.x - 1;
        BlockTriangle* out = m_out;
        for (int y = 0; y + 1 < m_n.y; ++y) {
            const uint8_t* cubes = m_scratch.cubes.data() + size_t(z) * m_cubePlane + size_t(y) * m_cubeRow;
            const size_t rowEntry = size_t(y) * size_t(m_n.x) * 3;
            ForEachCut(cubes, cubesX, [&](int x) {
                const size_t entry = rowEntry + size_t(x) * 3;
                const auto& row = k_triangleTable[cubes[x]];
                for (size_t i = 0; row[i] >= 0; i += 3) {
                    auto number = [&](int e) { return planes[m_edgePlane[e]][entry + m_edgeStep[e]]; };
                    *out++ = {number(row[i]), number(row[i + 1]), number(row[i + 2])};
                }
            });
        }
        m_out = out;
    }

    static thread_local Scratch s_scratch;

    const glm::ivec3 m_offset, m_dims;
    // The cubes marched, in raster voxels: the box, from -1 on an axis where it starts the grid.
    const glm::ivec3 m_start, m_end;
    // Voxels (and key planes, rows and edges per row) the block spans on each axis.
    const glm::ivec3 m_n;
    size_t m_row = 0, m_plane = 0, m_cubeRow = 0, m_cubePlane = 0;
    Scratch& m_scratch;
    BlockTriangle* m_out = nullptr;
    int m_edgePlane[12];
    size_t m_edgeStep[12];
};

thread_local Scratch BlockMarcher::s_scratch;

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

// A box larger than this many cubes along an axis is marched (and appended) in pieces: a
// block's vertex numbers stay within 32 bits and a worker's buffers within a few hundred MB.
constexpr int32_t k_largestPiece = 256;

}  // namespace

int64_t EdgeKey(const glm::ivec3& cube, int edge, const glm::ivec3& dims) {
    if (edge < 0 || edge > 11) return -1;
    const EdgeGeometry& g = k_edges[edge];
    const glm::ivec3 grid = KeyGrid(dims);
    return ((int64_t(cube.z + g.dz + 1) * grid.y + (cube.y + g.dy + 1)) * grid.x + (cube.x + g.dx + 1)) * 3 + g.axis;
}

glm::vec3 KeyPosition(int64_t key, const glm::ivec3& dims) {
    const glm::ivec3 grid = KeyGrid(dims);
    const int axis = int(key % 3);
    int64_t rest = key / 3;
    const int64_t x = rest % grid.x;
    rest /= grid.x;
    const int64_t y = rest % grid.y, z = rest / grid.y;
    glm::vec3 p(float(x) - 0.5f, float(y) - 0.5f, float(z) - 0.5f);
    p[axis] += 0.5f;
    return p;
}

std::vector<int64_t> BlockResult::Keys() const {
    std::vector<int64_t> keys(codes.size());
    const int64_t rowLength = int64_t(dims.x + 2) * 3;
    for (int32_t r = 0; r < rowsZ * rowsY; ++r) {
        const int64_t row = int64_t(firstZ + r / rowsY) * (dims.y + 2) + (firstY + r % rowsY);
        for (uint32_t i = rowStarts[size_t(r)]; i < rowStarts[size_t(r) + 1]; ++i) keys[i] = row * rowLength + codes[i];
    }
    return keys;
}

glm::vec3 EdgeVertexPosition(const glm::ivec3& cube, int edge) {
    glm::vec3 p = glm::vec3(cube) + 0.5f;
    if (edge < 0 || edge > 11) return p;
    const EdgeGeometry& g = k_edges[edge];
    p += glm::vec3(float(g.dx), float(g.dy), float(g.dz));
    p[g.axis] += 0.5f;
    return p;
}

std::vector<CubeBox> SplitBox(const CubeBox& box, int32_t side) {
    std::vector<CubeBox> pieces;
    if (side < 1 || IsEmptyBox(box) || box[3] < box[0] || box[4] < box[1] || box[5] < box[2]) return pieces;
    for (int32_t z = box[2]; z < box[5]; z += side)
        for (int32_t y = box[1]; y < box[4]; y += side)
            for (int32_t x = box[0]; x < box[3]; x += side)
                pieces.push_back({x, y, z, int32_t(std::min<int64_t>(int64_t(x) + side, box[3])),
                                  int32_t(std::min<int64_t>(int64_t(y) + side, box[4])),
                                  int32_t(std::min<int64_t>(int64_t(z) + side, box[5]))});
    return pieces;
}

bool MarchBlock(const Raster& raster, const CubeBox& box, const glm::ivec3& offset, const glm::ivec3& dims,
                MeshBlockResults& results, int channelByteOffset) {
    if (!CheckBlock(raster, box, offset, dims, "MarchBlock")) return false;
    const size_t b = raster.GetBytesPerVoxel();
    if (channelByteOffset < 0 || size_t(channelByteOffset) >= b) {
        Print(LogWarning, "MarchBlock: byte %d is not within a voxel of %zu bytes", channelByteOffset, b);
        return false;
    }
    const size_t at = size_t(channelByteOffset);
    for (const CubeBox& piece : SplitBox(box, k_largestPiece)) {
        BlockMarcher marcher(piece, offset, dims);
        BlockResult result;
        if (b == 1)
            result = marcher.Run(raster, [](const unsigned char* line, int x, int count, uint8_t* out) {
                for (int i = 0; i < count; ++i) out[i] = line[x + i] != 0;
            });
        else
            result = marcher.Run(raster, [b, at](const unsigned char* line, int x, int count, uint8_t* out) {
                const unsigned char* p = line + size_t(x) * b + at;
                for (int i = 0; i < count; ++i) out[i] = p[size_t(i) * b] != 0;
            });
        if (!result.triangles.empty()) results.Append(0, std::move(result));
    }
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
    for (const CubeBox& piece : SplitBox(box, k_largestPiece)) {
        BlockMarcher marcher(piece, offset, dims);
        for (uint16_t label : labels) {
            if (!present[label]) continue;
            BlockResult result = marcher.Run(raster, [b, label](const unsigned char* line, int x, int count, uint8_t* out) {
                const unsigned char* p = line + size_t(x) * b;
                for (int i = 0; i < count; ++i) {
                    uint16_t value;
                    std::memcpy(&value, p + size_t(i) * b, 2);
                    out[i] = value == label;
                }
            });
            if (!result.triangles.empty()) results.Append(int(label) - 1, std::move(result));
        }
    }
    return true;
}

}  // namespace MarchingCubes
