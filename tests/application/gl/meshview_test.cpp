// Stored meshes of a project show in the window `qvistor view --screenshot` draws and are
// listed by `qvistor describe-project`: an opaque and a translucent mesh in front of the
// volume, compared pixel class by pixel class with a CPU rasteriser of their triangles under
// the view's camera and the project's placement. Tolerance: 3 % of the mesh pixels (edges).
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzcamera.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

// Two boxes are stored as meshes in a project, listed by the command line tool, drawn by the
// engine and read back as pixels. The same triangles go through a small software rasteriser with
// the matrices of the drawn view, which gives a depth per pixel for each box. Comparing the two
// depths tells which colour a pixel should have, and the test counts the pixels that show another.
// Storing has to be finished before the tool and the engine open the project, and the pixels and
// the camera have to belong to the same frame.
struct Triangles {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
};

// Bits 0, 1 and 2 of a corner's number choose high x, y and z, so corner 5 is (high, low, high).
// The indices take six per face, in the order low z, high z, low y, high y, low x, high x, wound
// counter-clockwise seen from outside as long as low is below high on each axis.
Triangles Box(const glm::vec3& low, const glm::vec3& high) {
    Triangles box;
    for (int i = 0; i < 8; ++i) box.positions.push_back(glm::vec3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z));
    box.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return box;
}

// Per pixel the nearest NDC depth of the triangles, +inf where none covers it.
std::vector<float> Rasterise(const Triangles& mesh, const glm::mat4& toClip, int width, int height) {
    // Infinity marks a pixel without a triangle; the caller tests for it with isfinite.
    std::vector<float> depth(size_t(width) * size_t(height), INFINITY);
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        std::array<glm::vec3, 3> s;
        for (int k = 0; k < 3; ++k) {
            const glm::vec4 c = toClip * glm::vec4(mesh.positions[mesh.indices[t + k]], 1.0f);
            // NDC -1..1 becomes 0..width and 0..height with y upward, the row order of
            // glReadPixels. Nothing is clipped at the near plane, so the mesh has to lie wholly in
            // front of the camera.
            s[k] = glm::vec3((glm::vec2(c) / c.w * 0.5f + 0.5f) * glm::vec2(width, height), c.z / c.w);
        }
        // Twice the signed area. Its sign follows the winding, and dividing by it below makes the
        // weights of an inner point positive for either winding, so back faces are filled too and
        // the minimum picks the front.
        const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        // A triangle seen edge on covers no pixel and would divide by zero.
        if (area == 0.0f) continue;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Samples at the pixel's centre.
                const float cx = x + 0.5f, cy = y + 0.5f;
                const float b0 = ((s[1].x - cx) * (s[2].y - cy) - (s[2].x - cx) * (s[1].y - cy)) / area;
                const float b1 = ((s[2].x - cx) * (s[0].y - cy) - (s[0].x - cx) * (s[2].y - cy)) / area;
                const float b2 = 1.0f - b0 - b1;
                if (b0 < 0.0f || b1 < 0.0f || b2 < 0.0f) continue;
                float& d = depth[size_t(y) * size_t(width) + size_t(x)];
                // Depth after the division by w is linear across the screen, so plain weights give
                // it exactly.
                d = std::min(d, b0 * s[0].z + b1 * s[1].z + b2 * s[2].z);
            }
    }
    return depth;
}

