// Marching cubes block by block: welded, closed surfaces that do not depend on how the volume
// was cut into blocks, per label, with the merge's components, smoothing, normals and transform.
#include "meshes/marchingcubes/marchingcubes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "meshes/marchingcubes/mctables.h"
#include "meshes/marchingcubes/meshchecks.h"
#include "meshes/marchingcubes/parallelfor.h"

namespace {

using namespace MarchingCubes;
using MeshChecks::Ball;
using MeshChecks::Inspect;
using MeshChecks::MakeVolume;
using MeshChecks::MarchInBlocks;

// The normal sits in the bits of w as three signed bytes, x lowest. Copying the bits avoids
// reading a float through an integer pointer, and the cast to int8_t restores the sign: 0x81
// becomes -127.
std::array<int, 3> NormalBytes(const glm::vec4& v) {
    uint32_t packed;
    std::memcpy(&packed, &v.w, 4);
    return {int(int8_t(packed & 0xff)), int(int8_t((packed >> 8) & 0xff)), int(int8_t((packed >> 16) & 0xff))};
}

// Voxels of `dims` inside with the given chance, from a fixed seed.
std::vector<uint8_t> Noise(const glm::ivec3& dims, double chance, unsigned seed) {
    // The engine's sequence is fixed by the standard, but the distribution's use of it is not, so
    // tests built on this should compare meshes with one another and not with stored counts.
    std::mt19937 random(seed);
    std::bernoulli_distribution coin(chance);
    std::vector<uint8_t> noise(size_t(dims.x * dims.y * dims.z));
    for (uint8_t& v : noise) v = coin(random) ? 1 : 0;
    return noise;
}

TEST(MarchingCubesTables, PublishedRowsAndEdgeGeometry) {
    // Bit e of an entry says that edge e is cut. 0x109 has bits 0, 3 and 8, the same three edges
    // as triangle row 1.
    EXPECT_EQ(k_edgeTable[1], 0x109);
    EXPECT_EQ(k_edgeTable[2], 0x203);
    EXPECT_EQ(k_edgeTable[3], 0x30a);
    // With no corner inside, or all eight, no edge changes sides.
    EXPECT_EQ(k_edgeTable[0], 0);
    EXPECT_EQ(k_edgeTable[255], 0);
    const std::vector<std::vector<int>> rows = {{}, {0, 8, 3}, {0, 1, 9}, {1, 8, 3, 9, 8, 1}};
    // The inner loop goes one past the row's length so that the closing -1 is checked too; a
    // reader of the table stops at it.
    for (size_t c = 0; c < rows.size(); ++c)
        for (size_t i = 0; i <= rows[c].size(); ++i)
            EXPECT_EQ(k_triangleTable[c][i], i < rows[c].size() ? rows[c][i] : -1) << "row " << c;
    // Case 254 is case 1 with inside and outside swapped: the same three edges, wound the other
    // way.
    EXPECT_EQ(k_triangleTable[254][0], 0);
    EXPECT_EQ(k_triangleTable[254][1], 3);
    EXPECT_EQ(k_triangleTable[254][2], 8);
    EXPECT_EQ(k_triangleTable[254][3], -1);
    EXPECT_EQ(k_triangleTable[255][0], -1);

    const glm::ivec3 cube(4, 5, 6), dims(10, 20, 30);
    // Voxel centres lie at index + 0.5. Edge 3 joins voxels (4, 5, 6) and (5, 5, 6), so its middle
    // has x = 5.0 while y and z stay on the centres.
    EXPECT_EQ(EdgeVertexPosition(cube, 3), glm::vec3(5.0f, 5.5f, 6.5f));
    EXPECT_EQ(EdgeVertexPosition(cube, 10), glm::vec3(5.5f, 6.5f, 7.0f));
    // Keys count in the grid with one outside layer on each side (22 by 12 here).
    EXPECT_EQ(EdgeKey(cube, 3, dims), ((7 * 22 + 6) * 12 + 5) * 3 + 0);
    // Edge 10 starts at voxel (5, 6, 6) and runs along z. With the outside layer added that is (6,
    // 7, 7), and the last term is the axis, 2.
    EXPECT_EQ(EdgeKey(cube, 10, dims), ((7 * 22 + 7) * 12 + 6) * 3 + 2);
    // The lowest corner of the outside layer maps to grid place 0, so the key is just the axis
    // number. Without the added layer the cube at -1 would give negative keys, which mean an
    // error.
    EXPECT_EQ(EdgeKey(glm::ivec3(-1), 8, dims), 2);
    // The first key is (20 * 12 + 10) * 3 = 750 and the second 22 * 12 * 3 = 792: one step in z
    // outweighs a nearly full layer of x and y.
    EXPECT_LT(EdgeKey(glm::ivec3(9, 19, -1), 3, dims), EdgeKey(glm::ivec3(-1, -1, 0), 3, dims)) << "z, y, x order";
    EXPECT_EQ(EdgeKey(cube, 12, dims), -1);
    EXPECT_EQ(EdgeKey(cube, -1, dims), -1);
    // A key names its vertex's position, on the outside layers too.
    for (const glm::ivec3& at : {cube, glm::ivec3(-1), glm::ivec3(9, 19, 29)})
        for (int e = 0; e < 12; ++e) EXPECT_EQ(KeyPosition(EdgeKey(at, e, dims), dims), EdgeVertexPosition(at, e)) << e;
    // Neighbouring cubes name their shared edge alike: edge 2 of a cube is edge 0 of the next in x.
    EXPECT_EQ(EdgeKey(cube, 2, dims), EdgeKey(cube + glm::ivec3(1, 0, 0), 0, dims));
    // Welding rests on this: two cubes, perhaps in different blocks, must compute the same key for
    // an edge they share, or the seam stays open.
    EXPECT_EQ(EdgeKey(cube, 6, dims), EdgeKey(cube + glm::ivec3(1, 0, 1), 0, dims));
}

// The same ball is marched once as a single block and once as 2 x 2 x 2 blocks. The two meshes
// have to agree in vertices and triangles, which shows that the cut leaves no trace.
TEST(MarchingCubes, SphereInEightBlocksEqualsOneBlockAndIsClosed) {
    const glm::ivec3 dims(64);
    const Raster volume = MakeVolume(Raster::R8, dims, Ball(glm::vec3(32.0f), 24.0f));
    MeshBlockResults whole(1), blocks(1);
    ASSERT_TRUE(MarchInBlocks(volume, dims, whole));
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(32), blocks));
    EXPECT_EQ(whole.GetCount(0), 1);
    EXPECT_EQ(blocks.GetCount(0), 8);
    // Each block holds its vertices in strictly ascending key order, as the merge reads them.
    for (const BlockResult& block : blocks.GetBlocks(0)) {
        const std::vector<int64_t> keys = block.Keys();
        ASSERT_EQ(keys.size(), block.VertexCount());
        // Searching for a neighbour that is greater or equal finds both a wrong order and a
        // repeated key, so reaching the end means strictly ascending.
        EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<int64_t>()) == keys.end());
    }

    const auto one = MergeBlocks(whole, false, 1);
    const auto eight = MergeBlocks(blocks, false, 1);
    ASSERT_GT(one->triangleCount, 1000u);
    const MeshChecks::Topology t = Inspect(*eight);
    EXPECT_TRUE(t.closed);
    EXPECT_EQ(t.duplicatePositions, 0u);
    // Vertices minus edges plus faces is 2 for one closed surface without handles; a crack or a
    // second piece would change it.
    EXPECT_EQ(t.euler, 2);
    EXPECT_EQ(eight->vertexCount, one->vertexCount);
    EXPECT_EQ(eight->vertices, one->vertices) << "vertices are numbered by edge key, not by block";
    // Triangles follow the order of the blocks, so they are compared as sets, unlike the vertices,
    // whose order comes from the keys.
    EXPECT_EQ(MeshChecks::TriangleSet(*eight), MeshChecks::TriangleSet(*one));
    // The cut lies half way between inside and outside voxel centres.
    for (const glm::vec4& v : eight->vertices) EXPECT_NEAR(glm::length(glm::vec3(v) - 32.0f), 24.0f, 1.0f);
    // The box still holds its starting value, so code that needs bounds has to call TransformMesh
    // with its last argument true after merging.
    EXPECT_EQ(eight->boundsMin, glm::vec3(1.0e12f)) << "merging leaves the box to the transform";
    // Merging reads the slot and leaves it for the next merge.
    EXPECT_EQ(blocks.GetCount(0), 8);
    EXPECT_EQ(MergeBlocks(blocks, false, 1)->indices, eight->indices);
    // The weld shared out over threads by parts of the key range gives the same mesh, however
    // many parts there are (more parts than keys included).
    const auto alone = MergeBlocks(blocks, true, 1, 1);
    // The last argument is the thread count. Output must match to the index, since vertex numbers
    // come from key order and must not depend on where the key range is divided.
    for (const int threads : {2, 3, 8, 64}) {
        const auto shared = MergeBlocks(blocks, true, 1, threads);
        EXPECT_EQ(shared->vertices, alone->vertices) << threads << " threads";
        EXPECT_EQ(shared->indices, alone->indices) << threads << " threads";
        EXPECT_EQ(shared->triangleComponents, alone->triangleComponents) << threads << " threads";
        EXPECT_EQ(shared->componentRoots, alone->componentRoots) << threads << " threads";
    }
    // Asking for components, the second argument, adds data to the mesh but leaves its triangles
    // as they were.
    EXPECT_EQ(alone->indices, eight->indices);
}

