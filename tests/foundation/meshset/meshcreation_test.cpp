// Meshes cut from a project by the mesh manager: from painted labels and at intensity
// levels, stored in the project and handed to the mesh set on the frame thread.
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "foundation/meshset/meshmanager.h"
#include "foundation/meshset/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/conversiondriver/syntheticsource.h"
#include "kzframework/kzshader/kzshader.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"

namespace {

// A 48^3 16-bit project whose voxels hold labels 7, 1007 and 2007 in runs.
ProjectIO::Project MakeLabelledProject(const QvTest::ScratchDir& dir) {
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "labels");
        ConversionDriver conversion(false);
        conversion.SetMaxBlockVoxels(32 * 32 * 32);
        conversion.SetInput(
            DataProvider(std::make_shared<QvTest::SyntheticSource>(glm::ivec3(48), 1, ProjectIO::UINT16, true, 3)));
        conversion.SetOutput(project);
        conversion.Start();
        if (conversion.HasFailed()) return ProjectIO::Project(nullptr);
    }
    return ProjectIO::OpenProject((dir / "labels" / "labels.qvg").string());
}

bool HasMeshRecord(ProjectIO::Project& project, const std::string& name) {
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    std::string key, value;
    return db.MakeExperimentKey("meshes::" + name, key) && db.Get(key, value) && !value.empty();
}

// Runs the manager's frame-thread step until the creation is handed over (at most 30 s).
bool Finish(MeshManager& manager) {
    if (!manager.WaitForCreation(30000)) return false;
    manager.Update();
    return !manager.IsBusy();
}

// A ball of label 2 in the middle of whatever box is asked for, recording the requests.
struct BallReader {
    int calls = 0;
    int level = -1;
    glm::vec3 origin{-1.0f}, size{-1.0f};
    Raster operator()(ProjectIO::Project&, int, int lvl, const glm::vec3& o, const glm::vec3& s) {
        ++calls;
        level = lvl;
        origin = o;
        size = s;
        Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(s));
        const glm::vec3 centre = (s - 1.0f) * 0.5f;
        for (int z = 0; z < int(s.z); ++z)
            for (int y = 0; y < int(s.y); ++y)
                for (int x = 0; x < int(s.x); ++x) {
                    const uint16_t v = glm::length(glm::vec3(x, y, z) - centre) <= 6.0f ? 2 : 0;
                    std::memcpy(r.GetScanLinePtr(y, z) + 2 * x, &v, 2);
                }
        return r;
    }
};

class MeshCreationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_project = MakeLabelledProject(m_dir);
        ASSERT_FALSE(m_project.IsEmpty());
        m_manager.LoadTagOpacities(m_project.GetDBAccessor());
    }
    QvTest::ScratchDir m_dir;
    ProjectIO::Project m_project{nullptr};
    MeshManager m_manager;
    std::shared_ptr<MeshSet> m_set = std::make_shared<MeshSet>();
};

TEST_F(MeshCreationTest, PaintedLabelBecomesAStoredMeshOfTheFinestLevel) {
    auto reader = std::make_shared<BallReader>();
    m_manager.SetLabelReader([reader](ProjectIO::Project& p, int f, int l, const glm::vec3& o, const glm::vec3& s) {
        return (*reader)(p, f, l, o, s);
    });
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2, 5}, 0));
    EXPECT_TRUE(m_manager.IsBusy());
    // A second request while the first runs is refused, not queued.
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    ASSERT_TRUE(Finish(m_manager));

    EXPECT_EQ(reader->calls, 1);
    EXPECT_EQ(reader->level, m_project.GetPyramidHeight());
    EXPECT_EQ(reader->origin, glm::vec3(0.0f));
    EXPECT_EQ(reader->size, glm::vec3(48.0f));
    // Tag 5 has no voxel: one mesh only, in the set and in the project.
    ASSERT_EQ(m_set->GetMeshes().size(), 1u);
    const SurfaceMesh& mesh = *m_set->GetMeshes()[0];
    EXPECT_EQ(mesh.GetName(), "mask_2_frame_0");
    EXPECT_GT(mesh.GetIndexCount(), 300);
    // Voxel i spans i..i+1: the ball's centre (voxel 23.5) lies at 24.
    for (const glm::vec3& p : mesh.GetPositions()) EXPECT_LE(glm::length(p - glm::vec3(24.0f)), 7.5f);
    EXPECT_TRUE(HasMeshRecord(m_project, "mask_2_frame_0"));
    EXPECT_EQ(m_manager.GetLastCreatedCount(), 1);
}

