/*
 * Runs DenseVoxelRenderer against a live GL context and checks what it leaves in GL objects,
 * pixels, uniforms and the log. The fixture gives each test a fixed camera, known settings and, on
 * request, a framebuffer acting as the caller's scene. Most pass tests follow one path: begin a
 * pass from the bound scene, draw with a small test shader, end the pass, then read back the scene
 * or the renderer's own targets. The begin and end calls come in pairs, BeginVolumePass with
 * EndVolumePass and BeginPassWithoutDepth with RestoreFramebuffer. Settings that Init reads must
 * be in place before the renderer is created.
 */
#include "volume/octreedriver/densevoxelrenderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/screengrid.h"
#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// Positions go through unchanged, while a_uv carries the screen point that the ray at this vertex
// stands for. The two are equal on an undistorted pass and differ on the distorted grid, so a
// fragment shader that needs the screen point must read v_uv and not its own position.
const char* const k_gridVertex = R"(#version 450 core
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_pos, 0.0, 1.0);
})";

// Stand-ins for a render's ray caster: a fixed colour, or the screen point each ray is for.
const char* const k_constantFragment = R"(#version 450 core
uniform vec4 u_testColor;
out vec4 o_color;
void main() { o_color = u_testColor; })";

// Maps the screen point from -1..1 to 0..1, so it can be stored in an 8-bit colour: the centre (0,
// 0) is written as (0.5, 0.5) and the right edge as red 1.0.
const char* const k_screenPointFragment = R"(#version 450 core
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = vec4(v_uv * 0.5 + 0.5, 0.0, 1.0); })";

// Declares the ray-cast uniforms and keeps them active through a weight the test sets to 0.
const char* const k_uniformFragment = R"(#version 450 core
uniform mat4 u_cameraTransform;
uniform mat4 u_IWVP;
uniform mat4 u_W;
uniform vec3 u_map;
uniform float u_time;
uniform float u_scale;
uniform float u_maskType;
uniform float u_headClippingRadius;
uniform vec3 u_headPosition;
uniform vec2 u_noise_vec2;
uniform int u_planeSize;
uniform vec4 u_planeList[10];
uniform int u_overlapMask;
uniform uint u_overlapMaskID;
uniform uint u_selectedMaskID;
uniform int u_fillCarved;
uniform int u_distanceFade;
uniform int u_depth;
uniform float u_weight;
out vec4 o_color;
void main() {
    float sum = u_cameraTransform[3][0] + u_IWVP[0][0] + u_W[1][1] + u_map.x + u_time + u_scale + u_maskType +
                u_headClippingRadius + u_headPosition.y + u_noise_vec2.x + float(u_planeSize) + u_planeList[9].w +
                float(u_overlapMask) + float(u_overlapMaskID) + float(u_selectedMaskID) + float(u_fillCarved) +
                float(u_distanceFade) + float(u_depth);
    o_color = vec4(sum * u_weight);
})";

// Needs a current GL context and does not check the result; a test that relies on the program
// asserts IsLinked() itself.
std::unique_ptr<KZ::Shader> MakeShader(const char* fragment) {
    auto shader = std::make_unique<KZ::Shader>();
    shader->LoadSources("", "test", k_gridVertex, fragment, "");
    return shader;
}

// Reads from whichever framebuffer is bound for reading, so callers bind the wanted one first.
// Coordinates count from the lower left corner. Channels come back in steps of 1/255, which is why
// the colour comparisons allow a tolerance of a few such steps.
glm::vec4 ReadPixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return glm::vec4(rgba[0], rgba[1], rgba[2], rgba[3]) / 255.0f;
}