// The weld against the rule it keeps: the distinct keys of all blocks in ascending order are
// the vertices, each at its key's position, and the blocks' triangles follow in append order
// over them. A noise mask with uneven blocks, surfaces on every face and enough vertices to
// keep many threads busy, welded on any number of threads.
TEST(MarchingCubes, WeldNumbersTheKeysOfAllBlocksInAscendingOrder) {
    const glm::ivec3 dims(90, 70, 60);
    const std::vector<uint8_t> noise = Noise(dims, 0.4, 5);
    const Raster volume = MakeVolume(Raster::R8, dims, [&](int x, int y, int z) -> uint16_t {
        return noise[size_t((z * dims.y + y) * dims.x + x)];
    });
    MeshBlockResults blocks(1);
    // The grid does not divide evenly: the last blocks are 26 wide in x and 22 in y, beside full
    // ones of 32 and 24.
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(32, 24, 20), blocks));
    std::vector<int64_t> keys;
    for (const BlockResult& block : blocks.GetBlocks(0)) {
        const std::vector<int64_t> own = block.Keys();
        keys.insert(keys.end(), own.begin(), own.end());
    }
    std::sort(keys.begin(), keys.end());
    // Blocks that meet at a seam both hold the keys of the edges there. After this each key stands
    // once, and its place in the list is the expected vertex number.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ASSERT_GT(keys.size(), size_t(400000));
    std::vector<uint32_t> indices;
    for (const BlockResult& block : blocks.GetBlocks(0)) {
        const std::vector<int64_t> own = block.Keys();
        // Triangles hold vertex numbers local to their block. They are turned into keys through
        // the block's own list and then into places in the joint list, where the search always
        // finds an exact match.
        auto number = [&](uint32_t v) {
            return uint32_t(std::lower_bound(keys.begin(), keys.end(), own[v]) - keys.begin());
        };
        for (const BlockTriangle& t : block.triangles) indices.insert(indices.end(), {number(t.a), number(t.b), number(t.c)});
    }
    for (const int threads : {1, 2, 7, 16}) {
        const auto mesh = MergeBlocks(blocks, false, 1, threads);
        // The loops below index the mesh by the reference's sizes, so a differing size has to end
        // the test here.
        ASSERT_EQ(mesh->vertexCount, keys.size()) << threads << " threads";
        ASSERT_EQ(mesh->indices.size(), indices.size()) << threads << " threads";
        // Mismatches are counted, so a broken weld reports one number and not a line for each of
        // several hundred thousand vertices.
        size_t misplaced = 0, renumbered = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            misplaced += mesh->vertices[i] != glm::vec4(KeyPosition(keys[i], dims), 0.0f);
        for (size_t i = 0; i < indices.size(); ++i) renumbered += mesh->indices[i] != indices[i];
        EXPECT_EQ(misplaced, 0u) << threads << " threads";
        EXPECT_EQ(renumbered, 0u) << threads << " threads";
    }
}

