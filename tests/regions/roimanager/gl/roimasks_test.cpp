// The selected region's mask with the renderer's textures: a painted 16-bit mask saved on a
// task and loaded again by selecting its region, an 8-bit mask converted once and kept
// listed, saving without a mask, clearing the selection, and a closed mesh made a mask.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "regions/roimanager/roitestsupport.h"
#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "rendering/kzscene/kzraypick.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::RecordingRoiHost;
using QvTest::RoiDatabase;

constexpr int k_side = 16;

// Values run from 0 to 6, so they fit 8-bit and 16-bit masks alike. The weights differ per axis,
// so swapped axes show: (1,0,0) gives 1, (0,1,0) gives 2, (0,0,1) gives 3.
uint16_t Pattern(int x, int y, int z) { return uint16_t((x + 2 * y + 3 * z) % 7); }

// x counts 16-bit elements, so the raster must be R16; on an 8-bit one this would merge two voxels
// and run past the row.
uint16_t At(const Raster& r, int x, int y, int z) {
    return reinterpret_cast<const uint16_t*>(r.GetScanLinePtr(y, z))[x];
}

// Updates at least once before asking, and asks before looking at the clock, so success on the
// last pass still counts. A task that never ends gives false after 30 seconds instead of a hang.
bool PumpUntil(ROIManager& roi, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        roi.Update(nullptr);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class RegionMasks : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(m_db.Ready());
        ConfigManager::SetBoolVariable("demoMode", false);
        // One unit per voxel, so region corners in these tests read directly as voxel coordinates.
        m_host.box = aabbf{glm::vec3(0.0f), glm::vec3(float(k_side))};
        m_host.renderer = NewRenderer();
    }
    void TearDown() override {
        // Released first, so the renderer goes while what the base fixture set up is still there.
        m_host.renderer.reset();
        GLTest::TearDown();
    }
    static std::shared_ptr<DenseVoxelRenderer> NewRenderer() {
        auto renderer = std::make_shared<DenseVoxelRenderer>();
        renderer->SetVolumeSize(glm::ivec3(k_side));
        renderer->ResetMaskTexture(false);
        return renderer;
    }
    // The renderer's mask painted with the pattern and on the GPU.
    void Paint() {
        Raster& mask = *m_host.renderer->GetMaskRaster();
        for (int z = 0; z < k_side; ++z)
            for (int y = 0; y < k_side; ++y)
                for (int x = 0; x < k_side; ++x)
                    reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z))[x] = Pattern(x, y, z);
        // Must follow the loop: this call takes the painted raster to the texture, which would
        // otherwise lack the pattern.
        m_host.renderer->ResetMaskTexture(true);
        m_host.renderer->SetHasMask(true);
    }
    Raster Stored(int id) {
        // A missing record yields the empty default raster, so Valid() being false serves as
        // "nothing stored".
        return m_db.Db().ReadValue("default::roiMask::" + std::to_string(id), Raster());
    }
    static bool HoldsPattern(const Raster& r) {
        // Type and size are settled before any voxel is read, because At checks neither.
        if (!r.Valid() || r.GetDataType() != Raster::R16 || r.GetSize() != glm::ivec3(k_side)) return false;
        for (int z = 0; z < k_side; ++z)
            for (int y = 0; y < k_side; ++y)
                for (int x = 0; x < k_side; ++x)
                    if (At(r, x, y, z) != Pattern(x, y, z)) return false;
        return true;
    }

    RoiDatabase m_db;
    RecordingRoiHost m_host;
};