// Shared set-up for the renderer tests. It changes process-wide state (config variables, shader
// and texture folders, GL state), so SetUp assigns the values the tests depend on and TearDown
// puts the GL state and folders back for whatever runs next.
class DenseVoxelRendererTest : public QvTest::GLTest {
protected:
    // The scene size is non-square and unlike the 512 x 512 target of a foveated pass, so swapped
    // axes or a wrong target size show up in the checks.
    static constexpr int k_width = 160;
    static constexpr int k_height = 120;

    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        // A coefficient of 1 means no distortion, so pass targets follow the viewport unless a
        // test raises it. A test that wants another value sets it before it creates its renderer.
        ConfigManager::SetFloatVariable("voxelDistortionCoeff", 1.0f);
        ConfigManager::SetBoolVariable("distanceFade", true);
        ConfigManager::SetFloatVariable("headClippingRadius", 0.25f);
        // The up axis is z and the camera sits off every axis plane. The matrices are then full of
        // distinct terms, and a transposed or wrongly ordered product can not pass by symmetry.
        m_camera.SetUp({0.0f, 0.0f, 1.0f});
        m_camera.SetNearFar(0.1f, 10.0f);
        m_camera.SetPerspective(60.0f, static_cast<float>(k_width) / k_height);
        m_camera.UpdateProjection();
        m_camera.SetPosition({0.5f, -3.0f, 0.25f});
        m_camera.SetTarget({0.0f, 0.0f, 0.0f});
        m_camera.UpdateMatrices();
    }
    void TearDown() override {
        // Returns to the default framebuffer and to GL's initial blend and depth settings, because
        // several tests leave other values behind on purpose. This runs before the base class
        // tear-down.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glUseProgram(0);
        // The line above changes the program directly through GL, so the shader class's own record
        // of the current program is reset as well. Otherwise the two would disagree.
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        KZ::TextureManager::GetInstance().SetSearchPath("");
        GLTest::TearDown();
    }

    // The caller's framebuffer: a colour and depth target of the view's size, bound, with
    // its depth texture on unit 4 as the volume draw leaves it.
    void MakeScene(bool multisampled = false) {
        // ASSERT_EQ needs a function that returns void, so the scene is handed over through
        // m_scene. A second call replaces the earlier scene.
        m_scene = std::make_unique<KZ::RenderTarget>();
        if (multisampled)
            ASSERT_EQ(m_scene->InitMultisampled(k_width, k_height, true, false, true, false), 0);
        else
            ASSERT_EQ(m_scene->Init(k_width, k_height, true, false, true, false), 0);
        m_scene->Bind();
        // The renderer takes its pass size from the viewport when no override is given, so the
        // viewport must match the scene before a pass begins.
        glViewport(0, 0, k_width, k_height);
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, m_scene->GetDepthTexture()->GetName());
        // Unit 0 is made active again so that later binds in a test do not replace the depth
        // texture on unit 4.
        glActiveTexture(GL_TEXTURE0);
    }

    // The arguments are the grid's vertex counts per side, so the vertex buffer holds 100 * 100
    // entries. Init reads the distortion coefficient from the configuration, so set that before
    // this call.
    std::unique_ptr<DenseVoxelRenderer> MakeRenderer() {
        auto renderer = std::make_unique<DenseVoxelRenderer>();
        renderer->Init(100, 100);
        return renderer;
    }

    KZ::Camera m_camera;
    // Empty until MakeScene is called; tests that never begin a pass do without it.
    std::unique_ptr<KZ::RenderTarget> m_scene;
};