// Blocks marched at once on several threads append in any order; the merge does not care.
TEST(MarchingCubes, BlocksMarchedOnSeveralThreadsMergeAlike) {
    const glm::ivec3 dims(48);
    const Raster volume = MakeVolume(Raster::R16, dims, Ball(glm::vec3(20.0f, 24.0f, 26.0f), 17.0f, 5));
    // Label 6 is asked for but does not occur in the volume; it should leave its slot empty
    // without making the call fail.
    const std::vector<uint16_t> labels{5, 6};
    MeshBlockResults sequential(MeshBlockResults::k_labelSlots), parallel(MeshBlockResults::k_labelSlots);
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(16), sequential, &labels));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // One thread per layer of blocks, three in all, appending to the same results object. The
    // layer's z is captured by value because the loop goes on changing it.
    for (int z = 0; z < dims.z; z += 16)
        threads.emplace_back([&, z] {
            for (int y = 0; y < dims.y; y += 16)
                for (int x = 0; x < dims.x; x += 16) {
                    const glm::ivec3 at(x, y, z);
                    // Sixteen cubes need seventeen voxels along each axis, the extra one being the
                    // border shared with the next block. At the end of the grid the crop is one
                    // voxel shorter, and the last layer stays as ConstructEmpty made it.
                    Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(17));
                    raster.Place(volume.Crop(at, glm::min(glm::ivec3(17), dims - at)), glm::ivec3(0));
                    if (!MarchBlockLabels(raster, {0, 0, 0, 16, 16, 16}, labels, at, dims, parallel)) ++failures;
                }
        });
    for (std::thread& t : threads) t.join();
    // Read after the joins, when no thread can still add to it.
    EXPECT_EQ(failures.load(), 0);
    // Slots count from 0 and labels from 1, so label 5 is in slot 4 and the absent label 6 in slot
    // 5.
    EXPECT_EQ(parallel.GetCount(4), sequential.GetCount(4));
    EXPECT_EQ(parallel.GetCount(5), 0);
    const auto a = MergeBlocks(sequential, false, 5), b = MergeBlocks(parallel, false, 5);
    EXPECT_EQ(a->vertices, b->vertices);
    EXPECT_EQ(MeshChecks::TriangleSet(*a), MeshChecks::TriangleSet(*b));
    EXPECT_TRUE(Inspect(*b).closed);
}

TEST(MarchingCubes, BlocksInAnyOrderOfArrivalMergeIntoTheSameMesh) {
    // Workers finish blocks in any order; put in order, the merge gives the same triangles in the
    // same order, and so the same simplified mesh.
    const glm::ivec3 dims(40, 36, 30), block(12);
    const std::vector<uint8_t> noise = Noise(dims, 0.45, 11);
    const Raster volume = MakeVolume(Raster::R8, dims, [&](int x, int y, int z) {
        return int(noise[size_t((z * dims.y + y) * dims.x + x)]);
    });
    MeshBlockResults forward, backward;
    ASSERT_TRUE(MarchInBlocks(volume, block, forward));
    // Starts at the last block and steps down to 0. For x that is 39 / 12 * 12 = 36, leaving a
    // block 4 voxels wide, so the same blocks arrive as in the forward run but in reverse.
    for (int z = (dims.z - 1) / block.z * block.z; z >= 0; z -= block.z)
        for (int y = (dims.y - 1) / block.y * block.y; y >= 0; y -= block.y)
            for (int x = (dims.x - 1) / block.x * block.x; x >= 0; x -= block.x) {
                const glm::ivec3 at(x, y, z), size = glm::min(block, dims - at);
                Raster raster = Raster::ConstructEmpty(Raster::R8, size + 1);
                raster.Place(volume.Crop(at, glm::min(size + 1, dims - at)), glm::ivec3(0));
                ASSERT_TRUE(MarchBlock(raster, {0, 0, 0, size.x, size.y, size.z}, at, dims, backward, 0));
            }
    ASSERT_EQ(forward.GetCount(0), backward.GetCount(0));
    // Guards the test itself: if the two orders already gave equal indices, the comparison after
    // ordering would prove nothing.
    EXPECT_NE(MergeBlocks(forward, false, 1)->indices, MergeBlocks(backward, false, 1)->indices)
        << "the fixture should arrive in an order that changes the triangles'";
    // Ordering has to come before the merge, which takes the blocks as they stand in the slot. It
    // changes the results object in place.
    forward.OrderByPlace();
    backward.OrderByPlace();
    const auto a = MergeBlocks(forward, false, 1), b = MergeBlocks(backward, false, 1);
    EXPECT_EQ(a->vertices, b->vertices);
    EXPECT_EQ(a->indices, b->indices);
    // The simplified meshes are compared index by index, so the simplifier too must give a
    // repeatable result for equal input.
    const auto simplifiedA = MergeBlocksSimplified(forward, false, 1), simplifiedB = MergeBlocksSimplified(backward, false, 1);
    EXPECT_EQ(simplifiedA->vertices, simplifiedB->vertices);
    EXPECT_EQ(simplifiedA->indices, simplifiedB->indices);
}

TEST(MarchingCubes, ShapesAcrossBlockSeamsWeldIntoClosedSurfaces) {
    const glm::ivec3 dims(20, 18, 16);
    const std::vector<uint8_t> noise = Noise(dims, 0.3, 7);
    struct Case {
        const char* name;
        MeshChecks::VoxelTest inside;
    };
    // These shapes are awkward at seams. The two voxels share just one edge, lie on either side of
    // x = 8 and start at the seam z = 7, so cubes in several blocks must make matching choices
    // about the same corner pattern.
    const Case cases[] = {
        {"two boxes touching at the seam x = 8",
         [](int x, int y, int z) -> uint16_t { return x >= 3 && x < 15 && y >= 2 && y < 9 && z >= 2 && z < 6; }},
        {"two voxels meeting on one edge",
         [](int x, int y, int z) -> uint16_t { return (x == 7 && y == 7 && z == 7) || (x == 8 && y == 8 && z == 7); }},
        {"noise, 30 % inside", [&](int x, int y, int z) -> uint16_t {
             // Noise is kept off the grid's faces, so a gap found here comes from a seam between
             // blocks and not from the closing at the faces.
             const bool interior = x > 0 && y > 0 && z > 0 && x < dims.x - 1 && y < dims.y - 1 && z < dims.z - 1;
             return interior && noise[size_t((z * dims.y + y) * dims.x + x)];
         }},
    };
    for (const Case& c : cases) {
        const Raster volume = MakeVolume(Raster::R8, dims, c.inside);
        MeshBlockResults whole(1), blocks(1);
        ASSERT_TRUE(MarchInBlocks(volume, dims, whole)) << c.name;
        // Block sizes that differ per axis and do not divide the grid: along x the blocks are 8, 8
        // and 4 wide.
        ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(8, 5, 7), blocks)) << c.name;
        const auto one = MergeBlocks(whole, false, 1);
        const auto many = MergeBlocks(blocks, false, 1);
        const MeshChecks::Topology t = Inspect(*many);
        EXPECT_TRUE(t.closed) << c.name;
        EXPECT_EQ(t.duplicatePositions, 0u) << c.name;
        EXPECT_EQ(MeshChecks::TriangleSet(*many), MeshChecks::TriangleSet(*one)) << c.name;
    }
}

