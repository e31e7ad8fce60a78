// The drone camera in a real context: its model from the build's archive, its mirror read
// back from the texture it shows, the main camera it drives, and the faults of a
// degenerate gaze.
#include "dronecamera/dronecamera.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "capture/capturemanager.h"
#include "capture/capturesource.h"
#include "capture/snapshotcapturereceiver.h"
#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "geometryrenderer/geometryrenderer.h"
#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzdataarchive.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "kzframework/kzvrworldtransform.h"
#include "support/gltestsupport.h"
#include "support/expectassertion.h"

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// A raster of the type whose every byte differs, rows padded as rasters pad them.
Raster Pattern(Raster::DataType type, int width, int height) {
    Raster raster = Raster::ConstructEmpty(type, glm::ivec3(width, height, 1));
    const size_t row = raster.GetScanLineSize();
    for (int y = 0; y < height; ++y) {
        unsigned char* line = raster.GetScanLinePtr(y, 0);
        for (size_t i = 0; i < row; ++i) line[i] = static_cast<unsigned char>(10 + 7 * y * row + 3 * i);
    }
    return raster;
}

// The texture's texels as RGBA bytes (the stored, sRGB-encoded values).
std::vector<unsigned char> ReadTexture(KZ::Texture& texture, int width, int height) {
    std::vector<unsigned char> texels(static_cast<size_t>(width) * height * 4);
    texture.Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    texture.Unbind();
    return texels;
}

// Renders one given frame for whatever receiver asks.
class OneFrameSource : public CaptureSource {
public:
    explicit OneFrameSource(Raster frame) : m_frame(std::move(frame)) {}
    Raster OffScreenRender(glm::ivec2, bool, float) override { return m_frame; }
    Raster OffScreenRenderStereoVR(glm::ivec2, bool) override { return m_frame; }
    Raster GrabOnScreenFrame(glm::ivec2, bool) override { return m_frame; }

private:
    Raster m_frame;
};

class DroneCameraTest : public QvTest::GLTest {
protected:
    // The frame the drone's receiver gets in this draw.
    void Deliver(const Raster& frame) {
        OneFrameSource source(frame);
        m_capture.DoOffScreenRender(source);
    }

    static void SetUpTestSuite() {
        GLTest::SetUpTestSuite();
        static const bool s_mounted =
            KZ::MountArchive(KZ::OpenDiskFile(QV_DATA_ARCHIVE, KZ::IFile::FILE_READ)) != nullptr;
        ASSERT_TRUE(s_mounted);
    }

    void SetUp() override {
        GLTest::SetUp();
        ConfigManager::SetVec3Variable("lastDronePosition", glm::vec3(0.0f, -2.0f, 1.5f));
        ConfigManager::SetFloatVariable("mirrorSize", 1.5f);
        m_services.camera = &m_camera;
        m_services.worldTransform = &m_world;
        m_services.geometry = &m_geometry;
        m_services.images = &m_images;
        m_services.capture = &m_capture;
        m_services.isKeyFrameCapturing = [this] { return m_keyFrameCapturing; };
        m_services.narrationState = [this] { return m_narration; };
        m_services.multiplayerState = [this] { return m_multiplayer; };
        m_services.firstSlotHead = [this] { return m_firstSlotHead; };
        m_services.projectCentre = [this](glm::vec3& centre) {
            centre = m_projectCentre;
            return m_hasProject;
        };
        m_services.setFakeHeadPosition = [this](const glm::vec3& head) { m_fakeHead = head; };
        // The user stands 2 m in front of the drone, head at 1.7 m.
        m_world.SetCenter({0.0f, 0.0f, 1.7f});
    }

    std::unique_ptr<DroneCamera> Make() { return std::make_unique<DroneCamera>(m_services); }
    ImagePanel* Mirror() const {
        const auto entries = m_images.GetImagesOfLayer(DroneCamera::k_mirrorLayer);
        return entries.empty() ? nullptr : entries.front().second.get();
    }

