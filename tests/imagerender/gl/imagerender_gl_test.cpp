/*
 * Draws image panels through ImageRender and GeometryRenderer into an off-screen target and checks
 * single pixels. Each test adds panels, calls Frame to update, draw and read back, then uses At to
 * find the pixel where a world point lands. Colours are compared with wide margins, so the tests
 * fix where a picture or outline appears and not its exact shade. The render, the geometry and the
 * VR switch live in the fixture and carry over from one Frame to the next.
 */
#include "imagerender/imagerender.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "geometryrenderer/geometryrenderer.h"
#include "imagerender/imagepanel.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "support/gltestsupport.h"

namespace {

constexpr int k_side = 128;

using Rgb = std::array<int, 3>;

// A 2 x 2 texture of one colour, so the check does not depend on how the plane maps it.
KZ::TexturePtr SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
    KZ::TexturePtr texture = KZ::Texture::Create();
    texture->Bind(0);
    const uint8_t texels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // GL's default minifying filter needs mipmaps. Only level 0 is uploaded, so without this the
    // texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture->SetSize(2, 2);
    texture->Unbind();
    return texture;
}

class ImageRenderDrawTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        m_geometry.InitShaders();
        // Looking down -y at the panels' plane y = 0.1 from 0.2 above it, z up on screen.
        m_camera.SetPerspective(60.0f, 1.0f);
        m_camera.SetNearFar(0.01f, 10.0f);
        // At a distance of 0.2 a 60 degree view reaches 0.2 * tan(30) = 0.115 to each side. The
        // 0.1 wide panel fits with a margin, and one pixel covers about 0.0018.
        m_camera.SetPosition({0.0f, 0.3f, -0.05f});
        m_camera.SetTarget({0.0f, 0.1f, -0.05f});
        // The view runs along y, so the up vector must be another axis; a parallel one gives no
        // valid view matrix.
        m_camera.SetUp({0.0f, 0.0f, 1.0f});
        m_camera.UpdateProjection();
        m_camera.UpdateMatrices();
        ASSERT_EQ(m_target.Init(k_side, k_side, true, false, true, false), 0);
        // The query reads m_vr at the time of the call, so a test can switch VR between frames.
        m_render.SetVRActiveQuery([this] { return m_vr; });
    }
    void TearDown() override {
        glUseProgram(0);
        // This static value outlives the fixture, so it is reset together with GL's own current
        // program.
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }

    // One frame: the render's update fills the geometry, which is drawn and cleared.
    std::vector<uint8_t> Frame() {
        m_render.Update();
        m_target.Bind();
        glViewport(0, 0, k_side, k_side);
        // Black background: a spot that nothing covers passes IsBlack.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_geometry.NonGUIDraw(m_camera);
        // Without this, a panel hidden for the next frame would still be drawn from the geometry
        // queued in this one.
        m_geometry.Clear(false);
        std::vector<uint8_t> pixels(k_side * k_side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Must happen before Unbind, while the target is still the one being read. Rows come
        // bottom first, which is why At does not flip y.
        glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_target.Unbind();
        return pixels;
    }
    Rgb At(const std::vector<uint8_t>& pixels, const glm::vec3& world) const {
        // Projects with the camera used for drawing, then maps -1..1 to 0..128. The camera's
        // target (0, 0.1, -0.05) lands on pixel (64, 64), byte (64 * 128 + 64) * 4 = 33024. The
        // point has to lie inside the view, since the index is not checked.
        const glm::vec4 clip = m_camera.GetProjectionMatrix() * m_camera.GetViewMatrix() * glm::vec4(world, 1.0f);
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * k_side);
        const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * k_side);
        const uint8_t* p = &pixels[static_cast<size_t>((y * k_side + x) * 4)];
        return {p[0], p[1], p[2]};
    }
    std::shared_ptr<ImagePanel> AddPanel(int layer, glm::vec2 size, KZ::TexturePtr texture) {
        auto panel = std::make_shared<ImagePanel>();
        panel->SetLayer(layer);
        panel->SetTexture(std::move(texture), size);
        m_render.AddImage(panel);
        return panel;
    }

    GeometryRenderer m_geometry{0};
    ImageRender m_render{&m_geometry};
    bool m_vr = true;
    KZ::Camera m_camera;
    KZ::RenderTarget m_target;
};

