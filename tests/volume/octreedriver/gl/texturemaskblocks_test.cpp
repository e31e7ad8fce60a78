// Mask blocks held as textures behave as the in-memory reference: upload, read-back,
// release and down-sampling of children into the parent.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "volume/octreedriver/texturemaskblocks.h"
#include "voxels/raster.h"
#include "support/gltestsupport.h"

namespace {

using TextureMaskBlocksTest = QvTest::GLTest;

// Values depend on the position and the seed, so blocks of different nodes differ: voxel (0, 0, 0)
// holds 2 * 2 = 4 for seed 2 and 3 * 3 = 9 for seed 3. A seed of 0 would give an empty block,
// which is why callers pass node + 1.
Raster Pattern(int seed, int side) {
    Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(side));
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(y, z));
            for (int x = 0; x < side; ++x) line[x] = static_cast<uint16_t>(((x * 7 + y * 3 + z * 5 + seed) % 11) * seed);
        }
    return raster;
}

// Sizes are compared before the bytes, so memcmp never runs past the shorter buffer; an invalid
// raster equals nothing, not even another invalid one.
bool SameBytes(const Raster& a, const Raster& b) {
    return a.Valid() && b.Valid() && a.GetSize() == b.GetSize() && a.GetDataSize() == b.GetDataSize() &&
           std::memcmp(a.GetBuffer().get(), b.GetBuffer().get(), a.GetDataSize()) == 0;
}

TEST_F(TextureMaskBlocksTest, HoldFetchReleaseAndDownSampleMatchTheRasterReference) {
    constexpr int k_side = 8;
    for (const bool bitMode : {false, true}) {
        std::vector<VoxelTexture> textures(9);
        for (VoxelTexture& texture : textures) texture.Create();
        TextureMaskBlocks gpu(textures, bitMode);
        RasterMaskBlocks reference;
        EXPECT_FALSE(gpu.HoldsBlock(0));
        EXPECT_FALSE(gpu.HoldsBlock(9));  // beyond the textures
        EXPECT_FALSE(gpu.Fetch(3).Valid());
        for (int node = 0; node < 9; ++node) {
            const Raster block = Pattern(node + 1, k_side);
            gpu.Hold(node, block);
            reference.Hold(node, block);
            EXPECT_TRUE(gpu.HoldsBlock(node));
            EXPECT_TRUE(SameBytes(gpu.Fetch(node), block)) << node;
        }
        gpu.Hold(9, Pattern(1, k_side));  // no texture there: ignored
        EXPECT_FALSE(gpu.HoldsBlock(9));

        // Children 1..8 into parent 0, every other child; the rest of the parent stays.
        const std::vector<int> children = {1, 2, 3, 4, 5, 6, 7, 8};
        // 0xA5 has bits 0, 2, 5 and 7 set, which selects children 1, 3, 6 and 8.
        gpu.DownSample(0, children, 0xA5, 8);
        if (bitMode) {
            // The reference's own DownSample is used only without bit mode, so here the union is
            // built octant by octant, straight into its stored parent; bit i stands for both
            // children[i] and octant i.
            Raster* parent = reference.Find(0);
            for (size_t i = 0; i < children.size(); ++i)
                if (0xA5 & (1u << i))
                    DownSampleMaskOctant(*parent, *reference.Find(children[i]), int(i), 8, MaskSampleMode::BitUnion);
        } else {
            reference.DownSample(0, children, 0xA5, 8);
        }
        // Compares the whole parent, so a write into one of the four unselected octants fails too.
        EXPECT_TRUE(SameBytes(gpu.Fetch(0), reference.Fetch(0))) << "bit mode " << bitMode;

        gpu.Release(4);
        EXPECT_FALSE(gpu.HoldsBlock(4));
        EXPECT_FALSE(gpu.Fetch(4).Valid());
    }
}

}  // namespace
