// Counting points imported with `qvistor annotations` show in the desktop window opened the way
// `qvistor view --screenshot` opens it: each point in its colour where the camera, the project's
// placement and the point's position put it, computed here on the CPU.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzcamera.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

TEST(CountingPointViewTest, ImportedPointsShowInTheirColoursWhereTheyProject) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "counted", 1, 1));
    // Between the viewer and the 64^3 volume (centred voxels), so that no voxel lies in front
    // of them.
    QvTest::WriteFileBytes(dir / "points.csv", "color,x,y,z\nRed,-10,-40,8\nGreen,10,-40,8\nBlue,-10,-40,-8\n"
                                               "Yellow,10,-40,-8\n");
    const std::string command = std::string(QV_QVISTOR_APP) + " annotations " + (dir / "counted").string() +
                                " import counts-csv " + (dir / "points.csv").string() + " --units voxels";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // As `qvistor view PROJECT --screenshot` starts the engine.
    ExecutionDriver driver;
    driver.SetDecorated();
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    ConfigManager::SetFloatVariable("radiusMultiplier", 3.0f);
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    driver.Update();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "counted").string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(driver, (dir / "shot.png").string())));

    qvApplication* app = driver.GetApp();
    const int width = app->GetScreenViewportSize().m_framebufferWidth;
    const int height = app->GetScreenViewportSize().m_framebufferHeight;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());  // the back buffer just drawn

    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    ASSERT_NE(project, nullptr);
    const CountingPointManager* counts = project->GetCountingPointManager();
    ASSERT_EQ(counts->GetTotalCount(), 4);

    const KZ::Camera& camera = *app->GetCore().GetCamera();
    const glm::mat4 toClip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                             project->GetTransformation()->GetCorrectedTransform();
    for (const CountingPointManager::ColorPoint& point : counts->GetPoints()) {
        const glm::vec4 clip = toClip * glm::vec4(point.position, 1.0f);
        ASSERT_GT(clip.w, 0.0f);
        const int x = int(std::floor((clip.x / clip.w * 0.5f + 0.5f) * float(width)));
        const int y = int(std::floor((clip.y / clip.w * 0.5f + 0.5f) * float(height)));
        ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << "," << y;
        const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        const glm::ivec3 rgb = CountingPointManager::GetColorByID(point.color);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(p[c]), rgb[c], 24)
                << CountingPointManager::GetColorNameByID(point.color) << " at " << x << "," << y << " channel " << c;
    }
}

}  // namespace
