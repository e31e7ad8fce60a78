// The counting points' mask pass on an opened project: three points inside the region of
// interest give exactly their three texels of the new mask, a point outside gives none, and
// the mask is stored with the project.
#include <gtest/gtest.h>

#include <cmath>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

class CountingMaskTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        ASSERT_TRUE(QvTest::MakeProject(m_dir.Path(), "grey", 1, 1));
        QvTest::LoadShippedRenders();
    }
    void TearDown() override {
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }
    QvTest::ScratchDir m_dir;
};

TEST_F(CountingMaskTest, ThreePointsBecomeTheirTexels) {
    ConfigManager::SetBoolVariable("demoMode", false);
    QvTest::RecordingSession session;
    auto project = std::make_unique<VoxelProject>(&session, false);
    project->Init();
    project->ResetFrameHz();
    ASSERT_TRUE(project->OpenProjectFile((m_dir / "grey" / "grey.qvg").string().c_str(), false, true));
    ROIManager* roi = project->GetROIManager();
    CountingPointManager* counts = project->GetCountingPointManager();
    ASSERT_TRUE(roi && counts);
    const glm::vec3 min(-16.0f), max(16.0f);
    roi->SetRoiBB(max, min);
    const std::vector<glm::vec3> inside = {{-15.5f, -15.5f, -15.5f}, {0.25f, 3.0f, -7.0f}, {15.0f, 15.9f, 0.0f}};
    for (const glm::vec3& p : inside) counts->InsertPoint(p, 1);
    counts->InsertPoint({20.0f, 0.0f, 0.0f}, 2);  // outside the region
    counts->InsertPoint({16.0f, 0.0f, 0.0f}, 2);  // on its face: not strictly inside

    ASSERT_TRUE(counts->CreateMaskRasterWithPoints());
    const std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_TRUE(dvr);
    const std::shared_ptr<Raster> mask = dvr->GetMaskRaster();
    ASSERT_TRUE(mask);
    const glm::vec3 block(project->GetProjectFile().GetBlockSize());
    const uint16_t value = dvr->GetMaskValue();
    ASSERT_NE(value, 0);

    // Texel t covers min + t * (max - min) / block.
    std::vector<glm::ivec3> expected;
    for (const glm::vec3& p : inside) expected.push_back(glm::ivec3(glm::floor((p - min) * block / (max - min))));
    int set = 0;
    const glm::ivec3 size = mask->GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(mask->GetScanLinePtr(y, z));
            for (int x = 0; x < size.x; ++x) {
                if (row[x] == 0) continue;
                ++set;
                EXPECT_EQ(row[x], value);
                EXPECT_NE(std::find(expected.begin(), expected.end(), glm::ivec3(x, y, z)), expected.end())
                    << x << "," << y << "," << z;
            }
        }
    EXPECT_EQ(set, 3);
    // Stored with the project as the region's mask.
    const Raster stored = project->GetProjectFile().GetMaskRaster(project->GetCurrentExperiment(), size, roi->GetMaskID());
    ASSERT_EQ(stored.GetSize(), size);
    EXPECT_EQ(std::memcmp(stored.GetScanLinePtr(0, 0), mask->GetScanLinePtr(0, 0), mask->GetDataSize()), 0);
}

}  // namespace
