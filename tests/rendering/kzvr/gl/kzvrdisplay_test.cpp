// The back ends drawing into a real window under Xvfb: each test renders views, lets the
// back end present them, takes a screenshot of the window and checks the colours.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "configsettings/configmanager.h"
#include "rendering/kzvr/kzvrstart.h"
#include "rendering/kzvr/nullvr.h"
#include "rendering/kzvr/oculusvr/oculusvr.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "platform/openvrscripted.h"
#include "platform/ovrscripted.h"
#include "screenshot.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using Colour = std::vector<int>;
// Channels run from 0 to 255, as Screenshot::Pixel returns them. Using only the two extremes keeps
// the checks exact, because sRGB encoding leaves both unchanged.
const Colour k_red{255, 0, 0};
const Colour k_green{0, 255, 0};
const Colour k_blue{0, 0, 255};
const Colour k_black{0, 0, 0};

// Gives each test a small black window with known settings. The tests draw through a back end,
// then compare single pixels of a screenshot.
class VRDisplay : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        Window()->SetSize(k_size, k_size);
        // The frame buffer can differ in size from the window that was asked for, so later sizes
        // and pixel positions come from these measured values.
        Window()->GetFramebufferSize(m_width, m_height);
        // Settings are static and outlast a test, so they are set here instead of relying on what
        // the previous test left.
        ConfigManager::SetBoolVariable("MSAA", false);
        ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
        ClearWindow();
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_FRAMEBUFFER_SRGB);
        QvTest::GLTest::TearDown();
    }

    // Wipes the last picture so that a screenshot cannot pass on old pixels. The viewport does not
    // limit glClear, so the whole buffer is cleared.
    static void ClearWindow() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, k_size, k_size);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Clears whatever frame buffer is bound, so BeginView must have bound the eye's target first.
    static void Fill(const Colour& c) {
        glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Captures the window, writes it as a PNG and returns the picture decoded from that file,
    // after comparing the two. If QVISTOR_KEEP_SCREENSHOTS names a folder, the PNG is also copied
    // there; the folder must exist, as copy_file throws otherwise.
    VRTest::Screenshot Shot(const char* name) {
        const auto path = m_scratch / name;
        const VRTest::Screenshot taken = VRTest::TakeScreenshot(m_width, m_height, path);
        VRTest::Screenshot file = VRTest::ReadPng(path);
        EXPECT_EQ(file.rgba, taken.rgba) << "the PNG holds what the window showed";
        if (const char* keep = std::getenv("QVISTOR_KEEP_SCREENSHOTS"))
            std::filesystem::copy_file(path, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
        return file;
    }
    // Window and frame buffer get the same measured size, so no scaling between them enters the
    // tests.
    KZ::ScreenBufferSizes WindowSizes() const {
        KZ::ScreenBufferSizes sizes;
        sizes.m_windowWidth = sizes.m_framebufferWidth = m_width;
        sizes.m_windowHeight = sizes.m_framebufferHeight = m_height;
        return sizes;
    }

    static constexpr int k_size = 64;
    int m_width = 0;
    int m_height = 0;
    QvTest::ScratchDir m_scratch;
};

// The frame loop's draw phase for the desktop back end, with one fill as the scene.
void DrawDesktopFrame(KZ::VR::NullVR& vr, const KZ::ScreenBufferSizes& sizes, const Colour& scene) {
    vr.SetViewportSize(sizes);
    KZ::VR::ViewInfo info;
    vr.BeginView(0, info);
    // This can rebuild the target when the MSAA setting has changed, so the depth texture is asked
    // for and the target bound only afterwards.
    vr.RefreshMultisampling();
    EXPECT_NE(vr.GetDepthTexture(0), 0u);
    vr.BindViewTarget();
    glViewport(0, 0, info.m_width, info.m_height);
    // With sRGB encoding off, the clear stores the colour values as given.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glClearColor(scene[0] / 255.0f, scene[1] / 255.0f, scene[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The setting picks the way the view ends, so one helper covers both the plain and the scaled
    // copy.
    if (ConfigManager::GetBoolVariable("MSAA"))
        vr.EndViewScaled(0, 16);
    else
        vr.EndView(0);
    vr.EndFrame(sizes);
}

TEST_F(VRDisplay, DesktopViewIsBlittedIntoTheWindow) {
    KZ::VR::NullVR vr;
    ASSERT_TRUE(vr.Init(m_width, m_height));
    DrawDesktopFrame(vr, WindowSizes(), k_green);
    VRTest::Screenshot shot = Shot("desktop.png");
    // Pixel indexes the buffer unchecked, so the test stops here if the PNG could not be written
    // or read.
    ASSERT_FALSE(shot.rgba.empty());
    // Opposite corners and an inner point together show that the picture covers the window and not
    // just a part of it.
    EXPECT_EQ(shot.Pixel(0, 0), k_green);
    EXPECT_EQ(shot.Pixel(m_width - 1, m_height - 1), k_green);
    EXPECT_EQ(shot.Pixel(m_width / 2, m_height / 3), k_green);

    // Multisampling switched on at run time: the target is rebuilt and the scaled copy used.
    ConfigManager::SetBoolVariable("MSAA", true);
    ClearWindow();
    // Red after green, so the earlier frame cannot be mistaken for this one.
    DrawDesktopFrame(vr, WindowSizes(), k_red);
    EXPECT_TRUE(vr.IsMultisampled());
    VRTest::Screenshot msaa = Shot("desktop-msaa.png");
    EXPECT_EQ(msaa.Pixel(0, 0), k_red);
    EXPECT_EQ(msaa.Pixel(m_width - 1, m_height - 1), k_red);
    ConfigManager::SetBoolVariable("MSAA", false);
}

TEST_F(VRDisplay, OpenVREyesAreResolvedSubmittedAndMirrored) {
    OpenVR::ScriptedRuntime runtime;
    // The runtime is installed by pointer to a local object, so the previous one has to be put
    // back before the function returns.
    OpenVR::Runtime* previous = OpenVR::SetRuntime(&runtime);
    runtime.Connect(0, OpenVR::ClassHeadset, "hmd", "Vive", "HTC");
    {
        // The enclosing block destroys the back end while the scripted runtime is still installed.
        // The second argument asks for the split view with both eyes.
        auto backend = KZ::VR::StartBackend(std::make_shared<KZ::VR::ViveVR>(), true, "No HMD detected", {});
        auto* vive = dynamic_cast<KZ::VR::ViveVR*>(backend.get());
        // StartBackend can return a desktop back end instead, so the cast proves that the headset
        // one was kept.
        ASSERT_NE(vive, nullptr);
        vive->Update(0.01f);
        const Colour eyes[2] = {k_red, k_green};
        for (int view = 0; view < 2; ++view) {
            KZ::VR::ViewInfo info;
            vive->BeginView(view, info);
            EXPECT_EQ(info.m_width, 64);
            EXPECT_EQ(info.m_height, 48);
            EXPECT_NE(vive->GetDepthTexture(view), 0u);
            Fill(eyes[view]);
            vive->EndView(view);
        }
        vive->EndFrame(WindowSizes());
        // One submission for each eye, left first.
        ASSERT_EQ(runtime.m_submissions.size(), 2u);
        EXPECT_NE(runtime.m_submissions[0].texture.handle, 0u);
        EXPECT_EQ(runtime.m_submissions[1].eye, OpenVR::EyeRight);
        VRTest::Screenshot split = Shot("openvr-split.png");
        // Sampled two pixels in from each side: the left half shows the left eye, the right half
        // the right eye.
        EXPECT_EQ(split.Pixel(2, m_height / 2), k_red);
        EXPECT_EQ(split.Pixel(m_width - 3, m_height / 2), k_green);

        // One eye: the left eye fills the width, cropped at top and bottom.
        vive->SetSplitEye(false);
        ClearWindow();
        // No eye is drawn again, so this mirror comes from the eye images of the frame above.
        vive->EndFrame(WindowSizes());
        VRTest::Screenshot single = Shot("openvr-single.png");
        // This point was green in the split picture; red here shows that the left eye now reaches
        // the right side.
        EXPECT_EQ(single.Pixel(m_width - 3, m_height / 2), k_red);
        // The window was just cleared to black, so red in the bottom row rules out a bar there.
        EXPECT_EQ(single.Pixel(2, 0), k_red);
    }
    OpenVR::SetRuntime(previous);
}

TEST_F(VRDisplay, OpenVREyesOfAMixedRealityHeadsetDifferOnlyByHalfTheEyeDistance) {
    OpenVR::ScriptedRuntime runtime;
    OpenVR::Runtime* previous = OpenVR::SetRuntime(&runtime);
    runtime.Connect(0, OpenVR::ClassHeadset, "hmd", "WMR", "WindowsMR");
    runtime.SetPosition(0, 0.0f, 1.5f, 0.0f);
    {
        KZ::VR::ViveVR vive;
        ASSERT_TRUE(vive.Init(0, 0));
        // Changes the right eye's vertical offset after Init has run. The equal orientations and
        // the plain 0.032 offsets below show that it has no effect.
        runtime.m_eyeToHead[1].m[1][3] = 0.3f;  // what the runtime says later is not used
        vive.CreateViewTargets();
        vive.Update(0.01f);
        KZ::VR::ViewInfo left, right;
        vive.BeginView(0, left);
        vive.BeginView(1, right);
        vive.EndView(1);
        // The eyes sit at minus and plus 0.032 around the head, 0.064 apart.
        EXPECT_NEAR(left.m_position.x, -0.032f, 1e-6);
        EXPECT_NEAR(right.m_position.x, 0.032f, 1e-6);
        // The head was placed 1.5 along the runtime's y axis and arrives on z, because tracking
        // space is turned into the world's axes.
        EXPECT_NEAR(left.m_position.z, 1.5f, 1e-6);
        EXPECT_EQ(left.m_orientation, right.m_orientation);
        // Tangents: |left|, |right|, |bottom|, |top| of the raw projection.
        EXPECT_FLOAT_EQ(left.m_left, 1.2f);
        EXPECT_FLOAT_EQ(left.m_right, 1.0f);
        EXPECT_FLOAT_EQ(left.m_up, 1.05f);
        EXPECT_FLOAT_EQ(left.m_down, 1.1f);
    }
    OpenVR::SetRuntime(previous);
}

TEST_F(VRDisplay, OpenVREyeSizesTheDriverCannotMakeFallBackToTheDesktop) {
    OpenVR::ScriptedRuntime runtime;
    OpenVR::Runtime* previous = OpenVR::SetRuntime(&runtime);
    runtime.Connect(0, OpenVR::ClassHeadset, "hmd", "Vive", "HTC");
    // An empty width, an empty height, and a width of 1073741824, far beyond what a GL texture can
    // have.
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 48}, {64, 0}, {1u << 30, 48}};
    for (const auto& [width, height] : sizes) {
        // A new recorder in each round keeps an earlier round's message from satisfying the check.
        QvTest::LogRecorder log;
        runtime.m_renderWidth = width;
        runtime.m_renderHeight = height;
        std::vector<std::string> shown;
        auto backend = KZ::VR::StartBackend(std::make_shared<KZ::VR::ViveVR>(), true, "No HMD detected",
                                            [&](const std::string& text) { shown.push_back(text); });
        EXPECT_NE(dynamic_cast<KZ::VR::NullVR*>(backend.get()), nullptr) << width << " x " << height;
        // The user is told once, however many steps failed on the way.
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(log.Contains("eye targets")) << log.Text();
    }
    // A back end left without targets ignores its views instead of drawing into name 0.
    KZ::VR::ViveVR vive;
    // The runtime still asks for the last size of the loop, so Init succeeds but CreateViewTargets
    // has nothing to show for it.
    ASSERT_TRUE(vive.Init(0, 0));
    vive.CreateViewTargets();
    KZ::VR::ViewInfo info;
    vive.BeginView(0, info);
    vive.EndView(0);
    vive.EndFrame(WindowSizes());
    // BeginView left the view info untouched, and 0 is GL's name for no texture.
    EXPECT_EQ(info.m_width, 0);
    EXPECT_EQ(vive.GetDepthTexture(0), 0u);
    OpenVR::SetRuntime(previous);
}

