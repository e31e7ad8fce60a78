/*
 * Builds a closed triangle mesh round the voxels that pass a test. The Extract functions turn a
 * raster or a callback into one inside test for a Builder, which visits the cells in z, y, x
 * order, cuts them into tetrahedra and emits triangles where a tetrahedron has corners on both
 * sides. A map from cell edge to vertex number, kept for the whole run, lets neighbouring
 * tetrahedra and cells share vertices. EnclosedVolume relies on the outward winding that the
 * Builder gives its triangles.
 */
#include "foundation/voxels/marchingcubes/marchingcubes.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "foundation/voxels/raster.h"

namespace MarchingCubes {

namespace {

// Cell corners: bit 0 is +x, bit 1 +y, bit 2 +z. The six tetrahedra share the diagonal 0-7
// and walk once round it; every edge joins a corner to one above it on each axis, which lets
// an edge be keyed by its lower end and its direction.
constexpr std::array<std::array<int, 4>, 6> k_tetrahedra{{
    {0, 7, 1, 3}, {0, 7, 3, 2}, {0, 7, 2, 6}, {0, 7, 6, 4}, {0, 7, 4, 5}, {0, 7, 5, 1}}};

glm::ivec3 Corner(int bits) { return glm::ivec3(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1); }

// Serves a single run, since Run moves the mesh out while the vertex map keeps its numbers. The
// test is held by reference and must outlive the Builder.
class Builder {
public:
    Builder(const glm::ivec3& size, const InsideTest& inside) : m_size(size), m_inside(inside) {}

    TriangleMesh Run() {
        // Cells span one voxel beyond each face so that the surface closes there.
        for (int z = -1; z < m_size.z; ++z)
            for (int y = -1; y < m_size.y; ++y)
                for (int x = -1; x < m_size.x; ++x) Cell(glm::ivec3(x, y, z));
        return std::move(m_mesh);
    }

private:
    bool Inside(const glm::ivec3& p) const {
        // Corners of the outermost cells lie at -1 or at the size itself; answering here closes
        // the surface and keeps the callback within the box.
        if (p.x < 0 || p.y < 0 || p.z < 0 || p.x >= m_size.x || p.y >= m_size.y || p.z >= m_size.z) return false;
        return m_inside(p.x, p.y, p.z);
    }

    uint64_t Key(const glm::ivec3& low, int direction) const {
        // Low ends start at -1, hence the + 1 and the two extra places per axis. The direction is
        // 1 to 7 and fills the three low bits: in a 1x1x1 box the edge from (0, 0, 0) in direction
        // 7 has index (1 * 3 + 1) * 3 + 1 = 13 and key 13 * 8 + 7 = 111.
        const uint64_t sx = uint64_t(m_size.x) + 2, sy = uint64_t(m_size.y) + 2;
        const uint64_t index = (uint64_t(low.z + 1) * sy + uint64_t(low.y + 1)) * sx + uint64_t(low.x + 1);
        return index * 8 + uint64_t(direction);
    }

    uint32_t EdgeVertex(const glm::ivec3& origin, int a, int b) {
        // For 7 and 1, 7 & 1 is 1 and not 7, so they swap and the direction becomes 7 & ~1 = 6.
        // Without a fixed order one edge could get two keys and two vertices.
        if ((a & b) != a) std::swap(a, b);  // a is the lower end
        const glm::ivec3 low = origin + Corner(a);
        const auto [it, added] = m_vertices.emplace(Key(low, b & ~a), uint32_t(m_mesh.positions.size()));
        if (added) m_mesh.positions.push_back((glm::vec3(low) + glm::vec3(origin + Corner(b))) * 0.5f);
        return it->second;
    }

    void Triangle(uint32_t a, uint32_t b, uint32_t c, const glm::vec3& outward) {
        const glm::vec3& pa = m_mesh.positions[a];
        const glm::vec3 n = glm::cross(m_mesh.positions[b] - pa, m_mesh.positions[c] - pa);
        // Callers pass the corners in no particular winding; exchanging two turns the normal round
        // without moving the triangle.
        if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
        m_mesh.indices.insert(m_mesh.indices.end(), {a, b, c});
    }