// Follows one renderer through its life: defaults after construction, resources after Init, grid
// contents when foveation is switched, and release of the GL objects on destruction.
TEST_F(DenseVoxelRendererTest, InitBuildsProgramsTargetsTexturesAndBothGrids) {
    ConfigManager::SetFloatVariable("voxelDistortionCoeff", 2.0f);
    QvTest::LogRecorder log;
    auto renderer = std::make_unique<DenseVoxelRenderer>();
    // Construction sets only defaults (and the count buffer).
    EXPECT_EQ(renderer->GetCutPlaneCount(), 0);
    // The list has ten slots whatever the count says. Slot 0 already holds a plane here although
    // the count is 0, so the count and not the contents tells how many planes are in use.
    ASSERT_EQ(renderer->GetCutPlanes().size(), 10u);
    EXPECT_EQ(renderer->GetCutPlanes()[0], glm::vec4(0.0f, 0.0f, -1.0f, 1000000.0f));
    EXPECT_EQ(renderer->GetCutPlanes()[9], glm::vec4(0.0f));
    EXPECT_EQ(renderer->GetFillCarved(), 1);
    EXPECT_EQ(renderer->GetMaskValue(), 1);
    EXPECT_EQ(renderer->GetColorMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(renderer->GetVolumeSize(), glm::ivec3(0));
    EXPECT_NE(renderer->GetCountBuffer(), 0u);
    EXPECT_EQ(renderer->GetRenderTarget(), nullptr);

    renderer->Init(100, 100);
    EXPECT_EQ(renderer->GetVolumeBlendMode(), 0);
    EXPECT_EQ(renderer->GetCompositeBlendMode(), 4);
    EXPECT_TRUE(renderer->IsFoveated());
    EXPECT_EQ(renderer->GetDistortionCoefficient(), 2.0f);
    EXPECT_EQ(renderer->GetTargetSize(), glm::ivec2(512, 512));
    ASSERT_NE(renderer->GetRenderTarget(), nullptr);
    int width = 0, height = 0;
    renderer->GetRenderTarget()->GetSize(width, height);
    EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(512, 512));
    renderer->GetDepthTarget()->GetSize(width, height);
    EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(512, 512));
    // A grid of 100 x 100 vertices has 99 x 99 = 9801 cells, each drawn as two triangles with six
    // indices: 9801 * 6 = 58806.
    EXPECT_EQ(renderer->GetGridIndexCount(), 58806);

    // Shipped programs link, the analysis and painting programs among them.
    auto& shaders = KZ::ShaderManager::GetInstance();
    EXPECT_TRUE(shaders.GetShader("DVR/voxelBlit.fs", "DVR/voxelBlit.vs")->IsLinked());
    EXPECT_TRUE(shaders.GetShader("DVR/depthBlit.fs", "DVR/depthBlit.vs")->IsLinked());
    EXPECT_TRUE(shaders.GetShader("DVR/depthBlitMS.fs", "DVR/depthBlit.vs")->IsLinked());
    for (KZ::Shader* program : {renderer->GetHistogramShader(), renderer->GetColocalShader(),
                                renderer->GetCountShader(), renderer->GetIntenVsDisShader(), renderer->GetMaskShader()}) {
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsLinked()) << program->GetName();
    }

    // Mask and overlap textures hold a 4 x 4 x 4 stand-in; the noise texture is loaded.
    EXPECT_NE(renderer->GetMaskTexture().GetID(), 0u);
    EXPECT_FALSE(renderer->GetMaskTexture().IsValid());
    EXPECT_EQ(renderer->GetOverlapTexture().GetSize(), glm::ivec3(4));
    auto noise = KZ::TextureManager::GetInstance().GetTexture("noise.pvr", false);
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->GetWidth(), 64);

    // The distorted grid holds the configured coefficient; an undistorted pass is one triangle
    // whose screen points are its positions, covering the whole pass.
    auto readGrid = [](uint32_t buffer) {
        // The size is fixed to the 100 x 100 grid passed to Init; a grid of another size would
        // need another count here.
        std::vector<ScreenGrid::Vertex> vertices(100 * 100);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(vertices[0])),
                           vertices.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return vertices;
    };
    // Compares bytes and not values within a tolerance: the buffer must hold exactly the floats
    // that BuildVertices returns for the same arguments.
    auto same = [](const std::vector<ScreenGrid::Vertex>& a, const std::vector<ScreenGrid::Vertex>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    EXPECT_TRUE(same(readGrid(renderer->GetGridVertexBuffer()), ScreenGrid::BuildVertices(100, 100, 2.0f)));
    {
        ScreenGrid::Vertex cover[3] = {};
        glBindBuffer(GL_ARRAY_BUFFER, renderer->GetCoverVertexBuffer());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(cover)), cover);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const glm::vec2 a(cover[0].x, cover[0].y), b(cover[1].x, cover[1].y), c(cover[2].x, cover[2].y);
        // Position and screen point must be equal at each corner, because interpolation then keeps
        // them equal over the whole triangle and no ray is displaced.
        for (const ScreenGrid::Vertex& v : cover) EXPECT_TRUE(v.x == v.u && v.y == v.v);
        // Every corner of the pass lies inside the triangle (same side of each edge).
        auto side = [](glm::vec2 p, glm::vec2 q, glm::vec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
        for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
            const float s0 = side(a, b, corner), s1 = side(b, c, corner), s2 = side(c, a, corner);
            // Accepts either winding, since only equal signs matter. Zero counts as inside, so a
            // corner that lies exactly on an edge passes.
            EXPECT_TRUE((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) << corner.x << "," << corner.y;
        }
    }

    // Turning foveation off forces the coefficient to 1 whatever the configuration says. Turning
    // it on reads the configuration again, so the 3.0 set in between replaces the 2.0 seen by
    // Init, and the grid vertices are rebuilt to match.
    renderer->SetFoveated(false);
    EXPECT_FALSE(renderer->IsFoveated());
    EXPECT_EQ(renderer->GetDistortionCoefficient(), 1.0f);
    ConfigManager::SetFloatVariable("voxelDistortionCoeff", 3.0f);
    renderer->SetFoveated(true);
    EXPECT_EQ(renderer->GetDistortionCoefficient(), 3.0f);
    EXPECT_TRUE(same(readGrid(renderer->GetGridVertexBuffer()), ScreenGrid::BuildVertices(100, 100, 3.0f)));

    // The renderer takes its GL buffers and targets with it.
    const GLuint buffers[] = {renderer->GetGridVertexBuffer(), renderer->GetCoverVertexBuffer()};
    const GLuint target = renderer->GetRenderTarget()->GetName();
    const GLuint depthTexture = renderer->GetDepthTarget()->GetTextureName();
    renderer.reset();
    for (const GLuint buffer : buffers) EXPECT_FALSE(glIsBuffer(buffer)) << buffer;
    EXPECT_FALSE(glIsFramebuffer(target));
    EXPECT_FALSE(glIsTexture(depthTexture));
}

