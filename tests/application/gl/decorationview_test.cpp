// Arrows, a box and labels stored in a project show in the desktop window opened the way
// `qvistor view --screenshot` opens it, each where the camera, the project's placement and its
// position put it, computed here on the CPU.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzcamera.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    glm::ivec3 At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Whether a pixel within two of the point's projection passes the test.
bool NearProjection(const Pixels& pixels, const glm::mat4& toClip, const glm::vec3& point,
                    const std::function<bool(glm::ivec3)>& test, glm::ivec2& where) {
    const glm::vec4 clip = toClip * glm::vec4(point, 1.0f);
    if (!(clip.w > 0.0f)) return false;
    where = glm::ivec2(int(std::floor((clip.x / clip.w * 0.5f + 0.5f) * float(pixels.width))),
                       int(std::floor((clip.y / clip.w * 0.5f + 0.5f) * float(pixels.height))));
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = where.x + dx, y = where.y + dy;
            if (x >= 0 && x < pixels.width && y >= 0 && y < pixels.height && test(pixels.At(x, y))) return true;
        }
    return false;
}

TEST(DecorationViewTest, StoredArrowsBoxAndLabelsShowWhereTheyProject) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "decorated", 1, 1));
    {
        // Between the viewer and the 64^3 volume (centred voxels), so that no voxel lies in
        // front of them. Written through the managers as the tools would, without a session.
        // Widths and label scales are multiplied by the project's scale in the room (about
        // 1/44 here), so these come out a few voxels wide.
        ProjectIO::Project project = QvTest::OpenProjectLogged(dir / "decorated" / "decorated.qvg");
        ASSERT_FALSE(project.IsEmpty());
        ASSERT_TRUE(project.CreateLabel("default", "\xe2\x96\x88\xe2\x96\x88"));  // two full blocks
        DecoratorToolManager decorations;
        decorations.InjectDB(project.GetDBAccessor());
        decorations.PushArrow({-24, -40, 10, 1}, {-6, -40, 10, 1}, 40.0f, {255, 0, 0, 255});
        decorations.PushArrow({6, -40, -10, 1}, {24, -40, -10, 1}, 40.0f, {0, 255, 0, 255});
        decorations.PushBox({-10, -44, -14, 1}, {10, -38, -8, 1}, 40.0f, {0, 0, 255, 255});
        LabelManager labels;
        ConfigManager::SetBoolVariable("demoMode", false);
        labels.InjectDB(project.GetDBAccessor(), nullptr);
        labels.AddLabelInstance(0, {-14, -40, -2}, 4.0f);
        labels.AddLabelInstance(0, {14, -40, 2}, 4.0f);
        project.Close();
    }

    // As `qvistor view PROJECT --screenshot` starts the engine.
    ExecutionDriver driver;
    driver.SetDecorated();
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    ConfigManager::SetBoolVariable("showLabels", true);
    driver.Update();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "decorated").string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(driver, (dir / "shot.png").string())));
    if (const char* keep = std::getenv("QV_KEEP_SHOT")) std::filesystem::copy_file(dir / "shot.png", keep, std::filesystem::copy_options::overwrite_existing);

    qvApplication* app = driver.GetApp();
    Pixels pixels;
    pixels.width = app->GetScreenViewportSize().m_framebufferWidth;
    pixels.height = app->GetScreenViewportSize().m_framebufferHeight;
    pixels.rgba.resize(size_t(pixels.width) * size_t(pixels.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());

    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    ASSERT_NE(project, nullptr);
    const std::vector<DecoratorToolManager::Arrow> arrows = project->GetDecoratorToolManager()->GetArrowContainer();
    const std::vector<DecoratorToolManager::Box> boxes = project->GetDecoratorToolManager()->GetBoxContainer();
    const std::vector<LabelManager::LabelInstance> instances = project->GetLabelManager()->GetInstances();
    ASSERT_EQ(arrows.size(), 2u);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(instances.size(), 2u);
    ASSERT_TRUE(project->GetLabelManager()->GetLabel(0).texture);

    const KZ::Camera& camera = *app->GetCore().GetCamera();
    const glm::mat4 toClip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                             project->GetTransformation()->GetCorrectedTransform();
    glm::ivec2 where;
    // Each arrow's shaft, halfway from the head to the tail, in its own colour.
    for (const DecoratorToolManager::Arrow& arrow : arrows) {
        const glm::vec3 A(arrow.a), B(arrow.b);
        const glm::vec3 shaft = A + 0.66f * (B - A);
        const int channel = arrow.color.r == 255 ? 0 : 1;
        EXPECT_TRUE(NearProjection(pixels, toClip, shaft, [channel](glm::ivec3 c) {
            return c[channel] > 120 && c[channel] > c[1 - channel] + 60 && c[channel] > c[2] + 60;
        }, where)) << "arrow " << arrow.id << " at " << where.x << "," << where.y;
    }
    // The middle of the box's lower front edge, blue.
    const glm::vec3 edge(0.0f, boxes[0].min.y, boxes[0].min.z);
    EXPECT_TRUE(NearProjection(pixels, toClip, edge, [](glm::ivec3 c) { return c.b > 120 && c.b > c.r + 60 && c.b > c.g + 60; },
                               where)) << "box edge at " << where.x << "," << where.y;
    // Each label's centre: the white of its blocks.
    for (const LabelManager::LabelInstance& instance : instances)
        EXPECT_TRUE(NearProjection(pixels, toClip, instance.position,
                                   [](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b > 200; }, where))
            << "label at " << where.x << "," << where.y;
}

}  // namespace