    void Cell(const glm::ivec3& origin) {
        std::array<bool, 8> in;
        int count = 0;
        for (int i = 0; i < 8; ++i) count += (in[size_t(i)] = Inside(origin + Corner(i))) ? 1 : 0;
        if (count == 0 || count == 8) return;
        for (const auto& tet : k_tetrahedra) {
            int inner[4], outer[4], ni = 0, no = 0;
            glm::vec3 inSum(0.0f), outSum(0.0f);
            for (int v : tet) {
                if (in[size_t(v)]) {
                    inner[ni++] = v;
                    inSum += glm::vec3(Corner(v));
                } else {
                    outer[no++] = v;
                    outSum += glm::vec3(Corner(v));
                }
            }
            if (ni == 0 || no == 0) continue;
            // Points from the mean of the inside corners to the mean of the outside ones; neither
            // count is zero here.
            const glm::vec3 outward = outSum / float(no) - inSum / float(ni);
            if (ni == 1 || no == 1) {
                // One corner apart: one triangle across its three edges.
                const bool single = ni == 1;
                const int apex = single ? inner[0] : outer[0];
                const int* others = single ? outer : inner;
                Triangle(EdgeVertex(origin, apex, others[0]), EdgeVertex(origin, apex, others[1]),
                         EdgeVertex(origin, apex, others[2]), outward);
            } else {
                // Two and two: a quad over the four crossing edges, as two triangles.
                const uint32_t p = EdgeVertex(origin, inner[0], outer[0]);
                // Consecutive vertices of p, q, r, s share an inner or an outer corner, so they
                // follow the rim of the quad and p-r is its diagonal. Another order could make the
                // two triangles overlap.
                const uint32_t q = EdgeVertex(origin, inner[0], outer[1]);
                const uint32_t r = EdgeVertex(origin, inner[1], outer[1]);
                const uint32_t s = EdgeVertex(origin, inner[1], outer[0]);
                Triangle(p, q, r, outward);
                Triangle(p, r, s, outward);
            }
        }
    }

    glm::ivec3 m_size;
    const InsideTest& m_inside;
    TriangleMesh m_mesh;
    std::unordered_map<uint64_t, uint32_t> m_vertices;
};

template <typename T>
T Sample(const Raster& raster, int x, int y, int z, size_t channels, size_t channel = 0) {
    T value;
    // Copied as bytes, so the sample needs no alignment. For a uint16_t at x = 2, channel 1 of 3,
    // the offset is (2 * 3 + 1) * 2 = 14 bytes.
    std::memcpy(&value, raster.GetScanLinePtr(y, z, true) + (size_t(x) * channels + channel) * sizeof(T), sizeof(T));
    return value;
}

}  // namespace

TriangleMesh Extract(const glm::ivec3& size, const InsideTest& inside) {
    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || !inside) return {};
    return Builder(size, inside).Run();
}

TriangleMesh ExtractLabel(const Raster& labels, uint16_t tag) {
    if (!labels.Valid() || labels.GetDataType() != Raster::R16) return {};
    return Extract(labels.GetSize(), [&](int x, int y, int z) { return Sample<uint16_t>(labels, x, y, z, 1) == tag; });
}

TriangleMesh ExtractLevel(const Raster& volume, double level, int channel) {
    if (!volume.Valid() || channel < 0) return {};
    const size_t k = size_t(channel);
    const Raster::DataType type = volume.GetDataType();
    switch (type) {
        case Raster::R8: case Raster::RG8: case Raster::RGB8: case Raster::RGBA8: {
            const size_t channels = volume.GetBytesPerVoxel();
            if (k >= channels) return {};
            return Extract(volume.GetSize(), [&, channels](int x, int y, int z) {
                // Compared as double, so a level of 127.5 separates 127 from 128.
                return double(Sample<uint8_t>(volume, x, y, z, channels, k)) >= level;
            });
        }
        case Raster::R16: case Raster::RG16: case Raster::RGB16: case Raster::RGBA16: {
            const size_t channels = volume.GetBytesPerVoxel() / 2;
            if (k >= channels) return {};
            return Extract(volume.GetSize(), [&, channels](int x, int y, int z) {
                return double(Sample<uint16_t>(volume, x, y, z, channels, k)) >= level;
            });
        }
        case Raster::RF: case Raster::RGF: case Raster::RGBF: case Raster::RGBAF: {
            const size_t channels = volume.GetBytesPerVoxel() / 4;
            if (k >= channels) return {};
            return Extract(volume.GetSize(), [&, channels](int x, int y, int z) {
                // A NaN sample fails the comparison and counts as outside.
                return double(Sample<float>(volume, x, y, z, channels, k)) >= level;
            });
        }
        default: return {};
    }
}

double EnclosedVolume(const TriangleMesh& mesh) {
    double volume = 0.0;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const glm::dvec3 a(mesh.positions[mesh.indices[t]]), b(mesh.positions[mesh.indices[t + 1]]),
            c(mesh.positions[mesh.indices[t + 2]]);
        // Signed volume of the tetrahedron from the origin to the triangle; over a closed mesh the
        // parts outside cancel, wherever the origin lies. A lone voxel gives 0.5: 24 tetrahedra of
        // volume 1/6 meet at its centre, and cutting their edges at the middle leaves 1/8 of each
        // inside.
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return volume;
}

}  // namespace MarchingCubes