TEST(MeshViewTest, StoredMeshesShowWhereTheCpuRasteriserPutsThemAndAreDescribed) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "meshed", 1, 1));
    // In voxels of the 64^3 volume (corner at the origin), on the side the view looks from.
    const Triangles solid = Box(glm::vec3(24, -12, 24), glm::vec3(40, -4, 40));
    // Nearer to the viewer than the solid box (y -20..-16 against -12..-4) and overlapping it in x
    // only over 32..40. That leaves solid alone, glass over solid and glass alone to compare.
    const Triangles glass = Box(glm::vec3(32, -20, 28), glm::vec3(52, -16, 36));
    {
        // The scope ends the project and its accessor before the tool and the engine open the same
        // directory.
        ProjectIO::Project project;
        ASSERT_TRUE(ProjectIO::OpenProject((dir / "meshed").string(), ProjectIO::OpenMode::ReadWrite, project).IsOk());
        ProjectIO::DBAccessor db = project.GetDBAccessor();
        std::string error;
        SurfaceMesh a("solid"), b("glass");
        ASSERT_TRUE(a.SetTriangles(solid.positions, solid.indices, error)) << error;
        ASSERT_TRUE(b.SetTriangles(glass.positions, glass.indices, error)) << error;
        // With the identity matrix the positions stay in the volume's voxels.
        ASSERT_TRUE(a.Save(db, glm::vec3(255, 0, 0), glm::mat4(1.0f)));
        ASSERT_TRUE(b.Save(db, glm::vec3(0, 255, 0), glm::mat4(1.0f)));
        // Glass gets its opacity through a tag: the tag is listed, assigned to the mesh, then
        // given 0.5, which the loaded mesh has to report below.
        db.WriteExperimentValue("meshTags", std::vector<std::string>{"glassy"});
        db.WriteExperimentValue("meshSpecificTags::glass", std::vector<std::string>{"glassy"});
        db.WriteExperimentValue("tagOpacities::glassy", 0.5f);
    }
    const std::string describe = std::string(QV_QVISTOR_APP) + " describe-project " + (dir / "meshed").string() +
                                 " > " + (dir / "described.txt").string();
    ASSERT_EQ(std::system(describe.c_str()), 0) << describe;
    const std::string described = QvTest::ReadFileBytes(dir / "described.txt");
    // Glass is listed first although solid was saved first. Each box has 6 faces of 2 triangles,
    // hence 12.
    EXPECT_NE(described.find("Meshes: 2\n  glass: 8 vertices, 12 triangles\n  solid: 8 vertices, 12 triangles\n"),
              std::string::npos)
        << described;

    ExecutionDriver driver;
    driver.SetDecorated();
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    // The scale bar's red length label is no mesh colour.
    ConfigManager::SetBoolVariable("scaleBar", false);
    ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", false);
    driver.Update();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "meshed").string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(driver, (dir / "shot.png").string())));
    qvApplication* app = driver.GetApp();
    const int width = app->GetScreenViewportSize().m_framebufferWidth;
    const int height = app->GetScreenViewportSize().m_framebufferHeight;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the frame the screenshot left behind; no update may come between it and the camera
    // matrices taken below.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    ASSERT_NE(project, nullptr);
    const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
    ASSERT_EQ(set->GetMeshes().size(), 2u);
    // A mesh still waiting to load would be absent from the picture and count as wrong pixels.
    EXPECT_TRUE(set->GetPendingMeshNames().empty());
    ASSERT_TRUE(set->FindMesh("glass"));
    EXPECT_FLOAT_EQ(set->FindMesh("glass")->GetOpacity(), 0.5f) << "the tag's opacity";
    EXPECT_FALSE(set->FindMesh("solid")->HasVertexData()) << "a loaded mesh gives its arrays up once on the GPU";
    const KZ::Camera& camera = *app->GetCore().GetCamera();
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const std::vector<float> solidDepth =
        Rasterise(solid, viewProjection * set->GetMeshWorldMatrix(*set->FindMesh("solid")), width, height);
    const std::vector<float> glassDepth =
        Rasterise(glass, viewProjection * set->GetMeshWorldMatrix(*set->FindMesh("glass")), width, height);
    size_t meshPixels = 0, differing = 0, redOnly = 0, mixed = 0;
    for (size_t i = 0; i < solidDepth.size(); ++i) {
        const bool s = std::isfinite(solidDepth[i]), g = std::isfinite(glassDepth[i]);
        const uint8_t* p = &pixels[i * 4];
        // The bytes are promoted to int before the sum, so 230 + 40 is 270 and does not wrap.
        const bool red = p[0] > p[1] + 40 && p[0] > p[2] + 40;
        const bool greenish = p[1] > p[0] + 20 && p[1] > p[2] + 20;
        // Red and green both present with blue well below them: (128, 128, 0) passes here but is
        // neither red nor greenish.
        const bool both = p[0] > 30 && p[1] > 30 && p[2] + 20 < std::min(p[0], p[1]);
        // Solid is expected wherever the glass is absent or lies behind it.
        if (s && !(g && glassDepth[i] < solidDepth[i])) {
            ++meshPixels, ++redOnly;
            differing += !red;
        } else if (s && g) {
            ++meshPixels, ++mixed;
            differing += !both;
        } else if (g) {
            // Glass alone lets the volume shine through, hence the smaller margin of 20 for green.
            ++meshPixels;
            differing += !greenish;
        } else {
            // Adds to the differing pixels but not to the mesh pixels, so stray red uses up the
            // same tolerance.
            differing += red;  // no mesh colour leaks where no mesh is
        }
    }
    // Without these minimums a view that misses both meshes would pass, with 0 differing of 0.
    EXPECT_GT(redOnly, 500u);
    EXPECT_GT(mixed, 200u) << "the glass must stand before the solid mesh in view";
    // Integer arithmetic rounds the limit down: 1010 mesh pixels allow 30.
    EXPECT_LE(differing, meshPixels * 3 / 100) << differing << " of " << meshPixels << " mesh pixels";
}

}  // namespace
