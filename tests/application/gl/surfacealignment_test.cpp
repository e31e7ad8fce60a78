// Saving a surface alignment bakes the mesh transforms into the stored meshes, all or nothing:
// the moved mesh's record (as `qvistor annotations export mesh` writes it) holds the moved
// vertices, also when the project is opened again, and the transforms become the identity; a
// mesh that cannot be read back or written leaves every mesh and record as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "apps/qvistor/viewproject.h"
#include "application/core/core.h"
#include "application/services/tools/coretransformtool.h"
#include "application/core/executiondriver.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

// The lowest corner of the OBJ's vertices that `annotations export mesh` writes.
glm::vec3 ExportedLowCorner(const std::filesystem::path& project, const std::filesystem::path& obj) {
    const std::string command = std::string(QV_QVISTOR_APP) + " annotations " + project.string() + " export mesh " +
                                obj.string() + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(obj);
    glm::vec3 low(1e30f);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("v ", 0) != 0) continue;
        std::istringstream v(line.substr(2));
        glm::vec3 p;
        v >> p.x >> p.y >> p.z;
        low = glm::min(low, p);
    }
    return low;
}

}  // namespace

TEST(SurfaceAlignment, SavedAlignmentMovesTheStoredMeshAndFailuresChangeNothing) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "meshed", 1, 1));
    const std::filesystem::path path = dir / "meshed";
    {
        ProjectIO::Project project;
        ASSERT_TRUE(ProjectIO::OpenProject(path.string(), ProjectIO::OpenMode::ReadWrite, project).IsOk());
        ProjectIO::DBAccessor db = project.GetDBAccessor();
        std::string error;
        SurfaceMesh box("box");
        const std::vector<glm::vec3> corners = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {0, 0, 4}, {4, 0, 4}, {0, 4, 4}, {4, 4, 4}};
        ASSERT_TRUE(box.SetTriangles(corners, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4}, error)) << error;
        ASSERT_TRUE(box.Save(db, glm::vec3(255, 0, 0), glm::mat4(1.0f)));
    }
    ASSERT_EQ(ExportedLowCorner(path, dir / "before.obj"), glm::vec3(0.0f));

    const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f));
    {
        ExecutionDriver driver;
        ASSERT_EQ(driver.Initialize(true), 0);
        driver.BringForeground();
        driver.Update();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, path.string())));
        ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver, true)));
        VoxelProject* project = BaseProject::ToVoxelProject(driver.GetApp()->GetCore().GetProject());
        ASSERT_NE(project, nullptr);
        const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
        ASSERT_TRUE(set->FindMesh("box"));
        set->SetTransform(shift);

        // A mesh whose geometry cannot be read back (never uploaded, no arrays), and one whose
        // name no record can hold: each stops the save, and nothing has changed.
        auto unread = std::make_shared<SurfaceMesh>("unread");
        unread->SetTransform(shift);
        set->AddMesh(unread);
        std::string error;
        EXPECT_FALSE(SaveSurfaceAlignment(*project, error));
        EXPECT_NE(error.find("read back"), std::string::npos) << error;
        set->RemoveMesh("unread");
        auto unnamed = std::make_shared<SurfaceMesh>("bad::name");
        std::string why;
        ASSERT_TRUE(unnamed->SetTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, why)) << why;
        set->AddMesh(unnamed);
        EXPECT_FALSE(SaveSurfaceAlignment(*project, error));
        EXPECT_NE(error.find("written"), std::string::npos) << error;
        EXPECT_EQ(set->GetTransform(), shift);
        EXPECT_EQ(set->FindMesh("box")->GetTransform(), glm::mat4(1.0f));
        set->RemoveMesh("bad::name");
    }
    EXPECT_EQ(ExportedLowCorner(path, dir / "failed.obj"), glm::vec3(0.0f)) << "the record rolled back";

    {
        ExecutionDriver driver;
        ASSERT_EQ(driver.Initialize(true), 0);
        driver.BringForeground();
        driver.Update();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, path.string())));
        ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver, true)));
        VoxelProject* project = BaseProject::ToVoxelProject(driver.GetApp()->GetCore().GetProject());
        const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
        ASSERT_TRUE(set && set->FindMesh("box"));
        set->SetTransform(shift);
        std::string error;
        ASSERT_TRUE(SaveSurfaceAlignment(*project, error)) << error;
        EXPECT_EQ(set->GetTransform(), glm::mat4(1.0f));
        EXPECT_EQ(set->FindMesh("box")->GetTransform(), glm::mat4(1.0f));
        EXPECT_EQ(set->FindMesh("box")->GetBoxMin(), glm::vec3(10.0f, 0.0f, 0.0f)) << "the geometry in memory moved too";
    }
    // The record holds the moved vertices; opened again, the mesh stands where it was aligned.
    EXPECT_EQ(ExportedLowCorner(path, dir / "saved.obj"), glm::vec3(10.0f, 0.0f, 0.0f));
    {
        ExecutionDriver driver;
        ASSERT_EQ(driver.Initialize(true), 0);
        // Shown, as the runs above are: a hidden window never draws, and the stream's wait for
        // the first drawn window would last its whole stall limit.
        driver.BringForeground();
        driver.Update();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, path.string())));
        ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver, true)));
        VoxelProject* project = BaseProject::ToVoxelProject(driver.GetApp()->GetCore().GetProject());
        const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
        ASSERT_TRUE(set && set->FindMesh("box"));
        EXPECT_EQ(set->GetTransform(), glm::mat4(1.0f));
        EXPECT_EQ(set->FindMesh("box")->GetTransform(), glm::mat4(1.0f));
    }
}
