// Masks made without a GPU: a closed mesh's inside found by ray parity, and a mask trimmed to
// the active render's threshold window, with the texts and sizes that must leave it alone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "regions/roimanager/roimanager.h"
#include "rendering/kzscene/kzraypick.h"
#include "roitestsupport.h"

namespace {

using QvTest::RoiDatabase;

// x counts elements of T, so T must match the raster's type. The reference points into the
// raster's buffer, so writing through it changes the raster.
template <typename T>
T& Voxel(Raster& r, int x, int y = 0, int z = 0) {
    return reinterpret_cast<T*>(r.GetScanLinePtr(y, z))[x];
}

TEST(RegionMaskMaking, RayParityFillsTheInsideOfAClosedMeshAndStopsWhenAsked) {
    const glm::vec3 lo(1.5f, 2.5f, 0.5f), hi(4.5f, 5.5f, 6.5f);
    std::vector<float> vertices;
    for (int i = 0; i < 8; ++i)
        for (float v : {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}) vertices.push_back(v);
    std::vector<uint32_t> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    KZ::RayPick picker;
    ASSERT_TRUE(picker.Build(vertices, indices));
    // Voxels half a mesh unit apart, shifted so that no ray runs along a face's edge or
    // diagonal.
    glm::mat4 voxelToMesh(0.5f);
    // mat4(0.5f) also puts 0.5 in the last diagonal entry; replacing the whole column restores it
    // to 1 as well as adding the shift. Voxel (4, 6, 4) lands at (2.1, 3.3, 2.2), inside the box.
    voxelToMesh[3] = glm::vec4(0.1f, 0.3f, 0.2f, 1.0f);
    // Large enough to leave outside voxels at both ends of each axis: x, for one, runs from 0.1 to
    // 5.6 around the box's 1.5 to 4.5.
    Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(12, 12, 16));
    std::atomic<bool> stop{false};
    ROIManager::FillInsideMesh(mask, voxelToMesh, picker, 5, stop);
    int wrong = 0, inside = 0;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const glm::vec3 p = glm::vec3(voxelToMesh * glm::vec4(x, y, z, 1.0f));
                const bool in = glm::all(glm::greaterThan(p, lo)) && glm::all(glm::lessThan(p, hi));
                inside += in;
                wrong += Voxel<uint16_t>(mask, x, y, z) != (in ? 5 : 0);
            }
    // Keeps the comparison from passing on an empty box; 6 x 6 x 12 = 432 voxels lie inside.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(wrong, 0);

    Raster untouched = Raster::ConstructEmpty(Raster::R16, glm::ivec3(12, 12, 16));
    // Set before the call, so not even voxel (4, 6, 4), which the first run filled with 5, may be
    // written.
    stop = true;
    ROIManager::FillInsideMesh(untouched, voxelToMesh, picker, 5, stop);
    EXPECT_EQ(Voxel<uint16_t>(untouched, 4, 6, 4), 0);
}

class RegionThreshold : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.Ready());
        // Names the render whose window applies; Window() stores its text under the same name.
        m_db.Db().PutString("default::activeRenderer", "Direct");
    }
    void Window(const std::string& text) { m_db.Db().PutString("default::renders::Direct::u_threshold", text); }
    RoiDatabase m_db;
};

TEST_F(RegionThreshold, EightBitMasksKeepTheVoxelsInsideTheWindow) {
    // 93 and 94 sit on either side of 255 / e, about 93.8, so a bound off by one shows.
    const uint8_t values[] = {0, 50, 93, 94, 200, 255};
    Raster data = Raster::ConstructEmpty(Raster::R8, glm::ivec3(6, 1, 1));
    Raster mask = Raster::ConstructEmpty(Raster::R8, glm::ivec3(6, 1, 1));
    for (int x = 0; x < 6; ++x) {
        Voxel<uint8_t>(data, x) = values[x];
        Voxel<uint8_t>(mask, x) = 3;
    }
    Window("-1 0");  // e^-1 and e^0 of 255: about 93.8 to 255
    // A decoy for a render that is not active. Using it would put the lower bound far above 255
    // and clear every voxel.
    m_db.Db().PutString("default::renders::Other::u_threshold", "5 6");
    const Raster result = ROIManager::ThresholdMask(mask, data, m_db.Db());
    const std::vector<int> kept = {0, 0, 0, 3, 3, 3};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Voxel<uint8_t>(mask, x), kept[size_t(x)]) << int(values[x]);
    // The result shares the mask's buffer: thresholding works in place, which is why the other
    // tests ignore the return value.
    EXPECT_EQ(result.GetBuffer(), mask.GetBuffer());
}

TEST_F(RegionThreshold, SixteenBitMasksScaleByTheirRange) {
    Raster data = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 1, 1));
    Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 1, 1));
    // 65535 / e is about 24109, between the two samples. Scaled by 255 instead, both would lie
    // above the window and the second check would fail.
    Voxel<uint16_t>(data, 0) = 20000;  // below 65535 / e
    Voxel<uint16_t>(data, 1) = 30000;
    Voxel<uint16_t>(mask, 0) = Voxel<uint16_t>(mask, 1) = 7;
    Window("-1 0");
    ROIManager::ThresholdMask(mask, data, m_db.Db());
    EXPECT_EQ(Voxel<uint16_t>(mask, 0), 0);
    EXPECT_EQ(Voxel<uint16_t>(mask, 1), 7);
}

TEST_F(RegionThreshold, UnreadableWindowsAndMismatchedRastersLeaveTheMaskAlone) {
    // Each fails in its own way: no number, nothing at all, one bound only, a value too large for
    // a float, a bad second bound, a comma for the space.
    const char* texts[] = {"abc", "", "-1", "1e99 0", "-1 nope", "-1,0"};
    Raster data = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 2, 1));
    Raster mask = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 2, 1));
    Voxel<uint8_t>(mask, 1) = 9;  // its data is 0, outside any window read
    for (const char* text : texts) {
        Window(text);
        ROIManager::ThresholdMask(mask, data, m_db.Db());
        // The mask is reused, so one text wrongly accepted makes the later checks fail too; the
        // first text reported is the culprit.
        EXPECT_EQ(Voxel<uint8_t>(mask, 1), 9) << text;
    }
    m_db.Db().Delete("renders::Direct::u_threshold");
    ROIManager::ThresholdMask(mask, data, m_db.Db());
    EXPECT_EQ(Voxel<uint8_t>(mask, 1), 9);
    Window("-1 0");
    // The window is readable again, so only the raster can stop the work: wrong height, wrong
    // type, or empty.
    const Raster other[] = {Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 1, 1)),
                            Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 2, 1)), Raster()};
    for (const Raster& wrong : other) {
        ROIManager::ThresholdMask(mask, wrong, m_db.Db());
        EXPECT_EQ(Voxel<uint8_t>(mask, 1), 9);
    }
    // The counter-check: with matching data the same voxel is cleared, so the earlier passes were
    // not down to a threshold that never acts.
    ROIManager::ThresholdMask(mask, data, m_db.Db());
    EXPECT_EQ(Voxel<uint8_t>(mask, 1), 0);
}

}  // namespace
