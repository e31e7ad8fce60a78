// The display's handle under a real GL context: in the headset, while a menu is open, its
// model stands where the grabbable handle is (below the bands, carried with them) and its glow
// is added over it; on the desktop or with no menu open nothing of it is drawn. The oracle is
// the glow's box, projected here on the processor: every pixel well inside its outline
// changes, every pixel well outside stays as it was.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "bandpicture.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzdataarchive.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "materialmanager/materialfactory.h"
#include "support/gltestsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace BandPicture;

// The signed area test of a point against a convex polygon given in counter-clockwise order,
// at least `margin` pixels inside (positive margin) or outside (negative margin).
bool InsideConvex(const std::vector<glm::vec2>& hull, const glm::vec2& p, float margin) {
    for (size_t i = 0; i < hull.size(); ++i) {
        const glm::vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        const glm::vec2 edge = b - a;
        const float distance = (edge.x * (p.y - a.y) - edge.y * (p.x - a.x)) / glm::length(edge);
        if (distance < margin) return false;
    }
    return true;
}

// Andrew's monotone chain: the convex hull of the points, counter-clockwise.
std::vector<glm::vec2> ConvexHull(std::vector<glm::vec2> points) {
    std::sort(points.begin(), points.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

class HandleTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        ConfigManager::SetFloatVariable("menuBrightness", 1.0f);
        // The engine's archive holds the generated models, the handle's among them.
        static KZ::ZipReaderPtr s_archive = KZ::MountArchive(KZ::OpenDiskFile(QV_DATA_ARCHIVE, KZ::IFile::FILE_READ));
        ASSERT_NE(s_archive, nullptr) << QV_DATA_ARCHIVE;
        m_factory.LoadMaterialList();
        m_display = std::make_unique<VirtualDisplay>();
        m_display->Init(30, 2, {1.175f, 0.4f}, 0.5f, {72, 72}, &m_factory);
        // The handle alone: the bands are hidden.
        for (int view = 0; view < 3; ++view) m_display->SetViewVisible(view, false);
        // The handle 0.45 m before the eye, a little turned.
        m_handle = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.05f, 0.0f, -0.45f)), 0.4f, glm::vec3(0, 1, 0));
        m_display->SetHandleObjectTransform(m_handle);
    }
    void TearDown() override {
        m_display.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    Image Frame(const KZ::Camera& camera, bool withDisplay, bool menuOpen, int w, int h) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glClearColor(0.2f, 0.2f, 0.25f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (withDisplay) m_display->Draw(&camera, menuOpen);
        return ReadBound(w, h);
    }

    MaterialFactory m_factory;
    std::unique_ptr<VirtualDisplay> m_display;
    glm::mat4 m_handle{1.0f};
};

TEST_F(HandleTest, ModelAndGlowStandWhereTheHandleIsInTheHeadsetOnly) {
    ASSERT_NE(m_display->GetHandleModel(), nullptr) << "the shipped handle model";
    ASSERT_NE(m_display->GetHandleGlow(), nullptr);
    EXPECT_EQ(m_display->GetHandleGlow()->m_visible, 0) << "left out of the tree's own draw";
    KZ::Camera camera;
    glm::ivec2 size;
    const glm::mat4 projection = EyeAtOrigin(*Window(), camera, size);
    const int w = size.x, h = size.y;
    m_display->SetMode(VirtualDisplayLayout::k_headset);
    const Image bare = Frame(camera, false, true, w, h);
    const Image shown = Frame(camera, true, true, w, h);
    // The glow's box: half sizes 0.025 x 0.105, 0.05 deep from the node's origin, which is
    // the handle's pose.
    std::vector<glm::vec2> corners;
    const glm::mat4 wvp = projection * m_display->GetHandleObjectTransfrom();
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 corner(i & 1 ? 0.025f : -0.025f, i & 2 ? 0.105f : -0.105f, i & 4 ? 0.05f : 0.0f, 1.0f);
        const glm::vec4 clip = wvp * corner;
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        corners.emplace_back((ndc.x + 1.0f) * 0.5f * static_cast<float>(w), (ndc.y + 1.0f) * 0.5f * static_cast<float>(h));
    }
    const std::vector<glm::vec2> hull = ConvexHull(corners);
    int inside = 0, insideChanged = 0, outside = 0, outsideChanged = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            bool changed = false;
            for (int c = 0; c < 3; ++c) changed |= std::abs(shown.At(x, y)[c] - bare.At(x, y)[c]) > 2;
            if (InsideConvex(hull, p, 1.5f)) {
                ++inside;
                insideChanged += changed;
            } else if (!InsideConvex(hull, p, -1.5f)) {
                ++outside;
                outsideChanged += changed;
            }
        }
    std::string outline;
    for (const glm::vec2& p : hull) outline += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    EXPECT_GT(inside, 500) << "the handle is well in view:" << outline << " in " << w << " x " << h;
    EXPECT_EQ(insideChanged, inside) << "the glow covers the whole outline";
    EXPECT_EQ(outsideChanged, 0) << "nothing drawn outside it";
    // The handle follows the display: the grabbable handle moved, the model moves with it.
    const glm::mat4 model = m_display->GetHandleModel()->m_localMatrix.front();
    const glm::mat4 handle = m_display->GetHandleObjectTransfrom();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(model[c][r], handle[c][r], 1e-5f);

    // Neither with no menu open nor on the desktop.
    EXPECT_EQ(Frame(camera, true, false, w, h).rgba, bare.rgba);
    m_display->SetMode(VirtualDisplayLayout::k_desktop);
    EXPECT_EQ(Frame(camera, true, true, w, h).rgba, bare.rgba);
}

}  // namespace