    KZ::Camera m_camera;
    KZ::VRWorldTransform m_world;
    GeometryRenderer m_geometry{0};
    ImageRender m_images{&m_geometry};
    CaptureManager m_capture;
    DroneCamera::Services m_services;
    bool m_keyFrameCapturing = false;
    int m_narration = 0;
    int m_multiplayer = 0;
    glm::mat4 m_firstSlotHead{1.0f};
    bool m_hasProject = false;
    glm::vec3 m_projectCentre{0.0f};
    glm::vec3 m_fakeHead{-1.0f};
};

TEST_F(DroneCameraTest, ConstructionLoadsTheModelAndRegistersTheMirror) {
    auto drone = Make();
    ASSERT_NE(drone->GetNode(), nullptr);
    EXPECT_EQ(drone->GetDronePosition(), glm::vec3(0.0f, -2.0f, 1.5f));
    ASSERT_NE(Mirror(), nullptr);
    EXPECT_EQ(Mirror()->GetInteractiveObject(), nullptr);
    EXPECT_FALSE(drone->GetIsDroneEnabled());
}

// The mirror shows the capture manager's last frame: grey for one channel, alpha kept for
// four; a frame of another type is not shown and the mirror keeps what it had.
TEST_F(DroneCameraTest, MirrorShowsTheLastCapture) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    auto drone = Make();
    drone->SetDroneEnabled(true);
    struct Case {
        Raster::DataType type;
        int channels;
    } const k_cases[] = {{Raster::RGB8, 3}, {Raster::R8, 1}, {Raster::RGBA8, 4}};
    for (const Case& c : k_cases) {
        const int width = 5, height = 3;
        const Raster frame = Pattern(c.type, width, height);
        Deliver(frame);
        drone->Update();
        ImagePanel* mirror = Mirror();
        ASSERT_NE(mirror, nullptr);
        ASSERT_NE(mirror->GetTexture(), nullptr);
        EXPECT_EQ(mirror->GetImageSize(), glm::vec2(width, height));
        EXPECT_FLOAT_EQ(mirror->GetScale(), 1.5f);
        EXPECT_TRUE(mirror->IsVisible());
        const std::vector<unsigned char> texels = ReadTexture(*mirror->GetTexture(), width, height);
        for (int y = 0; y < height; ++y) {
            const unsigned char* line = frame.GetScanLinePtr(y, 0);
            for (int x = 0; x < width; ++x) {
                const unsigned char* texel = &texels[(static_cast<size_t>(y) * width + x) * 4];
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(texel[k], line[x * c.channels + (c.channels == 1 ? 0 : k)])
                        << c.channels << " channels at " << x << "," << y << " component " << k;
                ASSERT_EQ(texel[3], c.channels == 4 ? line[x * 4 + 3] : 255) << c.channels << " at " << x << "," << y;
            }
        }
    }

    const std::shared_ptr<KZ::Texture> shown = Mirror()->GetTexture();
    const std::vector<unsigned char> before = ReadTexture(*shown, 5, 3);
    Deliver(Pattern(Raster::RGB16, 7, 2));
    drone->Update();
    EXPECT_EQ(Mirror()->GetTexture(), shown);
    EXPECT_EQ(Mirror()->GetImageSize(), glm::vec2(5, 3));
    EXPECT_EQ(ReadTexture(*shown, 5, 3), before);
}

Raster Solid(uint8_t r, uint8_t g, uint8_t b) {
    Raster raster = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(64, 32, 1));
    for (int y = 0; y < 32; ++y) {
        unsigned char* line = raster.GetScanLinePtr(y, 0);
        for (int x = 0; x < 64; ++x) {
            line[x * 3] = r;
            line[x * 3 + 1] = g;
            line[x * 3 + 2] = b;
        }
    }
    return raster;
}