// Voxels beyond the grid are outside on all six faces: a shape that touches faces of the grid
// is closed there, and its surface is that of the same mask padded with outside voxels on
// every side (the padded mask touches no face), shifted by the padding.
TEST(MarchingCubes, ShapesTouchingTheGridFacesAreClosed) {
    const glm::ivec3 dims(21, 17, 19);
    const std::vector<uint8_t> noise = Noise(dims, 0.45, 11);
    auto slab = [&](int axis, bool high) {
        // The returned test outlives this call, so it captures by value; references to axis and
        // high would dangle once slab returns.
        return [=](int x, int y, int z) -> uint16_t {
            const int p[3] = {x, y, z};
            const int at = p[axis];
            // The limits across the slab apply to the two other axes, leaving the chosen axis free
            // to run up to the face. The slab is four voxels deep, for example x = 17 to 20 at the
            // high x face.
            const bool across = (axis == 0 || (x > 2 && x < 15)) && (axis == 1 || (y > 3 && y < 12)) &&
                                (axis == 2 || (z > 1 && z < 14));
            return across && (high ? at >= dims[axis] - 4 : at < 4);
        };
    };
    struct Case {
        const char* name;
        MeshChecks::VoxelTest inside;
    };
    const Case cases[] = {
        {"touching x = 0", slab(0, false)},
        {"touching y = 0", slab(1, false)},
        {"touching z = 0", slab(2, false)},
        {"touching x = W-1", slab(0, true)},
        {"touching y = H-1", slab(1, true)},
        {"touching z = D-1", slab(2, true)},
        {"filling the grid", [](int, int, int) -> uint16_t { return 1; }},
        {"noise, 45 % inside", [&](int x, int y, int z) -> uint16_t { return noise[size_t((z * dims.y + y) * dims.x + x)]; }},
    };
    for (const Case& c : cases) {
        const Raster volume = MakeVolume(Raster::R8, dims, c.inside);
        // The same shape one voxel further in, within a grid two larger. Its surface is closed by
        // real outside voxels, which makes it a reference for faces that are closed without any.
        const Raster padded = MakeVolume(Raster::R8, dims + 2, [&](int x, int y, int z) -> uint16_t {
            const glm::ivec3 p = glm::ivec3(x, y, z) - 1;
            return glm::all(glm::greaterThanEqual(p, glm::ivec3(0))) && glm::all(glm::lessThan(p, dims)) ? c.inside(p.x, p.y, p.z) : 0;
        });
        MeshBlockResults whole(1), blocks(1), reference(1);
        ASSERT_TRUE(MarchInBlocks(volume, dims, whole)) << c.name;
        ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(8, 5, 7), blocks)) << c.name;
        ASSERT_TRUE(MarchInBlocks(padded, dims + 2, reference)) << c.name;
        const auto one = MergeBlocks(whole, false, 1), many = MergeBlocks(blocks, false, 1);
        auto expected = MergeBlocks(reference, false, 1);
        // Moves the reference back by the padding. Positions are multiples of one half, so the
        // shift is exact and the vertices can be compared for equality.
        TransformMesh(*expected, glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f)), false);
        // Two empty meshes would also be equal, so the reference must have triangles.
        ASSERT_GT(expected->triangleCount, 0u) << c.name;
        EXPECT_EQ(one->triangleCount, expected->triangleCount) << c.name;
        EXPECT_EQ(one->vertexCount, expected->vertexCount) << c.name;
        // The padding changes the key values but not their order, which runs by z, y, x and axis
        // in both grids, so the vertex lists agree place by place.
        EXPECT_EQ(one->vertices, expected->vertices) << c.name << ": vertices in the same order";
        EXPECT_EQ(MeshChecks::TriangleSet(*one), MeshChecks::TriangleSet(*expected)) << c.name;
        EXPECT_EQ(MeshChecks::TriangleSet(*many), MeshChecks::TriangleSet(*one)) << c.name;
        const MeshChecks::Topology t = Inspect(*many);
        EXPECT_TRUE(t.closed) << c.name;
        EXPECT_EQ(t.duplicatePositions, 0u) << c.name;
        // One raster marched in pieces of its box (as the mesh manager marches a large block)
        // welds into the same mesh.
        MeshBlockResults pieces(1);
        // One raster serves the whole grid and holds one border voxel past it on each upper side,
        // as a block of that size requires.
        Raster bordered = Raster::ConstructEmpty(Raster::R8, dims + 1);
        bordered.Place(volume, glm::ivec3(0));
        const std::vector<CubeBox> boxes = SplitBox({0, 0, 0, dims.x, dims.y, dims.z}, 6);
        // Sides of 21, 17 and 19 cut into at most 6 give 4, 3 and 4 pieces.
        ASSERT_EQ(boxes.size(), size_t(4 * 3 * 4)) << c.name;
        // The offset stays zero for these pieces: it places the raster in the grid, and the box
        // alone says which cubes of the raster to march.
        for (const CubeBox& box : boxes) ASSERT_TRUE(MarchBlock(bordered, box, glm::ivec3(0), dims, pieces, 0)) << c.name;
        const auto pieced = MergeBlocks(pieces, false, 1);
        EXPECT_EQ(pieced->vertices, one->vertices) << c.name;
        EXPECT_EQ(MeshChecks::TriangleSet(*pieced), MeshChecks::TriangleSet(*one)) << c.name;
        // Noise may form many separate pieces and handles, so it has no fixed Euler number. The
        // solid shapes must each give a single closed surface.
        if (std::string(c.name).find("noise") == std::string::npos) {
            EXPECT_EQ(t.euler, 2) << c.name;
            EXPECT_GT(MeshChecks::EnclosedVolume(*many), 0.0) << c.name;
        }
    }
    // The label form closes its surfaces on the faces as well.
    const Raster labels = MakeVolume(Raster::R16, dims, [&](int x, int y, int z) -> uint16_t {
        // Label 2 wins where the two slabs meet, so the labels share a wall at x = 5. Each must
        // close its own surface there as well as on the grid's faces.
        return x < 5 ? 2 : (y >= dims.y - 3 ? 9 : 0);
    });
    const std::vector<uint16_t> list{2, 9};
    MeshBlockResults results(MeshBlockResults::k_labelSlots);
    ASSERT_TRUE(MarchInBlocks(labels, glm::ivec3(8, 6, 8), results, &list));
    for (uint16_t label : list) {
        const auto mesh = MergeBlocks(results, false, label);
        EXPECT_TRUE(Inspect(*mesh).closed) << "label " << label;
        EXPECT_EQ(Inspect(*mesh).euler, 2) << "label " << label;
    }
}