// These setters work on a renderer that has not been through Init; only the constructor has run.
TEST_F(DenseVoxelRendererTest, VolumeSizeMaskIdAndCutPlaneRules) {
    DenseVoxelRenderer renderer;
    struct SizeCase {
        glm::ivec3 in, out;
    };
    // Each axis is rounded up to a multiple of 4 on its own: 5 becomes 8, 8 stays 8 and 9 becomes
    // 12. Zero stays zero and a negative size ends as 0.
    for (const SizeCase& c : {SizeCase{{5, 8, 9}, {8, 8, 12}}, SizeCase{{0, 0, 0}, {0, 0, 0}},
                              SizeCase{{1, 4, 7}, {4, 4, 8}}, SizeCase{{-5, 3, 0}, {0, 4, 0}}}) {
        renderer.SetVolumeSize(c.in);
        EXPECT_EQ(renderer.GetVolumeSize(), c.out) << c.in.x << "," << c.in.y << "," << c.in.z;
    }

    struct IdCase {
        bool bitMode;
        uint16_t id, value;
    };
    // In bit mode id n selects bit n - 1 of a 16-bit value: 3 gives 1 << 2 = 4 and 16 gives
    // 0x8000. Ids outside 1..16 give 0, including 33, whose shift count of 32 must not wrap round
    // to bit 0. Outside bit mode the id is used as it is.
    for (const IdCase& c : {IdCase{true, 3, 4}, IdCase{true, 1, 1}, IdCase{true, 16, 0x8000}, IdCase{true, 20, 0},
                            IdCase{true, 33, 0}, IdCase{true, 0, 0}, IdCase{false, 20, 20}, IdCase{false, 3, 3}}) {
        renderer.SetMaskBitMode(c.bitMode);
        renderer.SetMaskID(c.id);
        EXPECT_EQ(renderer.GetMaskValue(), c.value) << c.bitMode << " id " << c.id;
    }

    const glm::vec4 plane(0.0f, 1.0f, 0.0f, -0.5f);
    // Valid indices are 0 to 9; one step beyond either end is ignored and leaves the count alone.
    renderer.SetCutPlane(10, plane);
    renderer.SetCutPlane(-1, plane);
    EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
    for (int i = 0; i < 3; ++i) renderer.SetCutPlane(i, plane);
    EXPECT_EQ(renderer.GetCutPlaneCount(), 3);
    // A zero plane written inside the used range lowers the count by one, here from 3 to 2, even
    // though it was not the last slot.
    renderer.SetCutPlane(1, glm::vec4(0.0f));
    EXPECT_EQ(renderer.GetCutPlaneCount(), 2);
    renderer.SetCutPlane(1, plane);  // inside the used range and not zero: the count stays
    EXPECT_EQ(renderer.GetCutPlaneCount(), 2);
    // A write past the used range raises the count to the index plus one, so index 5 gives 6
    // although slots 3 and 4 were never set.
    renderer.SetCutPlane(5, plane);
    EXPECT_EQ(renderer.GetCutPlaneCount(), 6);
    EXPECT_EQ(renderer.GetCutPlanes()[5], plane);
    renderer.ResetCutPlanes();
    EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
    renderer.SetCutPlane(0, glm::vec4(0.0f));  // a zero plane beyond the count still counts
    EXPECT_EQ(renderer.GetCutPlaneCount(), 1);
    renderer.SetCutPlane(0, glm::vec4(0.0f));
    EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
}

TEST_F(DenseVoxelRendererTest, MaskAndOverlapTexturesFollowTheVolumeSizeWithNearestFilters) {
    auto renderer = MakeRenderer();
    // The parameters are queried from the texture bound to the active unit, so the texture has to
    // be bound first. The result holds the minifying filter in x and the magnifying filter in y.
    auto filters = [](VoxelTexture texture) {
        texture.Bind(0);
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, &magFilter);
        texture.Unbind();
        return glm::ivec2(minFilter, magFilter);
    };
    renderer->SetVolumeSize({5, 8, 9});
    renderer->ResetMaskTexture(false);
    const auto raster = renderer->GetMaskRaster();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetSize(), glm::ivec3(8, 8, 12));
    EXPECT_EQ(raster->GetDataType(), Raster::R16);
    EXPECT_TRUE(renderer->GetMaskTexture().IsValid());
    EXPECT_EQ(renderer->GetMaskTexture().GetSize(), glm::ivec3(8, 8, 12));
    // Mask voxels hold ids, and linear filtering would mix neighbours into ids that nobody
    // painted, such as 6 between 4 and 8.
    EXPECT_EQ(filters(renderer->GetMaskTexture()), glm::ivec2(GL_NEAREST));

    // A painted voxel survives a reset that keeps the raster.
    reinterpret_cast<uint16_t*>(raster->GetScanLinePtr(2, 3))[1] = 7;
    renderer->ResetMaskTexture(true);
    EXPECT_EQ(renderer->GetMaskRaster(), raster);
    std::vector<uint16_t> voxels(8 * 8 * 12);
    renderer->GetMaskTexture().Bind(0);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, voxels.data());
    renderer->GetMaskTexture().Unbind();
    // Texels are read back x first, then y, then z, so voxel (1, 2, 3) of an 8 x 8 x 12 volume
    // sits at (3 * 8 + 2) * 8 + 1 = 209. Rows of eight 16-bit values are 16 bytes long, so GL's
    // default 4-byte row alignment adds no padding.
    EXPECT_EQ(voxels[(3 * 8 + 2) * 8 + 1], 7);
    // Without the keep flag a new raster is made, so a pointer taken earlier no longer refers to
    // the renderer's mask.
    renderer->ResetMaskTexture(false);
    EXPECT_NE(renderer->GetMaskRaster(), raster);

    // The flag decides the size: true allocates the full volume, false shrinks the texture back to
    // 4 x 4 x 4.
    renderer->ResetOverlapTexture(true);
    EXPECT_EQ(renderer->GetOverlapTexture().GetSize(), glm::ivec3(8, 8, 12));
    EXPECT_EQ(filters(renderer->GetOverlapTexture()), glm::ivec2(GL_NEAREST));
    renderer->ResetOverlapTexture(false);
    EXPECT_EQ(renderer->GetOverlapTexture().GetSize(), glm::ivec3(4));

    // A volume the GPU can not hold in one 3D texture leaves a small empty mask, not a GL error.
    QvTest::LogRecorder log;
    renderer->SetVolumeSize({1 << 20, 8, 8});
    renderer->ResetMaskTexture(false);
    EXPECT_EQ(renderer->GetMaskTexture().GetSize(), glm::ivec3(4));
    EXPECT_TRUE(log.Contains("exceeds the 3D texture limit")) << log.Text();
}