// Adds a scripted Oculus runtime to the window fixture. The runtime is a member, so it outlives
// the back ends that the tests create as locals.
class OculusDisplay : public VRDisplay {
protected:
    void SetUp() override {
        VRDisplay::SetUp();
        m_previous = Ovr::SetRuntime(&m_runtime);
    }
    void TearDown() override {
        // The runtime is taken out before the window fixture is torn down, the reverse of SetUp.
        Ovr::SetRuntime(m_previous);
        VRDisplay::TearDown();
    }
    // Both eyes rendered in their colours and the frame submitted.
    void DrawFrame(KZ::VR::IVRBackend& vr, const KZ::ScreenBufferSizes& sizes) {
        vr.Update(0.01f);
        const Colour eyes[2] = {k_red, k_green};
        for (int view = 0; view < 2; ++view) {
            KZ::VR::ViewInfo info;
            vr.BeginView(view, info);
            glDisable(GL_FRAMEBUFFER_SRGB);
            Fill(eyes[view]);
            glEnable(GL_FRAMEBUFFER_SRGB);
            vr.EndView(view);
        }
        vr.EndFrame(sizes);
        glDisable(GL_FRAMEBUFFER_SRGB);
    }

    Ovr::ScriptedRuntime m_runtime;
    Ovr::Runtime* m_previous = nullptr;
};