TEST_F(RegionMasks, APaintedMaskIsSavedUnderItsRegionAndComesBackWithIt) {
    QvTest::LogRecorder log;
    {
        // This manager ends with the block, so what `reopened` shows later has to come from the
        // database.
        ROIManager roi(false, &m_host);
        roi.InjectDB(m_db.Db());
        roi.SetRoiBB(glm::vec3(2.0f), glm::vec3(12.0f), true);
        roi.SaveRoiMeta();
        Paint();
        roi.SaveRoiMask(true);
        EXPECT_TRUE(roi.GetHasRunningTasks());
        // The task writes under the region selected when it was queued, whatever is
        // selected when it runs.
        roi.SetRoiBB(glm::vec3(1.0f), glm::vec3(3.0f), true);
        roi.SaveRoiMeta();
        EXPECT_EQ(roi.GetSelectedRoiID(), 2);
        // Cleared so that the pair of true values below can only have been set while the save was
        // being pumped.
        roi.SetAreMenusDirty({false, false});
        ASSERT_TRUE(PumpUntil(roi, [&] { return !roi.GetHasRunningTasks(); }));
        EXPECT_EQ(roi.GetAreMenusDirty(), std::make_pair(true, true));
        EXPECT_TRUE(log.Contains("Saving mask raster from a sub-thread."));
        EXPECT_TRUE(log.Contains("Mask raster saved."));
        EXPECT_TRUE(HoldsPattern(Stored(1)));
        EXPECT_FALSE(Stored(2).Valid());

        // Two saves in one frame: the second finds the first pending and writes at once.
        roi.SaveRoiMask();
        roi.SaveRoiMask();
        EXPECT_TRUE(log.Contains("Mask raster saved from the main thread."));
        // Read before the next pump: the record must be complete as soon as the second call
        // returns.
        EXPECT_TRUE(HoldsPattern(Stored(2)));
        ASSERT_TRUE(PumpUntil(roi, [&] { return !roi.GetHasRunningTasks(); }));
    }
    // A new renderer starts with an unpainted mask, so finding the pattern in it proves that it
    // was loaded.
    m_host.renderer = NewRenderer();
    ROIManager reopened(false, &m_host);
    reopened.InjectDB(m_db.Db());
    // Pushed only so that the count of 0 below shows selecting a region drops the undo pairs.
    reopened.PushUndoIdPair({1, 2});
    reopened.SelectRoiByID(1);
    EXPECT_TRUE(HoldsPattern(*m_host.renderer->GetMaskRaster()));
    EXPECT_TRUE(m_host.renderer->GetHasMask());
    EXPECT_FALSE(m_host.renderer->GetMaskBitMode());
    EXPECT_TRUE(reopened.GetLocked());
    EXPECT_TRUE(reopened.GetIsRoiDrawn());
    EXPECT_TRUE(reopened.GetShowRoi());
    EXPECT_TRUE(reopened.ResetNeedRunCountShader());
    EXPECT_EQ(reopened.GetUndoIdPairCount(), 0u);
    // Region 1's corner; region 2, saved later, starts at 1.
    EXPECT_EQ(reopened.GetMin(), glm::vec3(2.0f));

    // No region: the box collapses and hides, the mask is emptied.
    reopened.SelectRoiByID(0);
    EXPECT_FALSE(reopened.GetShowRoi());
    EXPECT_FALSE(reopened.GetLocked());
    EXPECT_FALSE(reopened.GetIsRoiDrawn());
    EXPECT_FALSE(m_host.renderer->GetHasMask());
    // The pattern holds 1 + 2 + 3 = 6 at this voxel, so 0 means the mask really was emptied.
    EXPECT_EQ(At(*m_host.renderer->GetMaskRaster(), 1, 1, 1), 0);
}

// Region -4 starts with an R8 record and region 4 with none, so one manager meets both the
// conversion and the missing mask.
TEST_F(RegionMasks, AnOlderEightBitMaskIsWidenedStoredAgainAndStaysListed) {
    Raster narrow = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) narrow.GetScanLinePtr(y, z)[x] = uint8_t(Pattern(x, y, z));
    ASSERT_TRUE(m_db.Db().WriteValue("default::roiMask::-4", narrow));
    m_db.Put("roiMeta::-4", QvTest::MetaBytes(-4, glm::vec3(1.0f), glm::vec3(9.0f)));
    m_db.Put("roiMeta::4", QvTest::MetaBytes(4, glm::vec3(1.0f), glm::vec3(9.0f)));
    ROIManager roi(false, &m_host);
    roi.InjectDB(m_db.Db());
    roi.SelectRoiByID(-4);
    EXPECT_TRUE(HoldsPattern(*m_host.renderer->GetMaskRaster()));
    // HoldsPattern accepts R16 only, so this passes only if the 8-bit record was replaced by the
    // widened one.
    EXPECT_TRUE(HoldsPattern(Stored(-4)));
    // The bit mode differs between the two regions: on for -4, off for 4 below.
    EXPECT_TRUE(m_host.renderer->GetMaskBitMode());
    EXPECT_EQ(roi.GetROICount(), 2);
    roi.SelectRoiByID(4);
    EXPECT_FALSE(m_host.renderer->GetMaskBitMode());
    // No mask stored for region 4: the renderer is left with an empty one.
    EXPECT_EQ(At(*m_host.renderer->GetMaskRaster(), 3, 0, 0), 0);
}

