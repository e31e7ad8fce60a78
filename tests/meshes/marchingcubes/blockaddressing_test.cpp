// Block arithmetic over the octree of the unit cube: enclosing nodes, neighbours, clip flags and
// border slabs.
#include "meshes/marchingcubes/blockaddressing.h"

#include <gtest/gtest.h>

namespace {

using namespace MarchingCubes;

// The box of a node, walked down from the root by its octants.
Box NodeBox(int32_t node, int& depth) {
    // Children of node n are numbered 8n + 1 to 8n + 8, so (node - 1) % 8 gives the octant and
    // (node - 1) / 8 the parent. Node 10 gives octant 1 and parent 1, then octant 0 and the root.
    std::vector<int> octants;
    for (; node > 0; node = (node - 1) / 8) octants.push_back((node - 1) % 8);
    depth = int(octants.size());
    Box box;
    // The octants were gathered from the leaf up, so they are applied in reverse. A remainder of 8
    // stays in 0 to 7 for the positive ids in the loop, which is why the optional is dereferenced
    // unchecked.
    for (auto it = octants.rbegin(); it != octants.rend(); ++it) box = *ChildBox(box, *it);
    return box;
}

TEST(BlockAddressing, EnclosingNodes) {
    struct Case {
        const char* name;
        Box region;
        int maxDepth;
        int32_t node, depth;
        Box box;
    };
    const Case cases[] = {
        {"whole volume", {glm::vec3(0.0f), glm::vec3(1.0f)}, 5, 0, 0, {glm::vec3(0.0f), glm::vec3(1.0f)}},
        {"small box near the origin", {glm::vec3(0.1f), glm::vec3(0.2f)}, 2, 9, 2, {glm::vec3(0.0f), glm::vec3(0.25f)}},
        {"depth 1 only", {glm::vec3(0.1f), glm::vec3(0.2f)}, 1, 1, 1, {glm::vec3(0.0f), glm::vec3(0.5f)}},
        {"depth 0", {glm::vec3(0.1f), glm::vec3(0.2f)}, 0, 0, 0, {glm::vec3(0.0f), glm::vec3(1.0f)}},
        {"negative depth", {glm::vec3(0.1f), glm::vec3(0.2f)}, -3, 0, 0, {glm::vec3(0.0f), glm::vec3(1.0f)}},
        {"across the x midplane", {glm::vec3(0.4f, 0.1f, 0.1f), glm::vec3(0.6f, 0.2f, 0.2f)}, 4, 0, 0,
         {glm::vec3(0.0f), glm::vec3(1.0f)}},
        {"upper octant 7", {glm::vec3(0.6f), glm::vec3(0.9f)}, 3, 8, 1, {glm::vec3(0.5f), glm::vec3(1.0f)}},
    };
    for (const Case& c : cases) {
        const EnclosingNode found = FindEnclosingNode(c.region, c.maxDepth);
        EXPECT_EQ(found.node, c.node) << c.name;
        EXPECT_EQ(found.depth, c.depth) << c.name;
        // Exact comparison holds because node corners are sums of powers of two, which a float
        // stores without rounding.
        EXPECT_EQ(found.box.min, c.box.min) << c.name;
        EXPECT_EQ(found.box.max, c.box.max) << c.name;
    }
    // However deep it may go, a point-sized region stops where ids still fit 32 bits.
    const EnclosingNode deepest = FindEnclosingNode({glm::vec3(0.999f), glm::vec3(0.999f)}, 40);
    // The requested depth of 40 must be cut. Ids of depth 10 end at 1,227,133,512, and those of
    // depth 11 run past INT32_MAX.
    EXPECT_EQ(deepest.depth, k_maxNodeDepth);
    // A wrapped id could turn up negative, so the sign is checked besides the depth.
    EXPECT_GT(deepest.node, 0);
}

TEST(BlockAddressing, NeighbourTable) {
    struct Case {
        int32_t node;
        int direction;
        int32_t neighbour;
    };
    // A step may leave the parent. Node 10 is octant 1 of node 1, so its +x neighbour is octant 0
    // of node 2, 8 * 2 + 1 = 17. The value -1 covers the volume's upper faces, the root, negative
    // ids and directions outside 0 to 6.
    const Case cases[] = {
        {1, PlusX, 2},   {2, PlusX, -1},  {10, PlusX, 17}, {2, PlusY, 4},   {1, PlusXYZ, 8},
        {8, PlusXYZ, -1}, {0, PlusX, -1},  {0, PlusXYZ, -1}, {-5, PlusY, -1}, {1, 7, -1},
        {1, -1, -1},     {9, PlusXY, 12}, {12, PlusX, 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeighbourNode(c.node, c.direction), c.neighbour) << c.node << " direction " << c.direction;
    EXPECT_EQ(NeighbourPlusZ(1), 5);
    EXPECT_EQ(NeighbourPlusXZ(1), 6);
    EXPECT_EQ(NeighbourPlusYZ(1), 7);
    EXPECT_EQ(ChildNode(1, 0), 9);
    EXPECT_EQ(ChildNode(1, 8), -1);
    EXPECT_EQ(ChildNode(-1, 0), -1);
    // The child's id would be about 4.29 billion, beyond 32 bits, so the answer is -1 and not a
    // wrapped number.
    EXPECT_EQ(ChildNode(INT32_MAX / 4, 0), -1);
    EXPECT_FALSE(ChildBox(Box(), 8).has_value());
    EXPECT_FALSE(ChildBox(Box(), -1).has_value());
}

// Every node of depths 1 to 3, every direction: the neighbour's box is the node's box moved one
// edge along the direction's axes, and there is none exactly when that box leaves the volume.
TEST(BlockAddressing, ANeighboursBoxIsTheNodesMovedOneEdge) {
    // Indexed by direction number, with bit 0 for x, bit 1 for y and bit 2 for z. The order has to
    // match the direction constants.
    const int bits[7] = {1, 2, 4, 3, 5, 6, 7};
    // Ids 1 to 8 are depth 1, 9 to 72 depth 2 and 73 to 584 depth 3.
    for (int32_t node = 1; node < 1 + 8 + 64 + 512; ++node) {
        int depth = 0;
        const Box box = NodeBox(node, depth);
        const float edge = 1.0f / float(1 << depth);
        for (int d = 0; d < 7; ++d) {
            Box moved = box;
            for (int a = 0; a < 3; ++a)
                if ((bits[d] >> a) & 1) moved.min[a] += edge, moved.max[a] += edge;
            // Directions point towards larger coordinates, so a moved box can leave the volume
            // through its upper faces but not its lower ones.
            const bool inside = moved.max.x <= 1.0f && moved.max.y <= 1.0f && moved.max.z <= 1.0f;
            const int32_t neighbour = NeighbourNode(node, d);
            ASSERT_EQ(neighbour >= 0, inside) << node << " direction " << d;
            if (!inside) continue;
            int neighbourDepth = 0;
            const Box found = NodeBox(neighbour, neighbourDepth);
            EXPECT_EQ(neighbourDepth, depth) << node << " direction " << d;
            EXPECT_EQ(found.min, moved.min) << node << " direction " << d;
            EXPECT_EQ(found.max, moved.max) << node << " direction " << d;
        }
    }
}

TEST(BlockAddressing, OverlapAndClip) {
    const Box a{glm::vec3(0.0f), glm::vec3(0.5f)};
    EXPECT_FALSE(BoxesOverlap(a, {glm::vec3(0.5f, 0.0f, 0.0f), glm::vec3(1.0f, 0.5f, 0.5f)})) << "sharing a face";
    EXPECT_TRUE(BoxesOverlap(a, {glm::vec3(0.4f), glm::vec3(0.6f)}));
    EXPECT_FALSE(BoxesOverlap(a, {glm::vec3(0.6f), glm::vec3(0.9f)}));
    EXPECT_TRUE(BoxesTouch(a, {glm::vec3(0.5f, 0.0f, 0.0f), glm::vec3(1.0f, 0.5f, 0.5f)})) << "sharing a face";
    EXPECT_TRUE(BoxesTouch(a, {glm::vec3(0.5f), glm::vec3(0.9f)})) << "sharing a corner";
    EXPECT_FALSE(BoxesTouch(a, {glm::vec3(0.5f, 0.6f, 0.0f), glm::vec3(1.0f, 0.9f, 0.5f)})) << "apart in y";

    const Box region{glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(0.4f, 0.9f, 0.45f)};
    BlockClipFlags flags;
    // Filled with a value that is no valid result, so an entry the call fails to write shows up in
    // the comparison.
    flags.fill(7);
    Box relative = ComputeBlockClip(region, a, 0.5f, false, flags);
    EXPECT_EQ(flags, (BlockClipFlags{0, 0, 0, 0, 0, 0})) << "without watertight no face clips";
    EXPECT_FLOAT_EQ(relative.min.x, 0.2f);
    EXPECT_FLOAT_EQ(relative.max.y, 1.0f) << "clamped to the block";
    EXPECT_FLOAT_EQ(relative.max.z, 0.9f);
    relative = ComputeBlockClip(region, a, 0.5f, true, flags);
    // Flags run min x, y, z, then max x, y, z. The region's upper y of 0.9 lies beyond the block's
    // 0.5, so that face does not cut the block and stays 0.
    EXPECT_EQ(flags, (BlockClipFlags{1, 1, 1, 1, 0, 1}));
    // An edge of zero cannot be divided by; the whole block comes back as the relative box.
    relative = ComputeBlockClip(region, a, 0.0f, true, flags);
    EXPECT_EQ(relative.min, glm::vec3(0.0f));
    EXPECT_EQ(relative.max, glm::vec3(1.0f));
}

TEST(BlockAddressing, NeighbourSlabs) {
    // Three different sizes, so that swapped axes cannot give the right slab by accident.
    const glm::ivec3 size(32, 16, 8);
    using Slab = std::array<int32_t, 6>;
    // The first three numbers are the slab's extent and the last three its place: one voxel thick
    // at x = 32, just past the block.
    EXPECT_EQ(NeighbourSlab(size, PlusX), (Slab{1, 16, 8, 32, 0, 0}));
    EXPECT_EQ(NeighbourSlab(size, PlusY), (Slab{32, 1, 8, 0, 16, 0}));
    EXPECT_EQ(NeighbourSlab(size, PlusZ), (Slab{32, 16, 1, 0, 0, 8}));
    EXPECT_EQ(NeighbourSlab(size, PlusXY), (Slab{1, 1, 8, 32, 16, 0}));
    EXPECT_EQ(NeighbourSlab(size, PlusXZ), (Slab{1, 16, 1, 32, 0, 8}));
    EXPECT_EQ(NeighbourSlab(size, PlusYZ), (Slab{32, 1, 1, 0, 16, 8}));
    EXPECT_EQ(NeighbourSlab(size, PlusXYZ), (Slab{1, 1, 1, 32, 16, 8}));
    EXPECT_EQ(NeighbourSlab(size, 7), (Slab{0, 0, 0, 0, 0, 0}));
}

}  // namespace