// A box longer than the largest piece is marched in pieces, each its own result, which weld
// into the surface of the box marched in small blocks.
TEST(MarchingCubes, ALongBoxIsMarchedInPieces) {
    const glm::ivec3 dims(300, 6, 5);
    const Raster volume = MakeVolume(Raster::R8, dims, [](int x, int y, int z) -> uint16_t {
        // Voxels 140 to 150 are left out, which makes two separate rods, one reaching the face x =
        // 0 and the other the face at x = 299.
        return y >= 1 && y < 5 && z >= 1 && z < 4 && (x < 140 || x > 150);
    });
    MeshBlockResults whole(1), blocks(1);
    ASSERT_TRUE(MarchInBlocks(volume, dims, whole));
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(50, 6, 5), blocks));
    // A single call may therefore append more than one result, so the count in a slot is not the
    // number of blocks marched.
    EXPECT_EQ(whole.GetCount(0), 2) << "pieces of at most 256 cubes";
    const auto one = MergeBlocks(whole, false, 1), many = MergeBlocks(blocks, false, 1);
    EXPECT_EQ(one->vertices, many->vertices);
    EXPECT_EQ(MeshChecks::TriangleSet(*one), MeshChecks::TriangleSet(*many));
    EXPECT_TRUE(Inspect(*one).closed);
    // Euler numbers of separate surfaces add up, 2 + 2.
    EXPECT_EQ(Inspect(*one).euler, 4) << "two closed rods";
}

// The smallest surface there is: one vertex half way to each of the six neighbours and one
// triangle in each of the eight cubes around the voxel. It is small enough to work out positions,
// normals and smoothing by hand.
TEST(MarchingCubes, OneVoxelGivesAnOctahedron) {
    const Raster volume = MakeVolume(Raster::R8, glm::ivec3(5), [](int x, int y, int z) -> uint16_t {
        // Any value other than 0 counts as inside, and the vertex still lies half way: the 200
        // does not pull it towards either voxel.
        return x == 2 && y == 2 && z == 2 ? 200 : 0;
    });
    MeshBlockResults results(1);
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(3), results));
    auto mesh = MergeBlocks(results, false, 1);
    ASSERT_EQ(mesh->vertexCount, 6u);
    EXPECT_EQ(mesh->triangleCount, 8u);
    for (const glm::vec4& v : mesh->vertices) EXPECT_FLOAT_EQ(glm::length(glm::vec3(v) - glm::vec3(2.5f)), 0.5f);
    EXPECT_TRUE(Inspect(*mesh).closed);

    // Triangles wind counter-clockwise seen from outside, so the normals point outwards.
    EXPECT_GT(MeshChecks::EnclosedVolume(*mesh), 0.0);
    // Works on the mesh in place and writes into w, so the positions read in the loop below are
    // unchanged.
    ComputeNormals(*mesh);
    for (const glm::vec4& v : mesh->vertices) {
        const glm::vec3 out = glm::vec3(v) - glm::vec3(2.5f);
        const std::array<int, 3> n = NormalBytes(v);
        // Each vertex is 0.5 from the centre along one axis, and 254 * 0.5 = 127 is the length of
        // a packed unit normal. The faces around a vertex cancel on the other two axes.
        EXPECT_EQ(glm::vec3(float(n[0]), float(n[1]), float(n[2])), 254.0f * out);
    }

    // One smoothing pass: each vertex becomes the mean of itself and its four neighbours.
    auto smooth = MergeBlocks(results, false, 1);
    // Zero passes must leave the mesh exactly as merged.
    SmoothMesh(*smooth, 0);
    EXPECT_EQ(smooth->vertices, MergeBlocks(results, false, 1)->vertices);
    SmoothMesh(*smooth, 1);
    // The four neighbours of a vertex lie evenly round the centre and cancel, so the mean of the
    // five points is a fifth of the way out: 0.5 / 5 = 0.1.
    for (const glm::vec4& v : smooth->vertices) EXPECT_NEAR(glm::length(glm::vec3(v) - glm::vec3(2.5f)), 0.1f, 1e-5f);
}

