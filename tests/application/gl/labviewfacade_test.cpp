// The instrument facade on a real window: the engine is made on the first call only, the
// crosshair's integers come back (truncated toward zero), swapped region corners give one box,
// and the marker's three arms cross where the CPU projects its position.
#include "application/services/host/labviewfacade.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzcamera.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

TEST(LabViewFacadeTest, DrivesTheEngineMadeOnFirstUse) {
    // The crosshair's arms are found in the window's own pixels.
    QvTest::UseFullWindow();
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "scan", 1, 1));
    // Loading the library and asking without a project make no engine.
    EXPECT_EQ(LabViewFacade::GetDriver(), nullptr);
    EXPECT_EQ(LabViewFacade_GetCrosshairPositionX(), 0);
    LabViewFacade_SetCrosshair(1, 2, 3, true);
    LabViewFacade_SetROI(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(LabViewFacade_IsGoingToClose());
    EXPECT_EQ(LabViewFacade::GetDriver(), nullptr);

    LabViewFacade_Init();
    ExecutionDriver* driver = LabViewFacade::GetDriver();
    ASSERT_NE(driver, nullptr);
    const uint64_t frames = driver->GetFrameCount();
    LabViewFacade_Init();  // once only
    EXPECT_EQ(LabViewFacade::GetDriver(), driver);
    LabViewFacade_ToForeground();
    LabViewFacade_Update();
    EXPECT_GT(driver->GetFrameCount(), frames);
    EXPECT_EQ(LabViewFacade_GetCrosshairPositionY(), 0);

    ConfigManager::SetBoolVariable("showBoundingBox", false);
    LabViewFacade_OpenProject((dir / "scan" / "scan.qvg").string().c_str());
    for (int i = 0; i < 10 && !driver->GetApp()->GetCore().GetProject(); ++i) LabViewFacade_Update();
    VoxelProject* project = BaseProject::ToVoxelProject(driver->GetApp()->GetCore().GetProject());
    ASSERT_NE(project, nullptr);
    std::shared_ptr<Crosshair> crosshair = project->GetCrosshair();
    ASSERT_NE(crosshair, nullptr);
    EXPECT_FALSE(crosshair->GetVisible());
    EXPECT_EQ(crosshair->GetPosition(), glm::vec3(0.0f));
    // The centre of the 64^3 volume is voxel 32 from the corner.
    EXPECT_EQ(LabViewFacade_GetCrosshairPositionZ(), 32);

    // Integers come back as they were given, inside the volume and beyond it.
    const glm::ivec3 points[] = {{0, 0, 0}, {63, 63, 63}, {17, 5, 40}, {-3, 70, 12}, {-100, -1, 200}};
    for (const glm::ivec3& p : points) {
        LabViewFacade_SetCrosshair(p.x, p.y, p.z, true);
        EXPECT_EQ(glm::ivec3(LabViewFacade_GetCrosshairPositionX(), LabViewFacade_GetCrosshairPositionY(),
                             LabViewFacade_GetCrosshairPositionZ()),
                  p);
    }
    EXPECT_TRUE(crosshair->GetVisible());
    // A position just short of a whole voxel is truncated toward zero, on either side of the corner.
    const glm::vec3 corner = LabViewFacade::FromFacadeVoxels(*project, glm::vec3(0.0f));
    const struct {
        float voxels;
        int expected;
    } truncation[] = {{2.75f, 2}, {-2.75f, -2}, {0.5f, 0}, {-0.5f, 0}, {3.0f, 3}};
    for (const auto& t : truncation) {
        const glm::vec3 at = LabViewFacade::FromFacadeVoxels(*project, glm::vec3(t.voxels));
        crosshair->SetPosition(at);
        EXPECT_EQ(LabViewFacade_GetCrosshairPositionX(), t.expected) << t.voxels;
    }
    EXPECT_EQ(corner, glm::vec3(-32.0f));
    EXPECT_EQ(LabViewFacade::TruncateToInt(NAN), 0);
    EXPECT_EQ(LabViewFacade::TruncateToInt(1e20f), 2147483647);
    EXPECT_EQ(LabViewFacade::TruncateToInt(-1e20f), -2147483647 - 1);

    // Swapped corners on any axis give the same box.
    ROIManager* roi = project->GetROIManager();
    LabViewFacade_SetROI(10, 20, 5, 40, 30, 50);
    const glm::vec3 low = roi->GetMin(), high = roi->GetMax();
    EXPECT_LT(low.x, high.x);
    LabViewFacade_SetROI(40, 20, 50, 10, 30, 5);
    EXPECT_EQ(roi->GetMin(), low);
    EXPECT_EQ(roi->GetMax(), high);
    LabViewFacade_SetROI(40, 30, 50, 10, 20, 5);
    EXPECT_EQ(roi->GetMin(), low);
    EXPECT_EQ(roi->GetMax(), high);
    roi->ResetROI();

    // In front of the volume, as the viewer sees it: the three arms cross at the projected point.
    LabViewFacade_SetCrosshair(32, -8, 32, true);
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(*driver, (dir / "shot.png").string())));
    qvApplication* app = driver->GetApp();
    const int width = app->GetScreenViewportSize().m_framebufferWidth;
    const int height = app->GetScreenViewportSize().m_framebufferHeight;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const KZ::Camera& camera = *app->GetCore().GetCamera();
    const glm::mat4 toClip = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const glm::vec3 w = project->GetTransformation()->TransformPoint(crosshair->GetPosition());
    const auto pixelOf = [&](const glm::vec3& room) {
        const glm::vec4 clip = toClip * glm::vec4(room, 1.0f);
        return glm::ivec2(int(std::floor((clip.x / clip.w * 0.5f + 0.5f) * float(width))),
                          int(std::floor((clip.y / clip.w * 0.5f + 0.5f) * float(height))));
    };
    // The marker's red near a pixel (lines may fall one pixel aside, and a line between two
    // pixel columns is smoothed over both, mixed with what lies behind it).
    const auto redNear = [&](glm::ivec2 at) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = at.x + dx, y = at.y + dy;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                if (int(p[0]) - int(p[1]) >= 40 && int(p[0]) - int(p[2]) >= 40) return true;
            }
        return false;
    };
    EXPECT_TRUE(redNear(pixelOf(w))) << "centre";
    int armsSeen = 0;
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 arm(0.0f);
        arm[axis] = Crosshair::k_armHalfLength * 0.6f;
        const glm::ivec2 a = pixelOf(w + arm), b = pixelOf(w - arm);
        // An arm that points at the viewer covers no more than its centre.
        if (std::abs(a.x - b.x) + std::abs(a.y - b.y) < 6) continue;
        ++armsSeen;
        EXPECT_TRUE(redNear(a)) << "arm " << axis << " at " << a.x << "," << a.y;
        EXPECT_TRUE(redNear(b)) << "arm " << axis << " at " << b.x << "," << b.y;
    }
    EXPECT_GE(armsSeen, 2);
    // Hidden, nothing of it is drawn.
    LabViewFacade_SetCrosshair(32, -8, 32, false);
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(*driver, (dir / "hidden.png").string())));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_FALSE(redNear(pixelOf(w)));

    LabViewFacade_Terminate();
    LabViewFacade_Init();  // initialises again after a termination
    LabViewFacade_Update();
    EXPECT_EQ(LabViewFacade_GetCrosshairPositionX(), 0);
    LabViewFacade_Terminate();
}

}  // namespace