// Seen from behind the drone, the mirror panel drawn with the other image panels shows the
// latest capture.
TEST_F(DroneCameraTest, DrawnMirrorShowsTheLatestCapture) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    m_geometry.InitShaders();
    m_images.SetVRActiveQuery([] { return true; });
    m_world.SetCenter({0.0f, 0.0f, 1.5f});  // level with the drone: it looks along +y
    auto drone = Make();
    drone->SetDroneEnabled(true);

    constexpr int k_side = 96;
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(k_side, k_side, true, false, true, false), 0);
    struct Case {
        Raster frame;
        int channel;
    } const k_cases[] = {{Solid(255, 0, 0), 0}, {Solid(0, 0, 255), 2}, {Solid(0, 255, 0), 1}};
    for (const Case& c : k_cases) {
        Deliver(c.frame);
        drone->Update();
        ImagePanelQuad quad;
        ASSERT_TRUE(Mirror()->GetQuad(quad));
        const glm::vec3 centre = 0.5f * (quad.c0 + quad.c3);
        KZ::Camera view;
        view.SetPerspective(40.0f, 1.0f);
        view.SetNearFar(0.01f, 10.0f);
        view.SetPosition(centre - glm::vec3(0.0f, 0.4f, 0.0f));
        view.SetTarget(centre);
        view.SetUp({0.0f, 0.0f, 1.0f});
        view.UpdateProjection();
        view.UpdateMatrices();

        m_geometry.Clear(false);
        m_images.Update();
        target.Bind();
        glViewport(0, 0, k_side, k_side);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_geometry.NonGUIDraw(view);
        m_geometry.Clear(false);
        unsigned char pixel[4] = {0, 0, 0, 0};
        glReadPixels(k_side / 2, k_side / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        target.Unbind();
        for (int k = 0; k < 3; ++k) {
            if (k == c.channel)
                EXPECT_GT(pixel[k], 200) << "channel " << k << " of capture " << c.channel;
            else
                EXPECT_LT(pixel[k], 40) << "channel " << k << " of capture " << c.channel;
        }
    }
    glUseProgram(0);
    KZ::Shader::s_currentProgram = -1;
    KZ::ShaderManager::GetInstance().SetShaderFolder("");
}

TEST_F(DroneCameraTest, SwitchingInstallsAndRemovesTheReceiver) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    auto drone = Make();
    drone->SetDroneEnabled(false);
    EXPECT_FALSE(drone->GetIsDroneEnabled());
    EXPECT_EQ(m_capture.GetCaptureReceiver(), nullptr);

    drone->SetDroneEnabled(true);
    const auto receiver = drone->GetCaptureReceiver();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(m_capture.GetCaptureReceiver(), receiver);
    drone->SetDroneEnabled(true);
    EXPECT_EQ(drone->GetCaptureReceiver(), receiver) << "switching on again changes nothing";

    drone->SetDroneEnabled(false);
    EXPECT_FALSE(drone->GetIsDroneEnabled());
    EXPECT_EQ(m_capture.GetCaptureReceiver(), nullptr);
    EXPECT_EQ(drone->GetCaptureReceiver(), receiver) << "the drone keeps its receiver";

    // During a key-frame capture switching on is refused, directly or by request; the
    // update that drops the request does nothing else.
    m_keyFrameCapturing = true;
    drone->SetDroneEnabled(true);
    EXPECT_FALSE(drone->GetIsDroneEnabled());
    m_camera.SetPosition({5.0f, 5.0f, 5.0f});
    drone->SetShouldEnableDrone();
    drone->Update();
    EXPECT_FALSE(drone->GetIsDroneEnabled());
    EXPECT_EQ(m_camera.GetPosition(), glm::vec3(5.0f, 5.0f, 5.0f));
    m_keyFrameCapturing = false;
    drone->Update();
    EXPECT_FALSE(drone->GetIsDroneEnabled()) << "the request was dropped";

    drone->SetShouldEnableDrone();
    drone->Update();
    EXPECT_TRUE(drone->GetIsDroneEnabled());
    EXPECT_EQ(m_camera.GetPosition(), glm::vec3(5.0f, 5.0f, 5.0f)) << "the switching update ends there";
    drone->Update();
    EXPECT_EQ(m_camera.GetPosition(), drone->GetDronePosition());
    EXPECT_EQ(m_fakeHead, drone->GetDronePosition());
}