TEST(MarchingCubes, NothingToMarchAppendsNothing) {
    const Raster empty = MakeVolume(Raster::R8, glm::ivec3(9), [](int, int, int) -> uint16_t { return 0; });
    const Raster full = MakeVolume(Raster::R8, glm::ivec3(9), [](int, int, int) -> uint16_t { return 1; });
    struct Case {
        const char* name;
        const Raster* raster;
        CubeBox box;
    };
    const Case cases[] = {
        {"empty box", &full, {3, 0, 0, 3, 8, 8}},
        {"no inside voxel", &empty, {0, 0, 0, 8, 8, 8}},
        // Inside a larger grid, off its faces, a full block has no boundary.
        {"every voxel inside", &full, {0, 0, 0, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        MeshBlockResults results(1);
        // Nothing to march is a success, not an error: the call returns true and the slot stays
        // empty. A caller that needs a surface has to look at the count.
        EXPECT_TRUE(MarchBlock(*c.raster, c.box, glm::ivec3(10), glm::ivec3(100), results, 0)) << c.name;
        EXPECT_EQ(results.GetCount(0), 0) << c.name;
        // Merging and splitting accept an empty slot and give an empty mesh and no parts.
        const auto mesh = MergeBlocks(results, true, 1);
        EXPECT_EQ(mesh->vertexCount, 0u) << c.name;
        EXPECT_EQ(mesh->triangleCount, 0u) << c.name;
        EXPECT_TRUE(SplitComponents(*mesh).empty()) << c.name;
    }
    // The grid ends where the raster's border would go, and a block at the grid's start meets
    // its low faces: on either the full block is closed off.
    MeshBlockResults atEnd(1), atStart(1);
    // The block ends at 10 + 8 = 18, the grid's size. The raster's ninth voxel would stand at 18
    // and counts as outside although it holds 1, so a closing surface appears.
    EXPECT_TRUE(MarchBlock(full, {0, 0, 0, 8, 8, 8}, glm::ivec3(10), glm::ivec3(18), atEnd, 0));
    EXPECT_EQ(atEnd.GetCount(0), 1);
    // Here just x starts at 0, so a single low face is enough to give a surface.
    EXPECT_TRUE(MarchBlock(full, {0, 0, 0, 8, 8, 8}, glm::ivec3(0, 10, 10), glm::ivec3(100), atStart, 0));
    EXPECT_EQ(atStart.GetCount(0), 1);
}

TEST(MarchingCubes, BadBlocksAreRefusedUnread) {
    const Raster r8 = MakeVolume(Raster::R8, glm::ivec3(8), Ball(glm::vec3(4.0f), 3.0f));
    const Raster rgb = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8));
    struct Case {
        const char* name;
        const Raster* raster;
        CubeBox box;
        glm::ivec3 offset, dims;
        int channel;
    };
    // Each case breaks one precondition. Eight cubes need nine voxels but the raster has eight, 60
    // + 7 reaches past a grid of 64, and a grid of 2^30 per side has far more edges than a 64-bit
    // key can number.
    const Case cases[] = {
        {"no border past the box", &r8, {0, 0, 0, 8, 7, 7}, glm::ivec3(0), glm::ivec3(64), 0},
        {"box reversed", &r8, {5, 0, 0, 2, 7, 7}, glm::ivec3(0), glm::ivec3(64), 0},
        {"box below the raster", &r8, {0, -1, 0, 7, 7, 7}, glm::ivec3(0), glm::ivec3(64), 0},
        {"block beyond the grid", &r8, {0, 0, 0, 7, 7, 7}, glm::ivec3(60, 0, 0), glm::ivec3(64), 0},
        {"negative offset", &r8, {0, 0, 0, 7, 7, 7}, glm::ivec3(0, -2, 0), glm::ivec3(64), 0},
        {"grid too large to key", &r8, {0, 0, 0, 7, 7, 7}, glm::ivec3(0), glm::ivec3(1 << 30), 0},
        {"channel byte outside the voxel", &rgb, {0, 0, 0, 7, 7, 7}, glm::ivec3(0), glm::ivec3(64), 3},
        {"no raster", nullptr, {0, 0, 0, 1, 1, 1}, glm::ivec3(0), glm::ivec3(64), 0},
    };
    // A raster made without size or data stands in where a case has none.
    const Raster none;
    for (const Case& c : cases) {
        MeshBlockResults results(1);
        EXPECT_FALSE(MarchBlock(c.raster ? *c.raster : none, c.box, c.offset, c.dims, results, c.channel)) << c.name;
        // A refused block must leave nothing behind, or a later merge would pick up part of it.
        EXPECT_TRUE(results.IsEmpty()) << c.name;
    }
    MeshBlockResults labels(MeshBlockResults::k_labelSlots);
    // Labels are read as 16-bit voxels, so a raster with one byte per voxel is refused.
    EXPECT_FALSE(MarchBlockLabels(r8, {0, 0, 0, 7, 7, 7}, {1}, glm::ivec3(0), glm::ivec3(64), labels)) << "bytes";
    MeshBlockResults few(3);
    const Raster r16 = MakeVolume(Raster::R16, glm::ivec3(8), Ball(glm::vec3(4.0f), 3.0f, 2));
    // Label 2 is valid and present, yet nothing may be appended: one bad entry refuses the whole
    // list. Three slots serve labels 1 to 3, so label 4 in the next call has none.
    EXPECT_FALSE(MarchBlockLabels(r16, {0, 0, 0, 7, 7, 7}, {2, 0}, glm::ivec3(0), glm::ivec3(64), few)) << "label 0";
    EXPECT_FALSE(MarchBlockLabels(r16, {0, 0, 0, 7, 7, 7}, {2, 4}, glm::ivec3(0), glm::ivec3(64), few)) << "no slot";
    EXPECT_TRUE(few.IsEmpty());
    // Asking the merge for label 0, which has no slot, gives an empty mesh.
    EXPECT_EQ(MergeBlocks(few, false, 0)->vertexCount, 0u);
    // Splitting: nothing of an empty box or a side below 1, the whole of a box that fits.
    EXPECT_TRUE(SplitBox({2, 0, 0, 2, 5, 5}, 4).empty());
    EXPECT_TRUE(SplitBox({0, 0, 0, 5, 5, 5}, 0).empty());
    EXPECT_EQ(SplitBox({1, 2, 3, 5, 6, 7}, 4), (std::vector<CubeBox>{{1, 2, 3, 5, 6, 7}}));
    // Nine cubes in steps of four give 0 to 4, 4 to 8 and a last piece one cube wide. Pieces are
    // cut from the low end and the remainder comes last.
    EXPECT_EQ(SplitBox({0, 0, 0, 9, 4, 4}, 4).back(), (CubeBox{8, 0, 0, 9, 4, 4}));
}

TEST(MarchingCubes, LabelsGiveOneClosedMeshEach) {
    const glm::ivec3 dims(40, 24, 24);
    // Three balls along x, tested at voxel centres. The first two have centres 12 apart and radius
    // 6, so they meet at x = 14 and the voxels on either side belong to different labels.
    const Raster volume = MakeVolume(Raster::R16, dims, [](int x, int y, int z) -> uint16_t {
        const glm::vec3 p = glm::vec3(x, y, z) + 0.5f;
        if (glm::length(p - glm::vec3(8, 12, 12)) <= 6.0f) return 3;
        if (glm::length(p - glm::vec3(20, 12, 12)) <= 6.0f) return 700;  // touches label 3
        // The largest 16-bit label, which needs the full number of label slots.
        if (glm::length(p - glm::vec3(32, 12, 12)) <= 5.0f) return 65535;
        return 0;
    });
    const std::vector<uint16_t> labels{3, 700, 65535};
    MeshBlockResults results(MeshBlockResults::k_labelSlots);
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(16, 12, 12), results, &labels));
    const float centres[] = {8.0f, 20.0f, 32.0f};
    for (size_t i = 0; i < labels.size(); ++i) {
        const auto mesh = MergeBlocks(results, false, labels[i]);
        ASSERT_GT(mesh->triangleCount, 100u) << labels[i];
        const MeshChecks::Topology t = Inspect(*mesh);
        EXPECT_TRUE(t.closed) << labels[i];
        EXPECT_EQ(t.euler, 2) << labels[i];
        // The centres are 12 apart, so a mesh that had taken in a neighbour's far side would
        // exceed this distance.
        for (const glm::vec4& v : mesh->vertices) EXPECT_LE(std::fabs(v.x - centres[i]), 7.0f) << labels[i];
    }
    // Label 4 was not in the list, so its slot is empty and the merge returns no triangles.
    EXPECT_EQ(MergeBlocks(results, false, 4)->triangleCount, 0u);
}

