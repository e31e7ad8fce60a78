// A closed mesh made a region's mask through the export: the worker fills the mask from its
// own copy of the host's pick structure, so the host may change and free its structure as
// soon as the call returns.
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <glm/mat4x4.hpp>

#include "bindings/hostfixture.h"
#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "rendering/kzscene/kzraypick.h"
#include "projectfileio/dbaccessor.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// Side of the cubic volume; the reference box and the voxel check use it too, so they stay in
// step.
constexpr int k_side = 16;

// The twelve triangles of a box.
std::vector<float> BoxVertices(glm::vec3 lo, glm::vec3 hi) {
    std::vector<float> vertices;
    // The bits of i choose the corner: bit 0 takes hi for x, bit 1 for y, bit 2 for z. Corner 5
    // (binary 101) is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i)
        for (float v : {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}) vertices.push_back(v);
    return vertices;
}

// Two triangles a face, in the order low z, high z, low y, high y, low x, high x. The numbers rely
// on the corner order of BoxVertices.
std::vector<uint32_t> BoxIndices() {
    return {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
}

class MeshToMaskExport : public ExportHostOn<QvTest::GLTest> {};

TEST_F(MeshToMaskExport, TheWorkerFillsFromItsOwnCopyOfThePickStructure) {
    ConfigManager::SetBoolVariable("demoMode", false);
    QvTest::ScratchDir dir;
    ProjectIO::DBAccessor db;
    db.SetPath((dir / "db").wstring());
    ASSERT_TRUE(db.Open({true, true}) && db.AddDirectory("default"));
    ROIManager::dvrPtr renderer = std::make_shared<DenseVoxelRenderer>();
    renderer->SetVolumeSize(glm::ivec3(k_side));
    renderer->ResetMaskTexture(false);

    void* core = CSharp_new_Core__SWIG_0();
    void* roi = CSharp_new_ROIManager(core, false);
    CSharp_ROIManager_InjectDB(roi, &db);
    CSharp_ROIManager_SetMaskID(roi, 9);
    auto* picker = new KZ::RayPick();
    // The faces lie at half units, so no whole coordinate falls on one: x from 1.5 to 4.5 holds 2,
    // 3 and 4.
    std::vector<float> vertices = BoxVertices(glm::vec3(1.5f, 2.5f, 0.5f), glm::vec3(4.5f, 5.5f, 6.5f));
    std::vector<uint32_t> indices = BoxIndices();
    ASSERT_TRUE(picker->Build(vertices, indices));
    // This box encloses the whole mesh, while the reference box spans the volume at one unit a
    // voxel.
    ROIManager::aabbf box{glm::vec3(1.0f), glm::vec3(7.0f)};
    ROIManager::aabbf reference{glm::vec3(0.0f), glm::vec3(float(k_side))};
    glm::mat4 identity(1.0f);
    CSharp_ROIManager_MeshToMask(roi, &box, &reference, &identity, &renderer, picker);
    // The host rebuilds its structure as another mesh and frees it while the worker runs.
    std::vector<float> other = BoxVertices(glm::vec3(8.5f), glm::vec3(12.5f));
    // This mesh shares no voxel with the first, so a fill that used it would miss the voxels
    // expected below.
    std::vector<uint32_t> otherIndices = BoxIndices();
    picker->Build(other, otherIndices);
    delete picker;

    // The deadline turns a task that never finishes into a failed assertion instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CSharp_ROIManager_GetHasRunningTasks(roi) && std::chrono::steady_clock::now() < deadline) {
        CSharp_ROIManager_Update(roi, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops the test here if the task is still running, so the mask is not read while it may still
    // be written.
    ASSERT_FALSE(CSharp_ROIManager_GetHasRunningTasks(roi));
    const Raster& mask = *renderer->GetMaskRaster();
    int wrong = 0;
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                // The whole coordinates within the first mesh: 3 by 3 by 6, or 54 voxels.
                const bool inside = x >= 2 && x <= 4 && y >= 3 && y <= 5 && z >= 1 && z <= 6;
                // Voxels are 16-bit and must hold the mask ID 9 inside and 0 elsewhere. Mismatches
                // are summed, so a bad fill gives one failure rather than up to 4096.
                wrong += reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(y, z))[x] != (inside ? 9 : 0);
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(CSharp_ROIManager_GetROICount(roi), 1);

    // A null structure starts nothing.
    CSharp_ROIManager_MeshToMask(roi, &box, &reference, &identity, &renderer, nullptr);
    EXPECT_FALSE(CSharp_ROIManager_GetHasRunningTasks(roi));
    EXPECT_TRUE(TakeReports().empty());
    // The manager was created with the core, so it is deleted first.
    CSharp_delete_ROIManager(roi);
    CSharp_delete_Core(core);
}

}  // namespace