TEST_F(OculusDisplay, SwapChainsAreRenderedAndTheMirrorShown) {
    m_runtime.m_fovTextureSize = Ovr::Sizei{100, 80};
    auto backend = KZ::VR::StartBackend(std::make_shared<KZ::VR::OculusVR>(), false, "No oculus detected", {});
    auto* oculus = dynamic_cast<KZ::VR::OculusVR*>(backend.get());
    ASSERT_NE(oculus, nullptr);
    // Each eye is twice the runtime's size in both directions: 100 by 80 becomes 200 by 160, and
    // two eyes side by side are 400 wide.
    EXPECT_EQ(oculus->GetEyeWidth(0), 200);
    EXPECT_EQ(oculus->GetEyeHeight(1), 160);
    EXPECT_EQ(oculus->GetTotalWidth(), 400);
    EXPECT_FALSE(oculus->HasMirror());  // Init (0, 0): no window size yet
    EXPECT_EQ(m_runtime.m_liveSwapChains, 2);

    DrawFrame(*oculus, WindowSizes());
    // Each eye's chain is committed once, but the frame is submitted as a whole.
    EXPECT_EQ(m_runtime.m_commits, 2);
    EXPECT_EQ(m_runtime.m_submits, 1);
    EXPECT_EQ(m_runtime.m_mirrorsMade, 1);  // made at the window's frame-buffer size
    EXPECT_EQ(m_runtime.m_lastMirrorDesc.width, m_width);
    EXPECT_EQ(m_runtime.m_lastMirrorDesc.mirrorOptions, Ovr::MirrorLeftEyeOnly);  // split eye off
    EXPECT_EQ(m_runtime.m_lastLayer.viewport[1].w, 200);
    VRTest::Screenshot shot = Shot("oculus-mirror.png");
    // The test draws only red and green, so blue can come only from the runtime's mirror texture.
    EXPECT_EQ(shot.Pixel(0, 0), k_blue);
    EXPECT_EQ(shot.Pixel(m_width - 1, m_height - 1), k_blue);

    // After a split-eye change the mirror is made again.
    oculus->SetSplitEye(true);
    DrawFrame(*oculus, WindowSizes());
    EXPECT_EQ(m_runtime.m_mirrorsMade, 2);
    EXPECT_EQ(m_runtime.m_lastMirrorDesc.mirrorOptions, Ovr::MirrorBothEyes);
    DrawFrame(*oculus, WindowSizes());
    // A further frame without a change reuses the mirror, so the count stays at 2.
    EXPECT_EQ(m_runtime.m_mirrorsMade, 2);

    // Destroying the back end must give back both swap chains and the mirror while the runtime is
    // still there to count them.
    backend.reset();
    EXPECT_EQ(m_runtime.m_liveSwapChains, 0);
    EXPECT_FALSE(m_runtime.m_mirrorLive);
}