TEST_F(MeshCreationTest, RegionOfInterestLimitsTheBoxRead) {
    auto reader = std::make_shared<BallReader>();
    m_manager.SetLabelReader([reader](ProjectIO::Project& p, int f, int l, const glm::vec3& o, const glm::vec3& s) {
        return (*reader)(p, f, l, o, s);
    });
    m_manager.SetRoi({glm::vec3(0.5f, 0.25f, 0.0f), glm::vec3(1.0f, 0.75f, 0.5f)});
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    ASSERT_TRUE(Finish(m_manager));
    EXPECT_EQ(reader->origin, glm::vec3(24.0f, 12.0f, 0.0f));
    EXPECT_EQ(reader->size, glm::vec3(24.0f, 24.0f, 24.0f));
    ASSERT_EQ(m_set->GetMeshes().size(), 1u);
    // Positions are in the volume's voxels, not the box's.
    for (const glm::vec3& p : m_set->GetMeshes()[0]->GetPositions()) EXPECT_GE(p.x, 24.0f);
}

TEST_F(MeshCreationTest, IntensityLevelMeshesTheVoxelsAtOrAboveIt) {
    m_manager.SetTagSource(MeshManager::TagSource::IntensityLevels);
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2007, 60000}, 0));
    ASSERT_TRUE(Finish(m_manager));
    ASSERT_EQ(m_set->GetMeshes().size(), 1u);
    EXPECT_EQ(m_set->GetMeshes()[0]->GetName(), "level_2007_frame_0");
    EXPECT_TRUE(HasMeshRecord(m_project, "level_2007_frame_0"));
    EXPECT_FALSE(HasMeshRecord(m_project, "level_60000_frame_0"));
}

TEST_F(MeshCreationTest, RefusalsAndFailuresLeaveTheManagerFree) {
    // Without a reader of painted masks, a project, a set or tags nothing starts.
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    m_manager.SetLabelReader([](ProjectIO::Project&, int, int, const glm::vec3&, const glm::vec3&) { return Raster(); });
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, ProjectIO::Project(nullptr), nullptr, {2}, 0));
    EXPECT_FALSE(m_manager.CreateMeshes(nullptr, m_project, nullptr, {2}, 0));
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {}, 0));
    EXPECT_FALSE(m_manager.IsBusy());
    // A region that cannot be read, and a frame the project lacks, end with a reason.
    for (int frame : {0, 3}) {
        ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, frame));
        ASSERT_TRUE(Finish(m_manager));
        EXPECT_EQ(m_manager.GetLastCreatedCount(), 0);
        EXPECT_FALSE(m_manager.GetLastCreationError().empty());
    }
    EXPECT_TRUE(m_set->GetMeshes().empty());
}

TEST_F(MeshCreationTest, WithoutOpenGLTheMaskPassSaysSoAndTheCreationEnds) {
    auto reader = std::make_shared<BallReader>();
    m_manager.SetLabelReader([reader](ProjectIO::Project& p, int f, int l, const glm::vec3& o, const glm::vec3& s) {
        return (*reader)(p, f, l, o, s);
    });
    // A mask program asks for the GPU pass, which this thread (no context) cannot run.
    KZ::Shader program;
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, &program, {2}, 0));
    ASSERT_TRUE(Finish(m_manager));
    EXPECT_EQ(reader->calls, 1);
    EXPECT_EQ(m_manager.GetLastCreatedCount(), 0);
    EXPECT_NE(m_manager.GetLastCreationError().find("OpenGL 4.5"), std::string::npos) << m_manager.GetLastCreationError();
    EXPECT_TRUE(m_set->GetMeshes().empty());
    EXPECT_FALSE(HasMeshRecord(m_project, "mask_2_frame_0"));
}

}  // namespace
