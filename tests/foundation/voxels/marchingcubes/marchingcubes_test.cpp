// Surfaces cut from labelled and thresholded volumes: closed, outward-facing, enclosing
// about the volume of the voxels they wrap, and read at the raster's own sample type.
#include "foundation/voxels/marchingcubes/marchingcubes.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "foundation/voxels/raster.h"

namespace {

using MarchingCubes::TriangleMesh;

// Every directed edge appears once and its reverse once: the surface is closed and its
// triangles are wound consistently.
bool IsClosedAndOriented(const TriangleMesh& mesh) {
    // Keyed by vertex index, not by position: two triangles that meet at equal but separately
    // stored vertices count as an open edge.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    // A triangle a, b, c adds a-b, b-c and c-a. Neighbours wound the same way run along their
    // shared edge in opposite directions, so each direction turns up once.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++edges[{mesh.indices[t + k], mesh.indices[t + (k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        // A count of two means that two triangles run along the edge in the same direction, so one
        // is flipped or more than two meet there.
        if (count != 1) return false;
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != 1) return false;
    }
    // A mesh without triangles is not accepted as closed, so a passing check also shows that
    // something was extracted.
    return !edges.empty();
}

// T and channels must match the raster type, as the writes trust them. The callback is a plain
// function pointer, so callers name T explicitly: a lambda does not let the compiler deduce it.
template <typename T>
Raster Filled(Raster::DataType type, const glm::ivec3& size, int channels, T (*value)(int, int, int, int)) {
    Raster r = Raster::ConstructEmpty(type, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c) {
                    const T v = value(x, y, z, c);
                    // For x = 2 and c = 1 in a two-channel 16-bit raster the offset is (2 * 2 + 1)
                    // * 2 = 10 bytes into the row. Each row is looked up anew, so row padding does
                    // not matter.
                    std::memcpy(r.GetScanLinePtr(y, z) + (size_t(x) * channels + c) * sizeof(T), &v, sizeof(T));
                }
    return r;
}

// Uses the same test, distance at most radius, as the inside function handed to Extract, so it
// counts exactly the voxels the surface wraps.
int SphereVoxelCount(const glm::ivec3& size, const glm::vec3& centre, float radius) {
    int n = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) n += glm::length(glm::vec3(x, y, z) - centre) <= radius ? 1 : 0;
    return n;
}

TEST(MarchingCubes, SphereIsClosedOutwardAndEnclosesItsVoxels) {
    const glm::ivec3 size(24);
    // The middle of voxel centres 0 to 23. With radius 9 the ball covers voxels 3 to 20 on each
    // axis and stays clear of the border.
    const glm::vec3 centre(11.5f);
    const TriangleMesh mesh = MarchingCubes::Extract(
        size, [&](int x, int y, int z) { return glm::length(glm::vec3(x, y, z) - centre) <= 9.0f; });
    ASSERT_GT(mesh.TriangleCount(), 100u);
    EXPECT_TRUE(IsClosedAndOriented(mesh));
    // Counter-clockwise from outside gives a positive enclosed volume; the cut runs half way
    // between inside and outside voxel centres, so it matches the voxel count within a few %.
    const double volume = MarchingCubes::EnclosedVolume(mesh);
    const int voxels = SphereVoxelCount(size, centre, 9.0f);
    // A surface wound inward would give a negative volume and fail here, even though it passes the
    // closed check.
    EXPECT_NEAR(volume, double(voxels), 0.06 * voxels);
    // A vertex half way between two neighbouring centres is at most half a voxel from an inside
    // one, so 9.5 is the expected limit and 10 leaves some slack.
    for (const glm::vec3& p : mesh.positions) EXPECT_LE(glm::length(p - centre), 10.0f);
}