TEST_F(RegionMasks, SavingWithoutAMaskDeletesTheRecord) {
    ROIManager roi(false, &m_host);
    roi.InjectDB(m_db.Db());
    roi.SetRoiBB(glm::vec3(2.0f), glm::vec3(12.0f), true);
    roi.SaveRoiMeta();
    // Planted so that its absence afterwards means a deletion. The bytes are no raster, so
    // deleting must not depend on reading them.
    m_db.Put("roiMask::1", "old");
    m_host.renderer->SetHasMask(false);
    roi.SaveRoiMask();
    EXPECT_FALSE(m_db.Has("roiMask::1"));
    // The deletion happens within the call, which is why nothing is pumped before the checks.
    EXPECT_FALSE(roi.GetHasRunningTasks());
}

// Eight corners and twelve triangles of a box.
std::shared_ptr<KZ::RayPick> BoxMesh(glm::vec3 lo, glm::vec3 hi) {
    std::vector<float> vertices;
    // Bits 0, 1 and 2 of i choose the high side in x, y and z: corner 5 is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i)
        for (float v : {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}) vertices.push_back(v);
    // Each six indices make one face from two triangles sharing a diagonal; 0, 1, 3 and 0, 3, 2
    // cover the low z side. The surface must be closed, since a missing face would upset the
    // inside test.
    std::vector<uint32_t> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    auto picker = std::make_shared<KZ::RayPick>();
    picker->Build(vertices, indices);
    return picker;
}

TEST_F(RegionMasks, AClosedMeshFillsExactlyTheVoxelsInsideIt) {
    // Faces between voxel centres, and face diagonals that pass no centre.
    const glm::vec3 lo(1.5f, 2.5f, 0.5f), hi(4.5f, 5.5f, 6.5f);
    ROIManager roi(false, &m_host);
    roi.InjectDB(m_db.Db());
    roi.SetMaskID(9);
    const aabbf box{glm::vec3(1.0f), glm::vec3(7.0f)};
    const aabbf reference = m_host.box;
    roi.MeshToMask(box, reference, glm::mat4(1.0f), m_host.renderer, BoxMesh(lo, hi));
    // A second conversion while one runs is ignored.
    roi.MeshToMask(box, reference, glm::mat4(1.0f), m_host.renderer, BoxMesh(lo, hi));
    ASSERT_TRUE(PumpUntil(roi, [&] { return !roi.GetHasRunningTasks(); }));
    const Raster& mask = *m_host.renderer->GetMaskRaster();
    int wrong = 0;
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                // Whole numbers between the faces: 1.5 to 4.5 holds x = 2, 3, 4. With three in y
                // and six in z that makes 54 voxels.
                const bool inside = x >= 2 && x <= 4 && y >= 3 && y <= 5 && z >= 1 && z <= 6;
                // Mismatches are summed, so a bad fill gives one failure instead of up to 4096.
                wrong += At(mask, x, y, z) != (inside ? 9 : 0);
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(m_host.renderer->GetHasMask());
    // One region after two calls: the second left no trace.
    EXPECT_EQ(roi.GetROICount(), 1);
    EXPECT_EQ(roi.GetSelectedRoiID(), 1);
    EXPECT_TRUE(roi.GetLocked());
    // The region takes the box passed in, not the mesh's own corner at 1.5.
    EXPECT_EQ(roi.GetMin(), glm::vec3(1.0f));
    EXPECT_TRUE(m_db.Has("roiMeta::1"));
    EXPECT_FALSE(m_db.Has("roiMask::1"));  // the caller saves the mask
}

}  // namespace