TEST_F(DroneCameraTest, CaptureSizeWithoutAWindowBecomesTheDefault) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    auto drone = Make();
    drone->SetCaptureSize({640, 480, 640, 480});
    drone->SetDroneEnabled(true);
    EXPECT_EQ(drone->GetCaptureReceiver()->GetSize(), glm::ivec2(640, 480));
    drone->SetCaptureSize({0, 0, 0, 0});
    drone->Update();
    const KZ::ScreenBufferSizes size = drone->GetCaptureSize();
    EXPECT_EQ(glm::ivec4(size.m_framebufferWidth, size.m_framebufferHeight, size.m_windowWidth, size.m_windowHeight),
              glm::ivec4(870, 546, 870, 546));
    EXPECT_EQ(drone->GetCaptureReceiver()->GetSize(), glm::ivec2(870, 546));
}

// The drone looks at the user's head, at the project's centre in focus mode 1, and during
// narration playback without a connection at the recorded head of slot 0.
TEST_F(DroneCameraTest, FocusFollowsTheUserTheProjectOrTheRecordedHead) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    auto drone = Make();
    drone->SetDroneEnabled(true);
    drone->Update();
    EXPECT_EQ(drone->GetFocusPoint(), glm::vec3(0.0f, 0.0f, 1.7f));
    EXPECT_NEAR(glm::distance(m_camera.GetDirection(), glm::normalize(glm::vec3(0.0f, 2.0f, 0.2f))), 0.0f, 1e-5f);
    const glm::mat4 model = drone->GetNode()->m_localMatrix.at(0);
    EXPECT_EQ(glm::vec3(model[3]), drone->GetDronePosition());

    m_hasProject = true;
    m_projectCentre = glm::vec3(0.5f, 0.0f, 1.2f);
    drone->SetFocusMode(1);
    EXPECT_EQ(drone->GetFocusPoint(), m_projectCentre);
    drone->Update();
    EXPECT_EQ(drone->GetFocusPoint(), m_projectCentre);

    drone->SetFocusMode(0);
    m_narration = 2;
    m_firstSlotHead[3] = glm::vec4(1.0f, 1.0f, 1.6f, 1.0f);
    drone->Update();
    EXPECT_EQ(drone->GetFocusPoint(), glm::vec3(1.0f, 1.0f, 1.6f));
    m_multiplayer = 2;  // connected: the live user again
    drone->Update();
    EXPECT_EQ(drone->GetFocusPoint(), glm::vec3(0.0f, 0.0f, 1.7f));
}

// A user within 0.4 m hides the mirror in the same update and the model from the next.
TEST_F(DroneCameraTest, UserTooCloseHidesMirrorThenModel) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    auto drone = Make();
    drone->SetDroneEnabled(true);
    drone->Update();
    drone->Update();
    ASSERT_TRUE(Mirror()->IsVisible());
    ASSERT_EQ(drone->GetNode()->m_visible, 1);
    m_world.SetCenter(drone->GetDronePosition() + glm::vec3(0.0f, 0.3f, 0.0f));
    drone->Update();
    EXPECT_FALSE(Mirror()->IsVisible());
    EXPECT_EQ(drone->GetNode()->m_visible, 1);
    drone->Update();
    EXPECT_EQ(drone->GetNode()->m_visible, 0);
}

