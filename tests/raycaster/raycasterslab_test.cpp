// A synthetic porous slab cast the way the octree driver casts: its box convention, its
// widening of small grids and its binning of voxels into plane pixels and distance intervals.
#include <gtest/gtest.h>

#include "fakeraycasterhost.h"
#include "raycaster/raycaster.h"
#include "raycaster/rayvoxelvalue.h"
#include "raycasterslab_reference.h"

namespace {

// The slab and the driver's cast are built in their own, optimised file.
using RayCasterSlabReference::CastLikeTheDriver;
using RayCasterSlabReference::k_porosity;
using RayCasterSlabReference::k_size;
using RayCasterSlabReference::k_slabHigh;
using RayCasterSlabReference::k_slabLow;
using RayCasterSlabReference::MakeSlab;

}  // namespace

// Thickness and porosity of the slab at every sample type the projects store, read from
// channel 0 of multi-channel data.
TEST(RayCasterSlab, ThicknessAndPorosityWithinTwoPercent) {
    struct Case {
        Raster::DataType type;
        float solid;
    } cases[] = {{Raster::R8, 200.0f}, {Raster::R16, 40000.0f}, {Raster::RF, 0.75f}, {Raster::RG8, 3.0f},
                 {Raster::RGBA16, 1000.0f}};
    const glm::vec3 voxel(0.5f, 0.5f, 0.5f);
    for (const Case& c : cases) {
        FakeRayCasterHost host;
        host.raster = MakeSlab(c.type, c.solid);
        host.volume.projectName = "slab";
        host.volume.unit = "\xCE\xBC" "m";
        host.volume.voxelSize = voxel;
        host.volume.stackSize = glm::vec3(k_size) * voxel;
        host.volume.dataType = c.type;
        host.volume.sampleWeight = 1.0f;
        host.volume.totalGrayLevelEstimate = 1000;
        RayCaster caster;
        caster.SetHost(&host);
        // Box: 48 x 48 voxels across, 130 voxels deep along z (rays from +z down), right-handed.
        glm::mat4 box(0.0f);
        box[0] = glm::vec4(24.0f * voxel.x, 0, 0, 0);
        box[1] = glm::vec4(0, 0, 65.0f * voxel.z, 0);
        box[2] = glm::vec4(0, -24.0f * voxel.y, 0, 0);
        box[3] = glm::vec4(0, 0, 0, 1);
        caster.SetBox(box);
        caster.SetHasUnsavedCast(true);
        CastLikeTheDriver(caster, host.raster, voxel);
        ASSERT_TRUE(caster.HasResults());
        caster.Update();  // finds, analyses and saves the cast as site 0
        ASSERT_EQ(caster.GetSites().size(), 1u) << c.type;
        const RaySite& site = caster.GetSites().at(0);
        const float thickness = float(k_slabHigh - k_slabLow) * voxel.z;
        EXPECT_NEAR(site.thickness, thickness, 0.02f * thickness) << c.type;
        EXPECT_NEAR(site.porosity, k_porosity, 0.02f * k_porosity) << c.type;
        EXPECT_NEAR(site.grayLevel, c.solid * (1.0f - k_porosity), 0.02f * c.solid) << c.type;
        EXPECT_EQ(site.box, box) << "the saved box is the unenlarged one";
        // 48 x 48 half-voxels of a micrometre: 576 square micrometres in square metres.
        EXPECT_NEAR(site.area, 576e-12f, 1e-15f);
        EXPECT_EQ(caster.GetMissedRays(), 0);
    }
}