TEST_F(DenseVoxelRendererTest, BothPassesRestoreTheCallersFramebufferViewportDepthAndSRGBState) {
    auto renderer = MakeRenderer();
    MakeScene();
    for (const bool withDepth : {true, false}) {
        for (const bool srgb : {true, false}) {
            m_scene->Bind();
            // The viewport, depth mask and depth function all differ from GL's defaults. A pass
            // that merely reset them to defaults, instead of restoring what it found, would fail
            // below.
            glViewport(3, 4, 50, 60);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_GREATER);
            if (srgb) glEnable(GL_FRAMEBUFFER_SRGB); else glDisable(GL_FRAMEBUFFER_SRGB);
            if (withDepth) {
                renderer->BeginVolumePass(m_camera, false, glm::ivec2(0));
            } else {
                renderer->BeginPassWithoutDepth(glm::ivec2(0));
            }
            // Inside the pass: the target is bound, sRGB writing and depth writes are off.
            EXPECT_EQ(QvTest::GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<int>(renderer->GetRenderTarget()->GetName()));
            EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
            if (withDepth) renderer->EndVolumePass(); else renderer->RestoreFramebuffer();

            EXPECT_EQ(QvTest::GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<int>(m_scene->GetName()));
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(glm::ivec4(viewport[0], viewport[1], viewport[2], viewport[3]), glm::ivec4(3, 4, 50, 60));
            GLboolean depthMask = GL_TRUE;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            EXPECT_EQ(depthMask, GL_FALSE);
            EXPECT_EQ(QvTest::GetInteger(GL_DEPTH_FUNC), GL_GREATER);
            // The test never enables depth testing itself, yet expects it on afterwards. This
            // checks the state a finished pass leaves, not a value saved from the lines above.
            EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_EQ(glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE, srgb) << withDepth << " " << srgb;
        }
    }
}

// With a coefficient of 1 the target takes the override size, or the viewport size when the
// override is (0, 0). With a larger coefficient it stays at 512 x 512 and the override is ignored.
TEST_F(DenseVoxelRendererTest, PassTargetSizeFollowsViewportOverrideAndFoveation) {
    auto renderer = MakeRenderer();
    MakeScene();
    auto targetSize = [&] {
        int width = 0, height = 0;
        renderer->GetRenderTarget()->GetSize(width, height);
        return glm::ivec2(width, height);
    };
    renderer->BeginPassWithoutDepth(glm::ivec2(0));  // coefficient 1: the viewport
    renderer->RestoreFramebuffer();
    EXPECT_EQ(targetSize(), glm::ivec2(k_width, k_height));
    renderer->BeginPassWithoutDepth(glm::ivec2(64, 32));
    renderer->RestoreFramebuffer();
    EXPECT_EQ(targetSize(), glm::ivec2(64, 32));
    ConfigManager::SetFloatVariable("voxelDistortionCoeff", 2.0f);
    renderer->SetFoveated(true);
    renderer->BeginVolumePass(m_camera, false, glm::ivec2(64, 32));
    renderer->EndVolumePass();
    EXPECT_EQ(targetSize(), glm::ivec2(512, 512));

    // An empty viewport gives a 1 x 1 pass, quietly and without a GL error.
    renderer->SetFoveated(false);
    QvTest::LogRecorder log;
    // A zero-sized viewport is what a minimised window can produce, and a 0 x 0 render target
    // would not be a complete framebuffer.
    glViewport(0, 0, 0, 0);
    renderer->BeginVolumePass(m_camera, false, glm::ivec2(0));
    renderer->EndVolumePass();
    EXPECT_EQ(targetSize(), glm::ivec2(1, 1));
    EXPECT_FALSE(log.Contains("clamp")) << log.Text();
}