TEST_F(DroneCameraTest, MovingTheDroneCarriesTheTeleprompter) {
    glm::vec3 teleprompter(0.0f);
    m_services.getTeleprompterPosition = [&](glm::vec3& p) {
        p = teleprompter;
        return true;
    };
    m_services.setTeleprompterPosition = [&](const glm::vec3& p) { teleprompter = p; };
    auto drone = Make();
    drone->SetFocusPoint({0.0f, 0.0f, 1.5f});
    // 1 m in front of the drone, which looks along +y.
    teleprompter = drone->GetDronePosition() + glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 destination(2.0f, 0.0f, 1.5f);
    drone->SetDronePosition(destination);
    EXPECT_EQ(drone->GetDronePosition(), destination);
    EXPECT_EQ(drone->GetFocusPoint(), glm::vec3(0.0f, 0.0f, 1.5f));
    // Now 1 m in front along the new view, towards the unchanged focus point (-x).
    EXPECT_NEAR(glm::distance(teleprompter, glm::vec3(1.0f, 0.0f, 1.5f)), 0.0f, 1e-5f);

    // A teleprompter on the drone stays on it rather than going to NaN.
    teleprompter = destination;
    drone->SetDronePosition({2.0f, 1.0f, 1.5f});
    EXPECT_NEAR(glm::distance(teleprompter, glm::vec3(2.0f, 1.0f, 1.5f)), 0.0f, 1e-6f);
}

// Gazes straight up or down and a focus point on the drone give a defined frame; nothing
// that is not a number gets into the drone's state, so the next ordinary frame is ordinary.
TEST_F(DroneCameraTest, DegenerateGazeNeverLeavesNaN) {
    // The test's home ships no textures, so the drone model's look-up of qvGuyFace.pvr is reported.
    QvTest::ExpectAssertion reported;
    auto drone = Make();
    drone->SetDroneEnabled(true);
    const glm::vec3 p = drone->GetDronePosition();
    struct Case {
        const char* what;
        glm::vec3 user;
    } const k_cases[] = {{"straight up", p + glm::vec3(0.0f, 0.0f, 1.0f)},
                         {"straight down", p - glm::vec3(0.0f, 0.0f, 1.0f)},
                         {"on the drone", p}};
    for (const Case& c : k_cases) {
        m_world.SetCenter(c.user);
        drone->Update();
        EXPECT_TRUE(Finite(drone->GetTransform())) << c.what;
        EXPECT_TRUE(Finite(m_camera.GetDirection())) << c.what;
        EXPECT_TRUE(Finite(drone->GetNode()->m_localMatrix.at(0))) << c.what;
        EXPECT_TRUE(Finite(Mirror()->GetPosition())) << c.what;
        EXPECT_TRUE(Finite(glm::vec3(Mirror()->GetTransform()[0]))) << c.what;
        for (const GeometryVertex& v : m_geometry.GetVertices()) ASSERT_TRUE(Finite(v.position)) << c.what;
        m_geometry.Clear(false);
    }
    // Values that are not numbers are refused or ignored.
    drone->SetFocusPoint({k_nan, 0.0f, 0.0f});
    drone->SetDronePosition({0.0f, k_nan, 0.0f});
    m_narration = 2;
    m_firstSlotHead[3] = glm::vec4(k_nan, 0.0f, 0.0f, 1.0f);
    drone->Update();
    EXPECT_TRUE(Finite(drone->GetDronePosition()));
    EXPECT_TRUE(Finite(drone->GetFocusPoint()));
    m_narration = 0;
    m_world.SetCenter({0.0f, 0.0f, 1.7f});
    drone->Update();
    EXPECT_NEAR(glm::distance(m_camera.GetDirection(), glm::normalize(glm::vec3(0.0f, 2.0f, 0.2f))), 0.0f, 1e-5f);
}

TEST_F(DroneCameraTest, PositionPersistsToTheNextRun) {
    auto drone = Make();
    drone->SetDronePosition({1.0f, 2.0f, 3.0f});
    drone.reset();
    EXPECT_EQ(ConfigManager::GetVec3Variable("lastDronePosition"), glm::vec3(1.0f, 2.0f, 3.0f));
    ConfigManager::SetVec3Variable("lastDronePosition", glm::vec3(0.0f));
    ASSERT_TRUE(ConfigManager::LoadConfig());
    EXPECT_EQ(Make()->GetDronePosition(), glm::vec3(1.0f, 2.0f, 3.0f)) << "written to the saved configuration";
}

}  // namespace