TEST_F(OculusDisplay, AFailedMirrorShowsTheLeftEyeInstead) {
    QvTest::LogRecorder log;
    m_runtime.m_mirrorFails = true;
    auto backend = KZ::VR::StartBackend(std::make_shared<KZ::VR::OculusVR>(), true, "No oculus detected", {});
    ASSERT_NE(dynamic_cast<KZ::VR::OculusVR*>(backend.get()), nullptr);
    DrawFrame(*backend, WindowSizes());
    EXPECT_TRUE(log.Contains("ERROR: Failed to create mirror texture: Scripted runtime: mirror texture refused"));
    VRTest::Screenshot shot = Shot("oculus-no-mirror.png");
    // The split view was asked for, yet the middle of the window is red: the replacement picture
    // is the left eye alone.
    EXPECT_EQ(shot.Pixel(m_width / 2, m_height / 2), k_red);
}

TEST_F(OculusDisplay, FailedSwapChainsFallBackToTheDesktop) {
    QvTest::LogRecorder log;
    m_runtime.m_swapChainFails = true;
    std::vector<std::string> shown;
    auto backend = KZ::VR::StartBackend(std::make_shared<KZ::VR::OculusVR>(), true, "No oculus detected",
                                        [&](const std::string& text) { shown.push_back(text); });
    auto* desktop = dynamic_cast<KZ::VR::NullVR*>(backend.get());
    ASSERT_NE(desktop, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("eye targets could not be made"), std::string::npos);
    EXPECT_TRUE(log.Contains("Failed to create the eye texture swap chain"));
    // A failed start must not leave a chain behind, for instance one made before the failure.
    EXPECT_EQ(m_runtime.m_liveSwapChains, 0);

    // The desktop that replaced it draws into the window.
    DrawDesktopFrame(*desktop, WindowSizes(), k_green);
    VRTest::Screenshot shot = Shot("fallback.png");
    EXPECT_EQ(shot.Pixel(m_width / 2, m_height / 2), k_green);
}

