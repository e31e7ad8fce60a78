// A still window view composites its last volume picture again instead of ray-casting it
// anew; any change of what the picture shows casts again, and the picture is always the one
// a fresh cast gives.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kzglhandle.h"
#include "projectfileio/projectio.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "volumedraw_reference.h"
#include "support/openedproject.h"

namespace VolumeReuse {

// Edge length in voxels of the cubic phantom, taken from the reference header so that GetSize()
// spans the same cube that PhantomVoxel() is asked about.
constexpr int k_side = VolumeDrawReference::k_drawSide;

// The test phantom's spheres over a faint noisy background: every block holds data.
class NoisyPhantom : public IReader {
public:
    // Fills the requested box voxel by voxel without any stored volume. The last argument is
    // ignored because GetFrameCount() reports a single frame.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(Raster::R8, size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                uint8_t* line = r.GetScanLinePtr(y, z);
                for (int x = 0; x < size.x; ++x) {
                    // Noise and spheres are computed from volume coordinates, not from the
                    // position inside the block. A voxel therefore gets the same value however the
                    // conversion cuts the volume into reads.
                    const int gx = offset.x + x, gy = offset.y + y, gz = offset.z + z;
                    const uint8_t noise = uint8_t(20 + ((gx * 73856093) ^ (gy * 19349663) ^ (gz * 83492791)) % 24);
                    // The brighter of the two wins, so a sphere covers the noise and empty space
                    // keeps it.
                    line[x] = std::max(noise, VolumeDrawReference::PhantomVoxel(gx, gy, gz));
                }
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(k_side); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    // True because ReadBlock() computes its voxels from offset and size alone and needs no block
    // grid or reading order.
    bool HasSupportOfArbitraryReads() const override { return true; }
};

// A placement the test can move.
class MovableTransformation : public FixedTransformation {
public:
    MovableTransformation() : FixedTransformation({glm::vec3(-0.5f), glm::vec3(0.5f)}, glm::mat4(1.0f), 1.0f) {}
    // Both getters work from m_model at the time of the call, so a test moves the volume by
    // assigning that field, with no notification to the driver. The matrix given to the base
    // constructor does not reach these two getters.
    glm::mat4 GetCorrectedTransform() const override { return m_model; }
    // Inverted afresh on each call, so the pair cannot disagree after m_model changes. The matrix
    // must stay invertible; the tests use the identity and a rotation.
    glm::mat4 GetInverseCorrectedTransform() const override { return glm::inverse(m_model); }
    glm::mat4 m_model{1.0f};
};

// Colour and depth the volume is drawn into, as a window's view would be.
class ViewTarget {
public:
    // Builds textures and framebuffer for one size. It may be called again for a new size, as the
    // window size case does; the camera's aspect ratio is separate and needs PlaceCamera()
    // afterwards.
    void Create(int width, int height) {
        m_width = width;
        m_height = height;
        m_colour = KZ::CreateGLTexture();
        glBindTexture(GL_TEXTURE_2D, m_colour.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        m_depth = KZ::CreateGLTexture();
        glBindTexture(GL_TEXTURE_2D, m_depth.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        // This texture is handed to the driver through Depth(). GL's default minifying filter
        // expects mipmaps, and with level 0 alone the texture would be incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_framebuffer = KZ::CreateGLFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour.Get(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth.Get(), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Cleared, with the scene's depth: the far plane, or an opaque object at `nearDepth` over
    // the left half when asked (geometry in front of the volume).
    void Begin(float nearDepth) {
        // The framebuffer stays bound on return, because the driver's draw that follows has to
        // land in it; Read() unbinds it.
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
        glViewport(0, 0, m_width, m_height);
        // glClear obeys the depth mask, so if an earlier draw had left depth writes off, the old
        // scene depth would survive the clear.
        glDepthMask(GL_TRUE);
        // Alpha starts at zero, which lets a test count the pixels the volume covered by looking
        // for alpha above zero.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (nearDepth < 1.0f) {
            glEnable(GL_SCISSOR_TEST);
            // The scissor box limits the second clear: at 96 by 72 it covers columns 0 to 47 and
            // leaves the far plane in columns 48 to 95. Only depth is written, so the object
            // itself has no colour in the picture.
            glScissor(0, 0, m_width / 2, m_height);
            glClearDepth(nearDepth);
            glClear(GL_DEPTH_BUFFER_BIT);
            // Puts the clear depth back to the far plane, and the next line drops the scissor, so
            // neither leaks into the draw that follows.
            glClearDepth(1.0);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> rgba(size_t(m_width) * size_t(m_height) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Four is GL's default pack alignment, restored for other code that reads pixels in this
        // context.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return rgba;
    }
    GLuint Depth() const { return m_depth.Get(); }

private:
    int m_width = 0, m_height = 0;
    KZ::GLTexture m_colour;
    KZ::GLTexture m_depth;
    KZ::GLFramebuffer m_framebuffer;
};

class VolumeReuseTest : public QvTest::GLTest {
protected:
    // The conversion runs once for the whole suite. The tests share the project on disk, while
    // SetUp() opens it and builds a new driver for each of them.
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(s_dir->Path(), "noisy"));
        ConversionDriver conversion(false);
        // At most 32768 voxels per block, so that the volume is stored as several blocks; SetUp()
        // later checks that more than one was cached.
        conversion.SetMaxBlockVoxels(32 * 32 * 32);
        conversion.SetInput(DataProvider(std::make_shared<NoisyPhantom>()));
        conversion.SetOutput(project);
        (void)conversion.Start();
        // The outcome is kept instead of asserted here, and SetUp() asserts it, so a failed
        // conversion stops each test before its body runs.
        s_converted = conversion.GetOutcome().IsOk();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        QvTest::GLTest::SetUp();
        ASSERT_TRUE(s_converted);
        QvTest::LoadShippedRenders();
        m_project = QvTest::OpenProjectLogged(*s_dir / "noisy");
        ASSERT_FALSE(m_project.IsEmpty());
        const auto& renders = RenderSchemes::GetRenders();
        // The render is found by name because its index depends on the loaded list. A value of -1
        // means no match, which the assertion after the loop turns into a failure.
        int ea = -1;
        for (size_t i = 0; i < renders.size(); ++i)
            if (renders[i].GetName() == "Emission Absorption") ea = int(i);
        ASSERT_GE(ea, 0);
        m_schemes = std::make_unique<RenderSchemes>();
        m_schemes->ActivateRender(ea, false);
        m_schemes->SetCurrentPalette(0);
        ASSERT_NE(m_schemes->GetCurrentRender(), nullptr);
        m_renderer = std::make_unique<DenseVoxelRenderer>();
        m_renderer->Init(100, 100);
        m_target.Create(m_width, m_height);
        m_eye = glm::vec3(1.6f, -1.2f, 0.7f);
        PlaceCamera();
        // Refine wherever the view reaches, down to the finest level.
        m_blockStop = ConfigManager::GetFloatVariable("blockStop");
        // These settings are shared through ConfigManager and outlive the fixture, so the values
        // found here are saved before being replaced and put back in TearDown().
        m_maxLevel = ConfigManager::GetIntVariable("maxLevel");
        ConfigManager::SetFloatVariable("blockStop", 1e9f);
        ConfigManager::SetIntVariable("maxLevel", 0);
        m_driver = std::make_unique<OctreeDriver>();
        // The driver gets plain pointers to the transformation, schemes, renderer and host. They
        // belong to the fixture and have to outlive the driver.
        m_driver->Init(m_project, &m_transformation, m_schemes.get(), m_renderer.get(), &m_host, false);
        m_driver->SetUseFakeHeadPosition(true);
        // The head starts at the camera's eye but is set separately: PlaceCamera() does not move
        // it. That lets the camera and head cases each change one input.
        m_driver->SetFakeHeadPosition(m_eye);
        // Every draw full size: the reuse alone is under test here.
        m_driver->GetInteractiveResolution().SetTargetFrameMs(0.0);
        // Loading has to settle before the first picture, since a block arriving between two
        // frames would count as a change and force a cast.
        Stream();
        ASSERT_GT(m_driver->GetCachedBlockCount(), 1);
    }
    void TearDown() override {
        // The driver goes first because it was given pointers to the renderer and the schemes
        // released below.
        m_driver.reset();
        m_renderer.reset();
        m_schemes.reset();
        ConfigManager::SetFloatVariable("blockStop", m_blockStop);
        ConfigManager::SetIntVariable("maxLevel", m_maxLevel);
        m_project = ProjectIO::Project();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    // Rebuilds the camera from m_eye, m_width and m_height, so it must be called after changing
    // any of them. For example, the aspect ratio goes from 96/72 = 1.33 to 80/72 = 1.11 in the
    // window size case.
    void PlaceCamera() {
        m_camera.SetPerspective(40.0f, float(m_width) / float(m_height));
        // The eye starts about 2.12 from the centre and the unit cube's corners reach 0.87 from
        // it, so the volume lies between roughly 1.25 and 2.99, well inside this range.
        m_camera.SetNearFar(0.1f, 10.0f);
        m_camera.SetPosition(m_eye);
        m_camera.SetTarget(glm::vec3(0.0f));
        m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        m_camera.UpdateProjection();
        m_camera.UpdateMatrices();
    }
    void Stream() {
        // Half the height times this matrix entry is the number of pixels that a unit length
        // covers at distance one, so the scale follows both window height and field of view.
        m_driver->SetLodScale(float(m_height) * 0.5f * m_camera.GetProjectionMatrix()[1][1]);
        m_driver->SetDrawEyePosition(m_eye);
        // Bounds the wait so that a stalled load cannot hang the test. Reaching the deadline is
        // not reported here; the caller has to check the result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Three idle updates in a row are required, since one update may find nothing pending and
        // the next ask for more. Idle, idle, busy takes the count to 1, 2 and back to 0.
        for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < deadline;) {
            m_driver->Update();
            const bool idle = m_driver->GetRequests().empty() && m_driver->GetCountOfMissingBlock() == 0;
            quiet = idle ? quiet + 1 : 0;
            if (!idle) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // One frame of the window's view (may reuse), or of a capture (always casts).
    std::vector<uint8_t> Draw(bool windowView) {
        m_target.Begin(m_sceneDepth);
        m_driver->SetInteractiveView(windowView);
        m_driver->Draw(m_target.Depth(), false, &m_camera);
        m_driver->OnDrawFinish();
        // Switched off again so that driver calls made between frames, such as the slice pass, do
        // not run as a window view.
        m_driver->SetInteractiveView(false);
        return m_target.Read();
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_converted;
    ProjectIO::Project m_project;
    std::unique_ptr<RenderSchemes> m_schemes;
    std::unique_ptr<DenseVoxelRenderer> m_renderer;
    MovableTransformation m_transformation;
    EmptyOctreeDriverHost m_host;
    std::unique_ptr<OctreeDriver> m_driver;
    float m_blockStop = 0.0f;
    int m_maxLevel = 0;
    ViewTarget m_target;
    KZ::Camera m_camera;
    glm::vec3 m_eye{0.0f};
    // Depth of the object in front, where 1.0 means none. With the near and far planes above, 0.2
    // lies about 0.125 from the eye, nearer than any part of the volume.
    float m_sceneDepth = 1.0f;
    int m_width = 96, m_height = 72;
};

QvTest::ScratchDir* VolumeReuseTest::s_dir = nullptr;
bool VolumeReuseTest::s_converted = false;

// Counts differing bytes, not pixels, so one pixel can add up to four. Pictures of unequal size
// give -1, which fails both the equality checks and the greater-than check.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Each change the picture depends on casts the next window frame; the frame after it, with
// nothing changed, composites the kept picture; both equal a capture's fresh cast.
TEST_F(VolumeReuseTest, EachChangeCastsAgainAndAStillViewReusesItsPicture) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool casts;
    };
    RenderSchemes::Render* render = m_schemes->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    // The changes add up, because no case undoes its own: the palette case, for instance, still
    // has the rotated placement and the lower density. The window size comes last and holds for
    // the final check too.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"camera", [&] { m_eye += glm::vec3(0.05f, 0.0f, 0.0f), PlaceCamera(); }, true},
        {"placement", [&] { m_transformation.m_model = glm::rotate(glm::mat4(1.0f), 0.2f, glm::vec3(0, 0, 1)); }, true},
        {"head", [&] { m_driver->SetFakeHeadPosition(m_eye + glm::vec3(0.0f, 0.0f, 0.3f)); }, true},
        {"render parameter",
         [&] {
             const float half[1] = {0.25f};
             render->SetParameterValues("u_density", half, 1);
         },
         true},
        {"palette", [&] { m_schemes->SetCurrentPalette(2); }, true},
        {"cut plane",
         [&] {
             m_driver->SelectCutplaneIndex(0);
             m_driver->SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, 0.1f), false);
         },
         true},
        {"blocks arriving",
         [&] {
             // The same project is streamed in again, so this case expects a cast because the
             // cached blocks were replaced, not because the data differs.
             m_driver->ClearCache();
             Stream();
         },
         true},
        {"geometry in front", [&] { m_sceneDepth = 0.2f; }, true},
        {"another pass of the renderer", [&] { m_driver->RenderSlice(m_camera.GetViewMatrix(), m_camera.GetProjectionMatrix(), true); }, true},
        {"window size",
         [&] {
             m_width = 80;
             m_target.Create(m_width, m_height);
             PlaceCamera();
         },
         true},
    };
    // Two frames before the loop: the first casts and the second settles on the kept picture, so
    // the "nothing" case has something to reuse.
    Draw(true);
    Draw(true);
    for (const Case& c : cases) {
        c.change();
        // Read after the change has run, so that passes made by the change itself, such as
        // RenderSlice(), stay out of the differences.
        const int64_t casts = m_driver->GetCastDrawCount(), reused = m_driver->GetReusedDrawCount();
        const std::vector<uint8_t> changed = Draw(true);
        EXPECT_EQ(m_driver->GetCastDrawCount() - casts, c.casts ? 1 : 0) << c.name;
        const std::vector<uint8_t> still = Draw(true);
        // The difference spans both window frames. A casting change gives 0 + 1 = 1 reuse, and no
        // change gives 1 + 1 = 2.
        EXPECT_EQ(m_driver->GetReusedDrawCount() - reused, c.casts ? 1 : 2) << c.name;
        // Drawn after the counter checks, because this capture casts too and would spoil the cast
        // count.
        const std::vector<uint8_t> fresh = Draw(false);
        EXPECT_EQ(Differing(changed, fresh), 0) << c.name;
        EXPECT_EQ(Differing(still, fresh), 0) << c.name;
        // The capture left nothing to reuse: the window's next frame casts, the one after reuses.
        Draw(true);
        Draw(true);
    }
    // The pictures compared above show the volume.
    const std::vector<uint8_t> last = Draw(false);
    int shown = 0;
    // Starts at byte 3 and steps by 4, so it looks at alpha alone.
    for (size_t i = 3; i < last.size(); i += 4) shown += last[i] > 0;
    // The window is now 80 by 72, so more than 1440 of 5760 pixels must show the volume. The
    // object still hides the left half, which leaves 2880 pixels to reach that. Without this
    // check, blank pictures would pass the comparisons.
    EXPECT_GT(shown, m_width * m_height / 4);
}

// A scene that says what it drew into the depth spares the still view the comparison while
// that stays the same; an object moving into the volume changes the key and the picture,
// and a scene that cannot say is compared as before.
TEST_F(VolumeReuseTest, ASceneDepthKeySkipsTheComparisonOnlyWhileItHolds) {
    KZ::DepthKey key;
    bool known = true;
    // One window frame whose scene describes its depth by the object's depth alone.
    const auto drawKeyed = [&] {
        // The key is reused between frames, so it is emptied first; otherwise the previous frame's
        // depth would remain part of the description.
        key.Reset();
        key.Add(m_sceneDepth);
        if (!known) key.MarkUnknown();
        m_target.Begin(m_sceneDepth);
        m_driver->SetInteractiveView(true);
        m_driver->Draw(m_target.Depth(), false, &m_camera, &key);
        m_driver->OnDrawFinish();
        m_driver->SetInteractiveView(false);
        return m_target.Read();
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool casts, readsDepth;
    };
    // A depth comparison does not imply a cast. When the scene stops or resumes describing itself,
    // the key cannot vouch for the depth, so the depth is read, found equal, and the picture is
    // still reused. A moved object changes both.
    const Step steps[] = {
        {"first still frame after the cast", [] {}, false, false},
        {"still again", [] {}, false, false},
        {"an object moves in front of the volume", [&] { m_sceneDepth = 0.2f; }, true, true},
        {"it stays there", [] {}, false, false},
        {"it leaves", [&] { m_sceneDepth = 1.0f; }, true, true},
        {"a scene that cannot say", [&] { known = false; }, false, true},
        {"it says again", [&] { known = true; }, false, true},
        {"and stays", [] {}, false, false},
    };
    drawKeyed();
    std::vector<uint8_t> before = drawKeyed();
    for (const Step& step : steps) {
        step.change();
        const int64_t casts = m_driver->GetCastDrawCount(), unread = m_driver->GetUnreadDepthCount();
        const std::vector<uint8_t> picture = drawKeyed();
        EXPECT_EQ(m_driver->GetCastDrawCount() - casts, step.casts ? 1 : 0) << step.name;
        // The counter rises when a frame skips reading the depth, so it is the reverse of
        // readsDepth: 1 for a held key, 0 for a comparison.
        EXPECT_EQ(m_driver->GetUnreadDepthCount() - unread, step.readsDepth ? 0 : 1) << step.name;
        // Uses the same m_sceneDepth but passes no key, so the reference picture does not depend
        // on the mechanism under test.
        const std::vector<uint8_t> fresh = Draw(false);
        EXPECT_EQ(Differing(picture, fresh), 0) << step.name;
        // The object over the volume's half shows in the picture.
        if (step.casts) {
            // At 96 by 72 this asks for more than 864 differing bytes from the previous step's
            // picture, proof that the object really hid or uncovered part of the volume.
            EXPECT_GT(Differing(picture, before), m_width * m_height / 8) << step.name;
        }
        before = picture;
        // The capture cast a pass of its own: the next window frame casts and reads the depth.
        drawKeyed();
    }
}

// Captures, pictures with waiting analyses and a headset's views cast every draw.
TEST_F(VolumeReuseTest, DrawsThatMustCastNeverReuse) {
    struct Case {
        const char* name;
        std::function<void()> before;
        bool windowView;
    } cases[] = {
        {"capture or headset view", [] {}, false},
        {"histogram waiting", [&] { m_driver->SetCreateHistogram(true); }, true},
        {"count volume waiting", [&] { m_driver->SetCountVolume(true); }, true},
    };
    for (const Case& c : cases) {
        // Leaves a window picture behind, so there is something that a draw could wrongly reuse.
        Draw(true);
        const int64_t reused = m_driver->GetReusedDrawCount();
        // The second draw repeats the first with nothing moved, which is where a still view would
        // reuse. The request is made again before each draw, so the second has one waiting even if
        // the first served it.
        for (int i = 0; i < 2; ++i) {
            c.before();
            m_target.Begin(1.0f);
            m_driver->SetInteractiveView(c.windowView);
            m_driver->Draw(m_target.Depth(), false, &m_camera);
            m_driver->SetInteractiveView(false);
        }
        EXPECT_EQ(m_driver->GetReusedDrawCount(), reused) << c.name;
        // Withdraws what the case asked for, so that the next case's opening window draw starts
        // without a waiting analysis.
        m_driver->SetCountVolume(false);
        m_driver->CancelHistogram();
    }
}

}  // namespace VolumeReuse