TEST(MarchingCubes, ShapesTouchingTheBorderAndSingleVoxelsStillClose) {
    struct Case {
        const char* name;
        glm::ivec3 size;
        MarchingCubes::InsideTest inside;
    };
    // The last two cases are the ambiguous ones: the diagonal pair (0,0,0) and (1,1,1) meets in a
    // corner only, and the 63 checkerboard voxels touch along edges but never share a face. The
    // all-inside volumes close only if everything beyond the border counts as outside.
    const Case cases[] = {
        {"single voxel", glm::ivec3(3), [](int x, int y, int z) { return x == 1 && y == 1 && z == 1; }},
        {"whole volume", glm::ivec3(4, 5, 6), [](int, int, int) { return true; }},
        {"one voxel volume", glm::ivec3(1), [](int, int, int) { return true; }},
        {"two diagonal voxels", glm::ivec3(2), [](int x, int y, int z) { return x == y && y == z; }},
        {"checkerboard", glm::ivec3(5), [](int x, int y, int z) { return (x + y + z) % 2 == 0; }},
    };
    for (const Case& c : cases) {
        const TriangleMesh mesh = MarchingCubes::Extract(c.size, c.inside);
        EXPECT_TRUE(IsClosedAndOriented(mesh)) << c.name;
        EXPECT_GT(MarchingCubes::EnclosedVolume(mesh), 0.0) << c.name;
    }
    // Nothing inside and a size of zero along one axis both give an empty mesh. The triangle count
    // is tested because the closed check rejects empty meshes.
    EXPECT_EQ(MarchingCubes::Extract(glm::ivec3(4), [](int, int, int) { return false; }).TriangleCount(), 0u);
    EXPECT_EQ(MarchingCubes::Extract(glm::ivec3(0, 4, 4), [](int, int, int) { return true; }).TriangleCount(), 0u);
}

TEST(MarchingCubes, LabelSurfaceTakesOnlyItsTag) {
    // Voxels 0 to 3 hold 3, voxels 4 to 7 hold 300 and the rest 0. 300 does not fit in a byte (its
    // low byte is 44), so labels must be compared at 16 bits.
    const Raster labels = Filled<uint16_t>(Raster::R16, glm::ivec3(12), 1, [](int x, int, int, int) -> uint16_t {
        return x < 4 ? 3 : (x < 8 ? 300 : 0);
    });
    const TriangleMesh three = MarchingCubes::ExtractLabel(labels, 3);
    const TriangleMesh big = MarchingCubes::ExtractLabel(labels, 300);
    EXPECT_TRUE(IsClosedAndOriented(three));
    EXPECT_TRUE(IsClosedAndOriented(big));
    // Voxel centres lie at whole coordinates, so the cut between voxels 3 and 4 is at 3.5: the
    // upper limit of one label and the lower limit of the other.
    for (const glm::vec3& p : three.positions) EXPECT_LE(p.x, 3.5f);
    for (const glm::vec3& p : big.positions) EXPECT_GE(p.x, 3.5f);
    EXPECT_EQ(MarchingCubes::ExtractLabel(labels, 4).TriangleCount(), 0u);
    // Not a label raster.
    EXPECT_EQ(MarchingCubes::ExtractLabel(Raster::ConstructEmpty(Raster::R8, glm::ivec3(4)), 0).TriangleCount(), 0u);
}

// A slab x < 5 of value 1000 in the chosen channel; the other channels hold 1000 everywhere,
// so a reader that takes the wrong channel (or single bytes) meshes the whole volume or none.
TEST(MarchingCubes, LevelsAreReadAtTheSampleTypeAndChannel) {
    const glm::ivec3 size(10, 6, 6);
    // 1000 is stored as the bytes 3 and 232, both below the level of 500, so a reader of single
    // bytes would find no voxel inside.
    const Raster u16 = Filled<uint16_t>(Raster::RG16, size, 2, [](int x, int, int, int c) -> uint16_t {
        return c == 1 ? (x < 5 ? 1000 : 10) : 1000;
    });
    const Raster f32 = Filled<float>(Raster::RGBF, size, 3, [](int x, int, int, int c) -> float {
        return c == 2 ? (x < 5 ? 0.75f : 0.25f) : 0.75f;
    });
    const Raster u8 = Filled<uint8_t>(Raster::R8, size, 1, [](int x, int, int, int) -> uint8_t { return x < 5 ? 200 : 20; });
    struct Case {
        const char* name;
        const Raster* raster;
        double level;
        int channel;
    };
    const Case cases[] = {{"16-bit channel 1", &u16, 500.0, 1}, {"float channel 2", &f32, 0.5, 2}, {"8-bit", &u8, 100.0, 0}};
    for (const Case& c : cases) {
        const TriangleMesh mesh = MarchingCubes::ExtractLevel(*c.raster, c.level, c.channel);
        ASSERT_TRUE(IsClosedAndOriented(mesh)) << c.name;
        float maxX = 0.0f;
        for (const glm::vec3& p : mesh.positions) maxX = std::max(maxX, p.x);
        // The last bright voxel is x = 4 and the first dark one x = 5, so the cut is at 4.5.
        // Reading a channel that is bright everywhere would put it at 9.5.
        EXPECT_FLOAT_EQ(maxX, 4.5f) << c.name;
    }
    EXPECT_EQ(MarchingCubes::ExtractLevel(u16, 500.0, 2).TriangleCount(), 0u) << "no such channel";
}

}  // namespace