// A component of `vertices` vertices and `triangles` triangles: a fan, topped up with repeats.
void AddComponent(MeshData& mesh, int vertices, int triangles) {
    // Indices are offset by the vertices already in the mesh, so components share none. The same
    // number becomes their y coordinate, which lets the bounds below tell them apart.
    const uint32_t base = uint32_t(mesh.vertexCount);
    for (int i = 0; i < vertices; ++i) mesh.vertices.emplace_back(float(i), float(base), 0.0f, 0.0f);
    for (int t = 0; t < triangles; ++t) {
        // Runs from 1 to vertices - 2, so the third index stays within the component. A hundred
        // vertices give 98 different triangles and the 99th repeats the first. At least 3 vertices
        // are needed, or the remainder would divide by zero.
        const uint32_t i = uint32_t(1 + t % (vertices - 2));
        mesh.indices.insert(mesh.indices.end(), {base, base + i, base + i + 1});
    }
    mesh.vertexCount += uint64_t(vertices);
    mesh.triangleCount += uint64_t(triangles);
}

// The limits are tested from both sides: exactly 100 and 100 is kept, while 99 vertices with 140
// triangles and 150 vertices with 99 triangles are dropped, so both counts must reach 100.
TEST(MarchingCubes, ComponentsOfAHundredVerticesAndTrianglesAreKept) {
    MeshData mesh;
    AddComponent(mesh, 100, 100);
    AddComponent(mesh, 99, 140);
    AddComponent(mesh, 150, 99);
    AddComponent(mesh, 3, 1);
    AddComponent(mesh, 120, 300);
    FindComponents(mesh);
    ASSERT_EQ(mesh.componentCount, 2u);
    // A root is the number of the component's first vertex in the full mesh. The second kept
    // component follows 352 vertices, dropped ones included, since finding components does not
    // renumber the mesh.
    EXPECT_EQ(mesh.componentRoots, (std::vector<uint64_t>{0, 100 + 99 + 150 + 3}));
    EXPECT_EQ(mesh.componentVertexCounts, (std::vector<uint64_t>{100, 120}));
    EXPECT_EQ(mesh.componentTriangleCounts, (std::vector<uint64_t>{100, 300}));
    const auto parts = SplitComponents(mesh);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->vertexCount, 100u);
    EXPECT_EQ(parts[0]->triangleCount, 100u);
    EXPECT_EQ(parts[1]->vertexCount, 120u);
    EXPECT_EQ(parts[1]->triangleCount, 300u);
    // The split fills in the bounds of its parts: y is the base given to the component, 352, and x
    // runs from 0 to 119.
    EXPECT_EQ(parts[1]->boundsMin, glm::vec3(0.0f, 352.0f, 0.0f));
    EXPECT_EQ(parts[1]->boundsMax, glm::vec3(119.0f, 352.0f, 0.0f));
    // Indices are renumbered to start at 0 in each part; one left as it was, 352 or higher, would
    // point past the part's 120 vertices.
    for (const auto& part : parts)
        for (int64_t i : part->indices) EXPECT_LT(uint64_t(i), part->vertexCount);
}

TEST(MarchingCubes, SplittingAMaskKeepsItsLargeBlobs) {
    const glm::ivec3 dims(48, 24, 24);
    const auto ballA = Ball(glm::vec3(10.0f, 12.0f, 12.0f), 7.0f), ballB = Ball(glm::vec3(34.0f, 12.0f, 12.0f), 8.0f);
    const Raster volume = MakeVolume(Raster::R8, dims, [&](int x, int y, int z) -> uint16_t {
        // Besides the two balls there is one voxel well away from both, whose 6 vertices and 8
        // triangles stay far below the limits for a component.
        return ballA(x, y, z) || ballB(x, y, z) || (x == 22 && y == 3 && z == 3);
    });
    MeshBlockResults results(1);
    ASSERT_TRUE(MarchInBlocks(volume, glm::ivec3(16), results));
    const auto merged = MergeBlocks(results, true, 1);
    ASSERT_EQ(merged->componentCount, 2u) << "the lone voxel (6 vertices) is dropped";
    // Normals and transform run on the merged mesh before it is split, so the parts are cut from
    // finished vertices.
    ComputeNormals(*merged);
    TransformMesh(*merged, glm::mat4(1.0f), false);
    const auto parts = SplitComponents(*merged);
    ASSERT_EQ(parts.size(), 2u);
    for (const auto& part : parts) {
        EXPECT_TRUE(Inspect(*part).closed);
        EXPECT_EQ(Inspect(*part).euler, 2);
    }
    // Simplified with components: still two closed blobs.
    const auto simplified = MergeBlocksSimplified(results, true, 1);
    // Checks that simplification really took place; an unchanged mesh would pass the tests for
    // closed parts as well.
    EXPECT_LT(simplified->triangleCount, merged->triangleCount / 2);
    EXPECT_EQ(simplified->componentCount, 2u);
    for (const auto& part : SplitComponents(*simplified)) EXPECT_TRUE(Inspect(*part).closed);
}

TEST(MarchingCubes, NormalsThatCancelGiveZeroBytes) {
    MeshData mesh;
    // The last two vertices lie on the same point, so the triangle that uses them has no area.
    mesh.vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {5, 5, 5, 0}, {5, 5, 5, 0}};
    mesh.vertexCount = 5;
    // The same triangle both ways round, then one without area.
    mesh.indices = {0, 1, 2, 0, 2, 1, 3, 4, 3};
    mesh.triangleCount = 3;
    ComputeNormals(mesh);
    // The sums are zero vectors, and dividing by their length would give NaN, which has no defined
    // conversion to a byte. Three zero bytes are the expected answer.
    for (const glm::vec4& v : mesh.vertices) EXPECT_EQ(NormalBytes(v), (std::array<int, 3>{0, 0, 0}));
}