TEST_F(OculusDisplay, AnOculusWithoutTargetsIgnoresItsViewsSafely) {
    m_runtime.m_swapChainFails = true;
    KZ::VR::OculusVR oculus;
    // Init succeeds even though no chain can be made; the failure shows only in HasViewTargets
    // after CreateViewTargets.
    ASSERT_TRUE(oculus.Init(0, 0));
    oculus.CreateViewTargets();
    EXPECT_FALSE(oculus.HasViewTargets());
    EXPECT_EQ(oculus.GetDepthTexture(0), 0u);
    // An eye number beyond the two eyes gets the same answer as a missing target.
    EXPECT_EQ(oculus.GetDepthTexture(7), 0u);
    DrawFrame(oculus, WindowSizes());  // nothing to bind, commit or mirror from: no crash
    EXPECT_EQ(m_runtime.m_commits, 0);
}

TEST_F(OculusDisplay, EyeViewsAndImpossibleImageIndices) {
    m_runtime.m_tracking.headPose.position = Ovr::Vector3f{0.0f, 1.6f, 0.0f};
    KZ::VR::OculusVR oculus;
    ASSERT_TRUE(oculus.Init(0, 0));
    oculus.CreateViewTargets();
    ASSERT_TRUE(oculus.HasViewTargets());
    oculus.Update(0.01f);
    KZ::VR::ViewInfo left, right;
    oculus.BeginView(0, left);
    oculus.BeginView(1, right);
    EXPECT_EQ(left.m_width, 32);
    EXPECT_EQ(left.m_height, 24);
    EXPECT_NEAR(left.m_position.x, -0.032f, 1e-6);
    EXPECT_NEAR(right.m_position.x, 0.032f, 1e-6);
    // As with the other headset, height on the runtime's y axis becomes z in the world.
    EXPECT_NEAR(left.m_position.z, 1.6f, 1e-6);
    // Tangents in the order left, right, up, down of the eye's default field of view.
    EXPECT_FLOAT_EQ(left.m_left, 1.1f);
    EXPECT_FLOAT_EQ(left.m_right, 0.9f);
    EXPECT_FLOAT_EQ(left.m_up, 1.3f);
    // The head pose was given no rotation, so only the turn from tracking to world axes is left.
    EXPECT_EQ(left.m_orientation, KZ::VR::k_trackingToWorld);
    EXPECT_NE(oculus.GetDepthTexture(0), 0u);

    // A runtime naming an image the chain does not have: nothing is bound or cleared.
    for (int index : {3, 99, -5}) {
        m_runtime.m_forcedCurrentIndex = index;
        // The same call returned a texture before the loop, so the runtime's index is looked up
        // and checked on each call.
        EXPECT_EQ(oculus.GetDepthTexture(0), 0u) << index;
        KZ::VR::ViewInfo info;
        oculus.BeginView(0, info);
    }
    m_runtime.m_forcedCurrentIndex = -1;
}

}  // namespace
