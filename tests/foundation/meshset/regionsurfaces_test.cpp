// A region read whole and marched as one bordered block: surfaces close where the region ends
// and come back in the finest level's voxels.
#include "foundation/meshset/regionsurfaces.h"

#include <cstring>
#include <algorithm>
#include <map>

#include <glm/common.hpp>

#include <gtest/gtest.h>

namespace {

bool IsClosed(const RegionSurface& s) {
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) ++directed[{s.indices[i + k], s.indices[i + (k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) return false;
    }
    return !directed.empty();
}

Raster Labels(const glm::ivec3& size, uint16_t (*label)(int, int, int)) {
    Raster r = Raster::ConstructEmpty(Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const uint16_t v = label(x, y, z);
                std::memcpy(r.GetScanLinePtr(y, z) + 2 * x, &v, 2);
            }
    return r;
}

TEST(RegionSurfaces, LabelsFillingTheRegionCloseAtItsFaces) {
    // Label 4 fills the whole region, label 9 one corner voxel of it.
    const Raster labels = Labels(glm::ivec3(6, 5, 4), [](int x, int y, int z) -> uint16_t {
        return x == 0 && y == 0 && z == 0 ? 9 : 4;
    });
    RegionSurfaceOptions options;
    options.origin = glm::vec3(10.0f, 20.0f, 30.0f);
    options.scale = 2.0f;
    std::vector<RegionSurface> surfaces;
    std::string error;
    ASSERT_TRUE(MarchRegionLabels(labels, {4, 9, 17}, options, surfaces, error)) << error;
    ASSERT_EQ(surfaces.size(), 3u);
    EXPECT_TRUE(IsClosed(surfaces[0]));
    EXPECT_TRUE(IsClosed(surfaces[1]));
    EXPECT_EQ(surfaces[1].positions.size(), 6u);
    EXPECT_TRUE(surfaces[2].indices.empty()) << "label 17 has no voxel";
    // Voxel i of the region spans origin + i .. origin + i + 1 in its level, scaled into the
    // finest voxels; the cut runs half way between inside and outside voxel centres, on the
    // region's faces.
    glm::vec3 low(1e9f), high(-1e9f);
    for (const glm::vec3& p : surfaces[0].positions) low = glm::min(low, p), high = glm::max(high, p);
    EXPECT_EQ(low, options.origin * 2.0f);
    EXPECT_EQ(high, (options.origin + glm::vec3(6, 5, 4)) * 2.0f);

    options.simplify = true;
    ASSERT_TRUE(MarchRegionLabels(labels, {4}, options, surfaces, error));
    EXPECT_TRUE(IsClosed(surfaces[0]));

    EXPECT_FALSE(MarchRegionLabels(labels, {4, 0}, options, surfaces, error));
    EXPECT_NE(error.find("label 0"), std::string::npos) << error;
    EXPECT_FALSE(MarchRegionLabels(Raster::ConstructEmpty(Raster::R8, glm::ivec3(4)), {4}, options, surfaces, error));
}

TEST(RegionSurfaces, LevelsReadTheChannelAtItsSampleType) {
    Raster volume = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(10, 6, 6));
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                // Channel 1 is bright for x < 5; channel 0 is bright everywhere.
                const uint16_t v[2] = {1000, uint16_t(x < 5 ? 1000 : 10)};
                std::memcpy(volume.GetScanLinePtr(y, z) + 4 * x, v, 4);
            }
    RegionSurface surface;
    std::string error;
    ASSERT_TRUE(MarchRegionLevel(volume, 500.0, 1, RegionSurfaceOptions(), surface, error)) << error;
    EXPECT_TRUE(IsClosed(surface));
    float maxX = 0.0f;
    for (const glm::vec3& p : surface.positions) maxX = std::max(maxX, p.x);
    EXPECT_EQ(maxX, 5.0f);
    EXPECT_FALSE(MarchRegionLevel(volume, 500.0, 2, RegionSurfaceOptions(), surface, error));
}

}  // namespace