bool IsRed(const Rgb& p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; }
bool IsBlack(const Rgb& p) { return p[0] < 10 && p[1] < 10 && p[2] < 10; }

TEST_F(ImageRenderDrawTest, SquareAndWidePicturesCoverTheirQuads) {
    // The square picture spans x -0.05..0.05 and z -0.1..0 in the plane y = 0.1.
    auto square = AddPanel(2, {64, 64}, SolidTexture(255, 0, 0));
    std::vector<uint8_t> pixels = Frame();
    EXPECT_TRUE(IsRed(At(pixels, {0.0f, 0.1f, -0.05f})));
    EXPECT_TRUE(IsRed(At(pixels, {0.04f, 0.1f, -0.09f})));
    EXPECT_TRUE(IsRed(At(pixels, {-0.04f, 0.1f, -0.01f})));
    EXPECT_TRUE(IsBlack(At(pixels, {0.07f, 0.1f, -0.05f})));
    EXPECT_TRUE(IsBlack(At(pixels, {0.0f, 0.1f, 0.02f})));

    // 2:1: 0.1 wide and 0.05 high, from z -0.1 up to -0.05.
    square->SetTexture(square->GetTexture(), {128, 64});
    pixels = Frame();
    EXPECT_TRUE(IsRed(At(pixels, {0.04f, 0.1f, -0.08f})));
    EXPECT_TRUE(IsBlack(At(pixels, {0.0f, 0.1f, -0.03f})));
}

TEST_F(ImageRenderDrawTest, OnlyVisiblePanelsOfActiveLayersDrawAndOnlyInVR) {
    auto panel = AddPanel(0, {1, 1}, SolidTexture(255, 0, 0));
    const glm::vec3 centre(0.0f, 0.1f, -0.05f);
    EXPECT_TRUE(IsBlack(At(Frame(), centre)));  // layer 0 not active
    // From here one condition at a time is broken and restored, so each black result has a single
    // cause.
    m_render.SetLayerActive(0, true);
    EXPECT_TRUE(IsRed(At(Frame(), centre)));
    panel->SetVisible(false);
    EXPECT_TRUE(IsBlack(At(Frame(), centre)));
    panel->SetVisible(true);
    m_vr = false;  // the desktop shows no panels
    EXPECT_TRUE(IsBlack(At(Frame(), centre)));
    m_vr = true;
    panel->SetTexture(panel->GetTexture(), {0, 0});  // nothing to scale by: not drawn
    EXPECT_TRUE(IsBlack(At(Frame(), centre)));
}

TEST_F(ImageRenderDrawTest, HighlightDrawsAnOrangeOutline) {
    // Picture and background are both black, so any colour found comes from the outline.
    auto panel = AddPanel(2, {1, 1}, SolidTexture(0, 0, 0));
    // Just outside the middle of each edge (c0-c1, c2-c3, c0-c2, c1-c3): the outline's band
    // reaches past the edge while the picture, drawn after it, covers its inner half.
    const glm::vec3 edges[4] = {{0.0f, 0.1f, -0.1025f}, {0.0f, 0.1f, 0.0025f}, {-0.0525f, 0.1f, -0.05f},
                                {0.0525f, 0.1f, -0.05f}};
    // First without the highlight, to show that these points, 0.0025 or about 1.4 pixels outside
    // the edges, are not covered by the picture.
    std::vector<uint8_t> pixels = Frame();
    for (const glm::vec3& edge : edges) EXPECT_TRUE(IsBlack(At(pixels, edge)));
    panel->SetHighlighted(true);
    pixels = Frame();
    for (const glm::vec3& edge : edges) {
        const Rgb p = At(pixels, edge);
        // Only the order red over green over blue is checked, as the band's edge may be blended
        // with the background.
        EXPECT_GT(p[0], 100) << edge.x << ", " << edge.z;
        EXPECT_GT(p[0], p[1]) << edge.x << ", " << edge.z;
        EXPECT_GT(p[1], p[2]) << edge.x << ", " << edge.z;
    }
    EXPECT_TRUE(IsBlack(At(pixels, {0.0f, 0.1f, -0.05f})));  // the picture itself stays
}

}  // namespace
