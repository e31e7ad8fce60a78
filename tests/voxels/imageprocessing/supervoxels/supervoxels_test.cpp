// Supervoxels of small synthetic blocks: labels only inside the foreground, about the wanted
// number of segments, no segment across a strong intensity edge, anisotropic voxels honoured,
// and refusals that return nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "voxels/imageprocessing/supervoxels/supervoxels.h"

namespace {

constexpr int k_side = 24;

// A cube of 8-bit voxels: dark (40) where x < 12, bright (220) beyond; the foreground is a
// ball of radius 10 around the centre.
struct Block {
    Raster image = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    Raster foreground = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    Block() {
        for (int z = 0; z < k_side; ++z)
            for (int y = 0; y < k_side; ++y) {
                unsigned char* row = image.GetScanLinePtr(y, z);
                unsigned char* in = foreground.GetScanLinePtr(y, z);
                for (int x = 0; x < k_side; ++x) {
                    row[x] = x < k_side / 2 ? 40 : 220;
                    const int dx = x - 12, dy = y - 12, dz = z - 12;
                    in[x] = dx * dx + dy * dy + dz * dz <= 100 ? 1 : 0;
                }
            }
    }
};

int At(const Raster& r, int x, int y, int z) { return r.GetScanLinePtr(y, z)[x]; }

TEST(Supervoxels, LabelTheForegroundOnlyAndRespectAnEdge) {
    Block b;
    SupervoxelStats stats;
    const Raster labels = Slic3D(b.image, b.foreground, 1, glm::vec3(1.0f), 0.1f, 20, &stats);
    ASSERT_TRUE(labels.Valid());
    EXPECT_EQ(labels.GetSize(), glm::ivec3(k_side));
    std::map<int, std::set<bool>> sides;
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                const int l = At(labels, x, y, z);
                ASSERT_EQ(l != 0, At(b.foreground, x, y, z) != 0) << x << " " << y << " " << z;
                if (l) sides[l].insert(x < k_side / 2);
            }
    EXPECT_EQ(int(sides.size()), stats.segments);
    // About the wanted count (seeds sit on a grid over the ball).
    EXPECT_GE(stats.segments, 8);
    EXPECT_LE(stats.segments, 40);
    // No segment holds voxels of both sides of the edge.
    for (const auto& [label, side] : sides) EXPECT_EQ(side.size(), 1u) << "segment " << label << " crosses the edge";
}

TEST(Supervoxels, SixteenBitTwoChannelsAndAnisotropicVoxels) {
    Raster image = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(16, 16, 4));
    Raster foreground = Raster::ConstructEmpty(Raster::R8, glm::ivec3(16, 16, 4));
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 16; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(image.GetScanLinePtr(y, z));
            for (int x = 0; x < 16; ++x) {
                row[2 * x] = 30000;
                row[2 * x + 1] = uint16_t(y < 8 ? 0 : 60000);
                foreground.GetScanLinePtr(y, z)[x] = 1;
            }
        }
    SupervoxelStats stats;
    // z voxels four times as deep: the block is a cube in physical units.
    const Raster labels = Slic3D(image, foreground, 2, glm::vec3(1.0f, 1.0f, 4.0f), 0.1f, 8, &stats);
    ASSERT_TRUE(labels.Valid());
    EXPECT_GE(stats.segments, 4);
    // Segments split along y at the second channel's edge, not across it.
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 16; ++x) EXPECT_NE(At(labels, x, 7, z), At(labels, x, 8, z)) << x << " " << z;
}

TEST(Supervoxels, RefusalsReturnNothing) {
    Block b;
    const Raster empty = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    const Raster small = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
    std::atomic<bool> stop{true};
    struct Row {
        const char* why;
        Raster labels;
    } rows[] = {
        {"no foreground", Slic3D(b.image, empty, 1, glm::vec3(1.0f), 0.1f, 20)},
        {"sizes differ", Slic3D(b.image, small, 1, glm::vec3(1.0f), 0.1f, 20)},
        {"no segments", Slic3D(b.image, b.foreground, 1, glm::vec3(1.0f), 0.1f, 0)},
        {"zero compactness", Slic3D(b.image, b.foreground, 1, glm::vec3(1.0f), 0.0f, 20)},
        {"channels do not split the voxel", Slic3D(b.image, b.foreground, 3, glm::vec3(1.0f), 0.1f, 20)},
        {"stopped", Slic3D(b.image, b.foreground, 1, glm::vec3(1.0f), 0.1f, 20, nullptr, &stop)},
    };
    for (const Row& r : rows) EXPECT_FALSE(r.labels.Valid()) << r.why;
    // Far more segments than one byte holds: still at most 255 labels.
    SupervoxelStats stats;
    ASSERT_TRUE(Slic3D(b.image, b.foreground, 1, glm::vec3(1.0f), 0.1f, 100000, &stats).Valid());
    EXPECT_LE(stats.segments, 255);
}

}  // namespace