// Big meshes get their normals and transform on several threads: the same bytes as one thread
// adding up every vertex's triangles in order.
TEST(MarchingCubes, NormalsAndTransformOfABigMeshMatchOneThread) {
    MeshData mesh;
    const uint32_t side = 400;  // 2 * 399^2 = 318,402 triangles over a bumpy height field
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            mesh.vertices.emplace_back(float(x), float(y), std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.7f) * 3.0f, 0.0f);
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            // Two triangles per grid cell, both wound so that their normals have a positive z. No
            // sum can therefore cancel to zero, and the division in the reference below is always
            // defined.
            const uint32_t a = y * side + x;
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + side, a + 1, a + side + 1, a + side});
        }
    mesh.vertexCount = mesh.vertices.size();
    mesh.triangleCount = mesh.indices.size() / 3;
    std::vector<glm::vec3> sums(mesh.vertices.size(), glm::vec3(0.0f));
    for (size_t t = 0; t < mesh.triangleCount; ++t) {
        const uint32_t* v = mesh.indices.data() + t * 3;
        const glm::vec3 a(mesh.vertices[v[0]]), b(mesh.vertices[v[1]]), c(mesh.vertices[v[2]]);
        // The cross product is twice as long as the triangle's area, so larger triangles weigh
        // more. Float sums depend on the order of adding, so the threads have to add in triangle
        // order to match byte for byte.
        for (int k = 0; k < 3; ++k) sums[v[k]] += glm::cross(a - c, b - c);
    }
    ComputeNormals(mesh);
    size_t differ = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        const glm::vec3 n = 127.0f * sums[i] / glm::length(sums[i]);
        const std::array<int, 3> bytes = NormalBytes(mesh.vertices[i]);
        // Packing rounds down, not towards zero: -0.5 becomes -1. Truncating would differ for
        // negative components.
        for (int k = 0; k < 3; ++k) differ += bytes[size_t(k)] != int(std::floor(n[k]));
    }
    EXPECT_EQ(differ, 0u);
    TransformMesh(mesh, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 10.0f)), true);
    EXPECT_EQ(mesh.boundsMin.x, 0.0f);
    EXPECT_EQ(mesh.boundsMax.y, float(side - 1));
    // The heights lie within 3 of zero and are moved up by 10. The samples need not hit the peaks
    // exactly, hence the tolerance.
    EXPECT_NEAR(mesh.boundsMin.z, 7.0f, 0.01f);
    EXPECT_NEAR(mesh.boundsMax.z, 13.0f, 0.01f);
    EXPECT_EQ(mesh.vertices.back().z, std::sin(float(side - 1) * 0.3f) * std::cos(float(side - 1) * 0.7f) * 3.0f + 10.0f);
}

// A team runs every item of every step exactly once, step after step in quick succession
// (helpers late for a step must not take items of the next one), and an item that throws
// ends its step with that exception in the caller, the team still usable.
TEST(MarchingCubes, ATeamRunsEachItemOnceStepAfterStep) {
    WorkTeam team(6);
    std::vector<std::atomic<int>> runs(997);
    for (int step = 0; step < 200; ++step) {
        // Every seventh step has a single item, leaving most of the team with nothing to do. The
        // others take 1 to 997 items, for example 38 at step 1, so long and short steps follow
        // each other.
        const size_t count = size_t(step % 7 == 0 ? 1 : 1 + (step * 37) % runs.size());
        // The step's own number is added, not 1, so an item run by a helper still in an earlier
        // step shows as a wrong sum. The + 1 keeps step 0 from adding nothing.
        team.For(count, [&](size_t i) { runs[i] += step + 1; });
        int wrong = 0;
        // Exchanging with 0 reads the counter and clears it for the next step. Counters from count
        // upwards must be 0, which catches items beyond the range.
        for (size_t i = 0; i < runs.size(); ++i) wrong += runs[i].exchange(0) != (i < count ? step + 1 : 0);
        ASSERT_EQ(wrong, 0) << "step " << step;
    }
    std::atomic<int> done{0};
    EXPECT_THROW(team.For(500, [&](size_t i) {
        if (i == 250) throw std::runtime_error("item 250");
        ++done;
    }), std::runtime_error);
    // How many items ran before the exception is not fixed, so the counter is cleared and not
    // checked.
    done = 0;
    team.For(300, [&](size_t) { ++done; });
    EXPECT_EQ(done.load(), 300);
}

// Large arrays freed and made again on several threads (their memory kept and handed out
// again, cut to the size asked for) each keep their own bytes: no two live arrays share memory
// and a freed one is given back whole, whatever sizes follow each other.
TEST(MarchingCubes, LargeArraysMadeAgainKeepTheirBytesApart) {
    constexpr size_t k_mb = size_t(1) << 20;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            // Each thread has its own fixed seed, so the sizes repeat from run to run while the
            // threads ask for different ones.
            std::mt19937 random(uint32_t(t) * 7919u + 1u);
            std::vector<UnsetVector<uint32_t>> live(3);
            for (int round = 0; round < 24; ++round) {
                UnsetVector<uint32_t>& array = live[size_t(round) % live.size()];
                // Releases the old array before the new one is asked for, so its memory can be
                // handed out again at once, possibly to another thread.
                array = UnsetVector<uint32_t>();
                // Between 2 MB and just under 22 MB, rounded down to whole 4-byte elements.
                const size_t bytes = (2 * k_mb + random() % (20 * k_mb)) & ~size_t(3);
                array.resize(bytes / 4);
                // The thread number is in the top byte and the round below it, so a value written
                // by another thread or in another round can be told apart.
                const uint32_t mark = uint32_t(t) << 24 | uint32_t(round);
                // One element in 1021 is written, about every 4 KB, which touches the memory
                // throughout without filling it.
                for (size_t i = 0; i < array.size(); i += 1021) array[i] = mark + uint32_t(i);
                // The last element keeps the plain mark, from which the check below works out what
                // the array should hold. It is written after the loop because the loop may land on
                // it too, and the check stops short of it.
                array.back() = mark;
                // Arrays from earlier rounds are checked again after every new one, so memory
                // handed out twice shows up as overwritten values.
                for (const UnsetVector<uint32_t>& other : live) {
                    if (other.empty()) continue;
                    const uint32_t its = other.back();
                    for (size_t i = 0; i + 1 < other.size(); i += 1021) wrong += other[i] != its + uint32_t(i);
                }
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MarchingCubes, TransformMovesPositionsAndGrowsTheBox) {
    MeshData mesh;
    mesh.vertices = {{0, 0, 0, 7}, {1, 2, 3, 7}};
    mesh.vertexCount = 2;
    // The scale is applied first and the move second: (1, 2, 3) becomes (2, 6, 12) and then (12,
    // 6, 12). The 7 in w is not a coordinate and must come through unchanged, since w carries the
    // packed normal.
    const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)), glm::vec3(2, 3, 4));
    TransformMesh(mesh, m, false);
    EXPECT_EQ(mesh.vertices[1], glm::vec4(12, 6, 12, 7));
    EXPECT_EQ(mesh.boundsMin, glm::vec3(1.0e12f));
    // The identity leaves the positions alone, so this call just grows the box, and from positions
    // after the transform: the first vertex counts as (10, 0, 0).
    TransformMesh(mesh, glm::mat4(1.0f), true);
    EXPECT_EQ(mesh.boundsMin, glm::vec3(10, 0, 0));
    EXPECT_EQ(mesh.boundsMax, glm::vec3(12, 6, 12));
}

}  // namespace
