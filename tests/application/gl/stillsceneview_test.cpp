// A still desktop view lays its last volume picture over the scene without reading the
// scene's depth again while nothing drawn into that depth changed; a counting point put
// between the viewer and the volume changes it, and shows in its colour where it projects.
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

TEST(StillSceneViewTest, AStillViewSkipsTheDepthUntilAPointMovesIntoTheVolume) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "still", 1, 1));
    // In front of the 64^3 volume: the point is imported to learn where it lies, then taken
    // away before the view settles.
    QvTest::WriteFileBytes(dir / "points.csv", "color,x,y,z\nRed,-10,-40,8\n");
    const std::string command = std::string(QV_QVISTOR_APP) + " annotations " + (dir / "still").string() +
                                " import counts-csv " + (dir / "points.csv").string() + " --units voxels";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    ExecutionDriver driver;
    driver.SetDecorated();
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    ConfigManager::SetFloatVariable("radiusMultiplier", 3.0f);
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    driver.Update();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "still").string())));
    qvApplication* app = driver.GetApp();
    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    ASSERT_NE(project, nullptr);
    CountingPointManager* counts = project->GetCountingPointManager();
    ASSERT_EQ(counts->GetTotalCount(), 1);
    const CountingPointManager::ColorPoint point = counts->GetPoints().front();
    counts->EraseAllPoints();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(driver, (dir / "shot.png").string())));

    // Still frames: after the first has converted the depth, the rest only composite.
    OctreeDriver& octree = project->GetOctree();
    for (int i = 0; i < 3; ++i) driver.Update();
    const int64_t unread = octree.GetUnreadDepthCount();
    for (int i = 0; i < 3; ++i) driver.Update();
    EXPECT_EQ(octree.GetUnreadDepthCount() - unread, 3);

    // The point changes what the scene drew into the depth: that frame reads it again.
    counts->InsertPoint(point.position, point.color);
    const int64_t beforePoint = octree.GetUnreadDepthCount();
    driver.Update();
    EXPECT_EQ(octree.GetUnreadDepthCount(), beforePoint);
    driver.Update();

    const int width = app->GetScreenViewportSize().m_framebufferWidth;
    const int height = app->GetScreenViewportSize().m_framebufferHeight;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());  // the back buffer just drawn
    const KZ::Camera& camera = *app->GetCore().GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                           project->GetTransformation()->GetCorrectedTransform() * glm::vec4(point.position, 1.0f);
    ASSERT_GT(clip.w, 0.0f);
    const int x = int(std::floor((clip.x / clip.w * 0.5f + 0.5f) * float(width)));
    const int y = int(std::floor((clip.y / clip.w * 0.5f + 0.5f) * float(height)));
    ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << "," << y;
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    const glm::ivec3 rgb = CountingPointManager::GetColorByID(point.color);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(p[c]), rgb[c], 24) << "channel " << c;
}

}  // namespace