// Clears the scene to dst, fills the pass with src and compares the blended result with the
// formula for each mode.
TEST_F(DenseVoxelRendererTest, CompositeBlendsTheTargetIntoTheFramebufferByEachMode) {
    auto renderer = MakeRenderer();
    renderer->SetFoveated(false);
    MakeScene();
    auto shader = MakeShader(k_constantFragment);
    ASSERT_TRUE(shader->IsLinked());
    // The colour is premultiplied-style with alpha 0.5, and the values are chosen so the modes
    // give different red and green. Red is 0.4 in mode 0, 0.4 + 0.2 = 0.6 in mode 2, 0.2 + 0.1 =
    // 0.3 in mode 3 and 0.4 + 0.1 = 0.5 in mode 4.
    const glm::vec4 src(0.4f, 0.2f, 0.1f, 0.5f);
    const glm::vec4 dst(0.2f, 0.6f, 0.3f, 1.0f);
    struct Case {
        int mode;
        glm::vec4 expected;
    };
    const Case cases[] = {
        {0, src},
        {1, glm::max(src, dst)},
        {2, glm::min(src + dst, glm::vec4(1.0f))},
        {3, src * src.a + dst * (1.0f - src.a)},
        {4, src + dst * (1.0f - src.a)},
    };
    for (const Case& c : cases) {
        m_scene->Bind();
        // Set again for each mode because the clear and the pass size depend on the scene and its
        // viewport being current.
        glViewport(0, 0, k_width, k_height);
        glClearColor(dst.r, dst.g, dst.b, dst.a);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->SetCompositeBlendMode(c.mode);
        renderer->BeginVolumePass(m_camera, false, glm::ivec2(0));
        shader->Use();
        // glUniform4f acts on the program in use, so the shader has to be made current before this
        // line.
        glUniform4f(shader->GetUniform("u_testColor").location, src.r, src.g, src.b, src.a);
        renderer->BindRenderTargetTexture();
        renderer->RenderVolume(m_camera, shader.get(), glm::vec3(0.0f));
        // The composite happens here: until this call the colour is only in the renderer's own
        // target, and the scene still shows dst.
        renderer->EndVolumePass();
        m_scene->BindRead();
        // Two opposite corners and the centre are enough to show that the composite covers the
        // full scene and not just part of it.
        for (const glm::ivec2 pixel : {glm::ivec2(0, 0), glm::ivec2(k_width / 2, k_height / 2), glm::ivec2(k_width - 1, k_height - 1)}) {
            const glm::vec4 got = ReadPixel(pixel.x, pixel.y);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[i], c.expected[i], 2.5f / 255.0f) << "mode " << c.mode << " channel " << i;
        }
    }

    // Codes outside the table leave the blend state alone.
    glEnable(GL_BLEND);
    glBlendEquation(GL_MIN);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    DenseVoxelRenderer::ApplyBlendMode(7);
    DenseVoxelRenderer::ApplyBlendMode(-1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(QvTest::GetInteger(GL_BLEND_EQUATION_RGB), GL_MIN);
    EXPECT_EQ(QvTest::GetInteger(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    DenseVoxelRenderer::ApplyBlendMode(0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// In foveated mode the ray for each screen point lands in a magnified target and the
// composite must bring it back to that screen point.
TEST_F(DenseVoxelRendererTest, FoveatedCompositeReturnsEveryRayToItsScreenPoint) {
    ConfigManager::SetFloatVariable("voxelDistortionCoeff", 2.0f);
    auto renderer = MakeRenderer();
    MakeScene();
    auto shader = MakeShader(k_screenPointFragment);
    ASSERT_TRUE(shader->IsLinked());
    // Mode 0 copies the target without blending, so the scene's earlier contents can not affect
    // the comparison.
    renderer->SetCompositeBlendMode(0);
    renderer->BeginVolumePass(m_camera, false, glm::ivec2(0));
    shader->Use();
    renderer->RenderVolume(m_camera, shader.get(), glm::vec3(0.0f));

    // The target is magnified: a quarter of the way from its centre lies the ray of the
    // screen point u with 2u / (1 + u) = 0.25 (u = 1/7).
    renderer->GetRenderTarget()->BindRead();
    EXPECT_NEAR(ReadPixel(256 + 64, 256).r, (1.0f / 7.0f) * 0.5f + 0.5f, 2.0f / 255.0f);
    EXPECT_NEAR(ReadPixel(256, 256).g, 0.5f, 2.0f / 255.0f);
    renderer->EndVolumePass();

    m_scene->BindRead();
    std::vector<unsigned char> pixels(static_cast<size_t>(k_width * k_height * 4));
    glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    float worst = 0.0f;
    const int margin = 4;  // the outermost pixels sample the target's clamped edge
    for (int y = margin; y < k_height - margin; ++y) {
        for (int x = margin; x < k_width - margin; ++x) {
            const unsigned char* p = &pixels[static_cast<size_t>((y * k_width + x) * 4)];
            // The shader wrote the screen point in 0..1, which must equal the pixel centre's share
            // of the scene: column 80 of 160 expects 80.5 / 160 = 0.503 in red. Rows are checked
            // the same way in green.
            worst = std::max(worst, std::abs(p[0] / 255.0f - (x + 0.5f) / k_width));
            worst = std::max(worst, std::abs(p[1] / 255.0f - (y + 0.5f) / k_height));
        }
    }
    // The limit of 0.01 is about 2.5 colour steps, or 1.6 pixels across and 1.2 pixels up, so rays
    // may be off by little more than a pixel.
    EXPECT_LT(worst, 0.01f);
}

// Starting the pass converts the scene's depth buffer into distances from the eye. The test
// repeats this in double-checked form on the CPU, for a plain and for a multisampled scene.
TEST_F(DenseVoxelRendererTest, DepthConversionWritesTheEyeDistanceInVolumeCoordinates) {
    for (const bool multisampled : {false, true}) {
        auto renderer = MakeRenderer();
        renderer->SetFoveated(false);
        // The volume is drawn twice its model size: distances in model units are halved.
        const glm::mat4 world = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
        // The inverse comes first and the world matrix second; both have the same type, so swapped
        // arguments would still compile.
        renderer->SetTransforms(glm::inverse(world), world);
        MakeScene(multisampled);
        // The whole scene gets one known depth without drawing anything. The clear value is then
        // set back to 1, since it is global state that later clears would pick up.
        glClearDepth(0.75);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        renderer->BeginVolumePass(m_camera, multisampled, glm::ivec2(0));
        // The converted depths stay in the renderer's depth target after the pass has ended, so
        // they can be read from there.
        renderer->EndVolumePass();

        std::vector<float> distances(static_cast<size_t>(k_width * k_height), -1.0f);
        renderer->GetDepthTarget()->BindRead();
        glReadPixels(0, 0, k_width, k_height, GL_RED, GL_FLOAT, distances.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        const glm::mat4 inverseProjection = glm::inverse(m_camera.GetProjectionMatrix());
        const glm::mat4 toModel = glm::inverse(m_camera.GetViewMatrix() * world);
        const glm::vec3 eye = glm::vec3(toModel * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        for (const glm::ivec2 pixel : {glm::ivec2(0, 0), glm::ivec2(80, 60), glm::ivec2(159, 7), glm::ivec2(33, 119)}) {
            // Takes the pixel centre to -1..1, as the rasteriser does: column 80 of 160 gives 80.5
            // / 160 * 2 - 1 = 0.00625.
            const glm::vec2 ndc = (glm::vec2(pixel) + 0.5f) / glm::vec2(k_width, k_height) * 2.0f - 1.0f;
            // Window depth 0.75 is 0.5 in clip range. With near 0.1 and far 10 that lies 2 / (10.1
            // - 0.5 * 9.9), about 0.388, in front of the eye, so near the centre the expected
            // model distance is about 0.194 at scale 2.
            glm::vec4 point = inverseProjection * glm::vec4(ndc, 0.75f * 2.0f - 1.0f, 1.0f);
            point /= point.w;
            const float expected = glm::length(glm::vec3(toModel * point) - eye);
            const float got = distances[static_cast<size_t>(pixel.y * k_width + pixel.x)];
            // The tolerance is relative, 0.2 percent, because corner pixels lie farther from the
            // eye than central ones at the same depth.
            EXPECT_NEAR(got, expected, expected * 2e-3f) << multisampled << " " << pixel.x << "," << pixel.y;
        }
    }
}

TEST_F(DenseVoxelRendererTest, RayCastUniformsComeFromTheRendererState) {
    auto renderer = MakeRenderer();
    MakeScene();
    auto shader = MakeShader(k_uniformFragment);
    ASSERT_TRUE(shader->IsLinked());
    // Scaling is applied first and translation second. Different factors on each axis make a
    // mixed-up axis or order visible in the uniforms below.
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    renderer->SetTransforms(glm::inverse(world), world);
    renderer->SetMapSize({8.0f, 6.0f, 4.0f});
    renderer->SetTime(0.3f);
    renderer->SetCutPlane(0, {1.0f, 0.0f, 0.0f, 0.5f});
    renderer->SetCutPlane(9, {0.0f, 0.0f, 1.0f, -0.25f});
    renderer->SetMaskBitMode(true);
    renderer->SetMaskID(5);
    renderer->SetSelectedMaskID(9);
    renderer->SetFillCarved(0);
    renderer->SetOctreeMaskMode(true);

    renderer->BeginVolumePass(m_camera, false, glm::ivec2(0));
    shader->Use();
    // A weight of 0 makes the drawn colour zero while the compiler still has to keep each uniform,
    // since it can not know the value.
    glUniform1f(shader->GetUniform("u_weight").location, 0.0f);
    renderer->RenderVolume(m_camera, shader.get(), {1.0f, 4.0f, 6.0f});
    const GLuint program = shader->GetProgramID();
    auto getFloats = [&](const char* name, int count) {
        std::vector<float> values(static_cast<size_t>(count));
        glGetUniformfv(program, shader->GetUniform(name).location, values.data());
        return values;
    };
    auto getInt = [&](const char* name) {
        GLint value = -99;
        glGetUniformiv(program, shader->GetUniform(name).location, &value);
        return value;
    };
    auto getUInt = [&](const char* name) {
        GLuint value = 99;
        glGetUniformuiv(program, shader->GetUniform(name).location, &value);
        return value;
    };
    // The map size is passed on as half extents: 8, 6, 4 become 4, 3, 2.
    EXPECT_EQ(getFloats("u_map", 3), (std::vector<float>{4.0f, 3.0f, 2.0f}));
    EXPECT_FLOAT_EQ(getFloats("u_time", 1)[0], (std::sin(1.2f) + 1.0f) * 0.5f);
    // The three axis scales are averaged: (1 + 2 + 3) / 3 = 2.
    EXPECT_FLOAT_EQ(getFloats("u_scale", 1)[0], 6.0f * 0.33333334f);
    EXPECT_FLOAT_EQ(getFloats("u_maskType", 1)[0], 1.0f);
    EXPECT_FLOAT_EQ(getFloats("u_headClippingRadius", 1)[0], 0.25f);
    // The head position arrives in the volume's own space: (1, 4, 6) less the translation (1, 2,
    // 3) is (0, 2, 3), and divided by the scale (1, 2, 3) that is (0, 1, 1).
    EXPECT_EQ(getFloats("u_headPosition", 3), (std::vector<float>{0.0f, 1.0f, 1.0f}));
    const auto noise = getFloats("u_noise_vec2", 2);
    // Only the range is checked, so the test does not depend on particular noise values.
    EXPECT_TRUE(noise[0] >= 0.0f && noise[0] < 1.0f && noise[1] >= 0.0f && noise[1] < 1.0f);
    // Writing slot 9 raises the count to 10 even though slots 1 to 8 were not set.
    EXPECT_EQ(getInt("u_planeSize"), 10);
    std::vector<float> plane(4);
    glGetUniformfv(program, glGetUniformLocation(program, "u_planeList[9]"), plane.data());
    EXPECT_EQ(plane, (std::vector<float>{0.0f, 0.0f, 1.0f, -0.25f}));
    EXPECT_EQ(getInt("u_overlapMask"), 1);
    // Id 5 in bit mode becomes 1 << 4 = 16, whereas the selected id is passed on unchanged as 9.
    EXPECT_EQ(getUInt("u_overlapMaskID"), 16u);
    EXPECT_EQ(getUInt("u_selectedMaskID"), 9u);
    EXPECT_EQ(getInt("u_fillCarved"), 0);
    EXPECT_EQ(getInt("u_distanceFade"), 1);
    EXPECT_EQ(getInt("u_depth"), 4);
    const auto wvp = getFloats("u_IWVP", 16);
    const glm::mat4 expected = glm::inverse(m_camera.GetProjectionMatrix() * m_camera.GetViewMatrix() * world);
    // GL returns matrices column by column and glm indexes the column first, so element 6 is
    // expected[1][2].
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(wvp[static_cast<size_t>(i)], expected[i / 4][i % 4], 1e-4f);
    renderer->EndVolumePass();
}

// Missing shader files: every program is reported in the log, and the pass still runs
// (drawing nothing) without a GL error or a crash.
TEST_F(DenseVoxelRendererTest, MissingShaderFilesAreLoggedAndThePassStillRuns) {
    QvTest::ScratchDir empty;
    auto& shaders = KZ::ShaderManager::GetInstance();
    // The manager is shared by the whole process, so programs loaded by earlier tests are dropped
    // first. The call at the end does the same for the failed ones, so later tests load theirs
    // afresh.
    shaders.Clear();
    shaders.SetShaderFolder(empty.Path().string() + "/");
    QvTest::LogRecorder log;
    {
        auto renderer = MakeRenderer();
        MakeScene();
        renderer->BeginVolumePass(m_camera, true, glm::ivec2(0));
        // A null shader is what a caller holds when its own program could not be loaded; the draw
        // must accept it.
        renderer->RenderVolume(m_camera, nullptr, glm::vec3(0.0f));
        renderer->EndVolumePass();
        renderer->BeginPassWithoutDepth(glm::ivec2(0));
        renderer->RestoreFramebuffer();
    }
    EXPECT_TRUE(log.Contains("voxelBlit")) << log.Text();
    EXPECT_TRUE(log.Contains("depthBlit")) << log.Text();
    shaders.Clear();
}

// Before Init there are no targets to bind. Each pass call must then return with a log message,
// including the closing calls that have no pass to close.
TEST_F(DenseVoxelRendererTest, PassOperationsBeforeInitAreRefused) {
    DenseVoxelRenderer renderer;
    QvTest::LogRecorder log;
    renderer.BeginVolumePass(m_camera, false, glm::ivec2(0));
    renderer.BindRenderTargetTexture();
    renderer.EndVolumePass();
    renderer.BeginPassWithoutDepth(glm::ivec2(0));
    renderer.RestoreFramebuffer();
    EXPECT_TRUE(log.Contains("before the renderer was initialised")) << log.Text();
}

}  // namespace
