// The menu on the virtual display under a real GL context: on the desktop a click at the
// button's laid-out rectangle runs its handler and the window shows the view-0 target over the
// frame; in the headset (the VR selector's OpenVR state over the scripted runtime) each
// submitted eye shows the curved band sampling that target. The oracles are computed here on
// the processor from the read-back target and the frame without the menu.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "platform/openvrscripted.h"
#include "bandpicture.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace BandPicture;

Image ReadTexture(uint32_t texture, int width, int height) {
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

// A menu state whose tree is a translucent panel over the whole view with one opaque button
// ("go") in its upper right; the handler counts presses.
class PanelState : public MenuEventState {
public:
    PanelState(MenuStateMachine* machine, int* presses) : MenuEventState(machine, 1), m_presses(presses) {}
    void Init() override {
        RegisterMenuEvents();
        const std::string text =
            "<layout><body>"
            "<element name=\"panel\" class=\"Static\"><proxy shader=\"GUIColor\" color=\"30,60,110,150\"/>"
            "<position left.rel=\"0\" top.rel=\"0\" width.rel=\"100\" height.rel=\"100\"/></element>"
            "<element name=\"go\" class=\"Button\" action=\"go\"><proxy shader=\"GUIColor\" color=\"230,150,40,255\"/>"
            "<position left.rel=\"55\" top.rel=\"20\" width.rel=\"30\" height.rel=\"35\"/></element>"
            "</body></layout>";
        m_root = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "panel.xml");
        AddEvent("go", [this](const MenuEvent&) { ++*m_presses; });
    }
    bool IsMenuOpen() const override { return true; }

private:
    int* m_presses;
};

class MenuOnDisplay : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        // The display's laser dot loads its sprite as it starts.
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        ConfigManager::SetFloatVariable("menuBrightness", k_brightness);
        ConfigManager::SetBoolVariable("splitEyeDisplay", false);
        m_display = std::make_unique<VirtualDisplay>();
        m_display->Init(30, 2, {1.175f, 0.4f}, 0.5f, {96, 96});
        m_machine = std::make_unique<MenuStateMachine>(m_display.get());
        MenuMachineServices services;
        services.events = &m_events;
        m_machine->BindInputs(services);
        m_machine->PushState<PanelState>(&m_presses);
    }
    void TearDown() override {
        m_machine.reset();
        m_display.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_FRAMEBUFFER_SRGB);
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    // The menu is drawn in full once its fade-in (0.5 s from the first frame that shows it)
    // is over.
    void WaitForFade() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

    static constexpr float k_brightness = 0.8f;
    KZ::EventManager m_events;
    int m_presses = 0;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<MenuStateMachine> m_machine;
};

// Four vertical stripes with depth near the viewer: the frame the menu is drawn over.
void DrawBareFrame(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    const float colours[4][3] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.2f}, {0.95f, 0.95f, 0.95f}, {0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        glScissor(width * i / 4, 0, width * (i + 1) / 4 - width * i / 4, height);
        glClearColor(colours[i][0], colours[i][1], colours[i][2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    // The scene is nearer than the middle of the depth range everywhere (the flat menu's
    // quad lies at its middle): the menu is laid over it all the same.
    glClearDepth(0.3);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
}

TEST_F(MenuOnDisplay, DesktopClickRunsTheButtonAndTheWindowShowsTheTargetOverTheFrame) {
    Window()->SetSize(320, 200);
    // The drawable takes its new size once the buffers are swapped and the context is made
    // current again.
    Window()->SwapBuffers();
    Window()->MakeCurrent();
    int w = 0, h = 0;
    Window()->GetFramebufferSize(w, h);
    glDisable(GL_FRAMEBUFFER_SRGB);
    m_machine->SetScreenBufferSizes({w, h, w, h});
    m_machine->Update(0.016f);  // lays the tree out on the window-sized view 0
    KZ::GUIElement* button = m_machine->GetCurrentState()->GetRoot()->FindElement("go");
    ASSERT_NE(button, nullptr);

    // The button's rectangle in window pixels (y down); the panel's units are the window's
    // height 2, y up, centred.
    const KZ::GUIRect rect = button->GetRect();
    auto toPixel = [w, h](float x, float y) {
        return glm::vec2((x * static_cast<float>(h) + static_cast<float>(w)) / 2.0f, (1.0f - y) * static_cast<float>(h) / 2.0f);
    };
    const glm::vec2 topLeft = toPixel(rect.left, rect.top);
    const glm::vec2 bottomRight = toPixel(rect.right, rect.bottom);
    EXPECT_NEAR(topLeft.x, 0.55f * static_cast<float>(w), 1.0f) << "laid out where the layout puts it";
    EXPECT_NEAR(bottomRight.y, 0.55f * static_cast<float>(h), 1.0f);
    auto click = [this, w, h](const glm::vec2& pixel) {
        m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{(2.0f * pixel.x - static_cast<float>(w)) / static_cast<float>(h),
                                                                1.0f - 2.0f * pixel.y / static_cast<float>(h), 0},
                           MenuMask::k_state);
        KZ::BasicEvents::GUIPointerButtonEvent press;
        press.pressed = true;
        m_events.SendEvent(press, MenuMask::k_state);
        press.pressed = false;
        m_events.SendEvent(press, MenuMask::k_state);
    };
    const glm::vec2 centre = (topLeft + bottomRight) * 0.5f;
    click(centre);
    EXPECT_EQ(m_presses, 1) << "a click inside the button runs its handler";
    click({topLeft.x - 3.0f, centre.y});
    click({centre.x, bottomRight.y + 3.0f});
    EXPECT_EQ(m_presses, 1) << "a click just beside it does not";

    // A frame as the application draws it: the menu into its view before the scene pass, then
    // the scene (here four stripes), then the GUI layer with the scene pass's depth test and
    // sRGB writes on.
    auto frame = [&](bool withMenu) {
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        if (withMenu) m_machine->PreDrawGUIStates();
        glEnable(GL_FRAMEBUFFER_SRGB);
        DrawBareFrame(w, h);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        KZ::Camera camera;
        if (withMenu) m_machine->DrawGUIStates(&camera);
    };
    frame(false);
    const Image bare = ReadBound(w, h);
    frame(true);  // shows the menu: its fade-in starts
    WaitForFade();
    m_machine->Update(0.016f);
    frame(true);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const Image shown = ReadBound(w, h);
    KZ::RenderTarget* target = m_display->GetFrameBuffer(0);
    ASSERT_NE(target, nullptr);
    const Image menu = ReadTarget(*target);
    ASSERT_EQ(menu.width, w) << "on the desktop view 0 is the window's size";
    ASSERT_EQ(menu.height, h);

    // Every pixel within 2 of the composite (8-bit rounding of the target and the blend).
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const glm::vec4 texel = Sample(menu, (static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                                           (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
            const glm::vec3 expected = Composite(texel, k_brightness, 1.0f, bare.At(x, y));
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, static_cast<int>(std::lround(std::abs(expected[c] - shown.At(x, y)[c]))));
        }
    EXPECT_LE(worst, 2) << "the window differs from the composite";
    // The oracle is not trivial: the button shows where it was clicked, the panel elsewhere.
    const int cx = static_cast<int>(centre.x), cy = h - 1 - static_cast<int>(centre.y);
    EXPECT_GT(menu.At(cx, cy)[3], 250) << "the target holds the opaque button there";
    EXPECT_GT(std::abs(shown.At(cx, cy)[2] - bare.At(cx, cy)[2]), 100) << "the button covers the white stripe";
    EXPECT_GT(std::abs(shown.At(2, 2)[0] - bare.At(2, 2)[0]), 30) << "the translucent panel tints the red stripe";
}

TEST_F(MenuOnDisplay, OpenVRHeadsetShowsTheBandSamplingTheTargetInEachSubmittedEye) {
    OpenVR::ScriptedRuntime runtime;
    OpenVR::Runtime* previous = OpenVR::SetRuntime(&runtime);
    runtime.m_renderWidth = 200;
    runtime.m_renderHeight = 160;
    runtime.Connect(0, OpenVR::ClassHeadset, "hmd", "Vive", "HTC");
    int windowWidth = 0, windowHeight = 0;
    Window()->GetFramebufferSize(windowWidth, windowHeight);
    {
        // The selector starts the engine's own OpenVR back end from its panel's two events.
        VRSelector selector;
        selector.Init(&m_events, m_machine.get(), nullptr);
        for (const char* action : {"vr_enable", "vr_vive"}) {
            MenuEvent event;
            event.action = action;
            m_events.SendEvent(event, MenuMask::k_state);
        }
        ASSERT_EQ(selector.GetCurrentState(), VRSelector::k_openVR) << selector.GetStatusText();
        std::shared_ptr<KZ::VR::IVRBackend> vr = selector.GetVR();
        ASSERT_NE(vr, nullptr);
        ASSERT_TRUE(selector.ShouldUseVirtualDisplay());
        m_display->SetMode(VirtualDisplayLayout::k_headset);
        // Only the menu's own band: the toolbar and tool menu have no trees in this test.
        m_display->SetViewVisible(1, false);
        m_display->SetViewVisible(2, false);
        // The display stands where the head looks: its local frame is tracking space in the
        // engine's world (z up), so the band's arc faces the eyes at 1.175 m.
        const glm::mat4 displayTransform = KZ::VR::k_trackingToWorld;
        m_display->SetHandleObjectTransform(displayTransform * m_display->GetLayout().GetHandleOffset());

        const glm::vec4 clear(0.15f, 0.35f, 0.25f, 1.0f);
        std::array<glm::mat4, 2> viewProjection;
        std::array<Image, 2> bare;
        std::array<Image, 2> eyes;
        // Frame 0: the eyes without the menu; frame 1 shows it and starts its fade-in; frame 2
        // is the one compared, once the fade is over.
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 2) WaitForFade();
            vr->Update(0.011f);
            m_machine->Update(0.011f);
            if (frame > 0) m_machine->PreDrawGUIStates();
            for (int eye = 0; eye < 2; ++eye) {
                KZ::VR::ViewInfo info;
                vr->BeginView(eye, info);
                ASSERT_EQ(info.m_width, 200);
                const float n = 0.05f, f = 50.0f;
                const glm::mat4 projection = glm::frustum(-info.m_left * n, info.m_right * n, -info.m_down * n, info.m_up * n, n, f);
                const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), info.m_position) * info.m_orientation);
                viewProjection[eye] = projection * view;
                KZ::Camera camera;
                camera.SetMatrices(view, projection);
                glClearColor(clear.r, clear.g, clear.b, clear.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                if (frame > 0) m_machine->DrawGUIStates(&camera);
                vr->EndView(eye);
            }
            vr->EndFrame({windowWidth, windowHeight, windowWidth, windowHeight});
            ASSERT_EQ(runtime.m_submissions.size(), 2u);
            for (int eye = 0; eye < 2; ++eye) {
                const OpenVR::ScriptedRuntime::Submission& submitted = runtime.m_submissions[static_cast<size_t>(eye)];
                ASSERT_EQ(submitted.eye, eye == 0 ? OpenVR::EyeLeft : OpenVR::EyeRight);
                Image image = ReadTexture(static_cast<uint32_t>(submitted.texture.handle), 200, 160);
                (frame == 0 ? bare : eyes)[static_cast<size_t>(eye)] = std::move(image);
            }
            runtime.m_submissions.clear();
        }
        KZ::RenderTarget* target = m_display->GetFrameBuffer(0);
        ASSERT_NE(target, nullptr);
        const Image menu = ReadTarget(*target);
        EXPECT_EQ(menu.width, 1504) << "the headset's view 0";

        // The CPU ray-cast: each eye pixel's ray against the band's own triangles (the grid the
        // display draws, bent as its curved vertex program bends it), the hit's (u, v) from its
        // barycentric weights, the target sampled there and blended over the bare eye.
        const Band band(1.175f, 0.4f, 0.5f);
        const glm::mat4 model = displayTransform * m_display->GetLayout().GetViewTransform(0);
        for (int eye = 0; eye < 2; ++eye) {
            SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
            const glm::mat4 inverseWVP = glm::inverse(viewProjection[static_cast<size_t>(eye)] * model);
            const Image& got = eyes[static_cast<size_t>(eye)];
            const Image& under = bare[static_cast<size_t>(eye)];
            const Comparison c = CompareBand(band, inverseWVP, got, under, menu, k_brightness, 3);
            const int covered = c.covered, edges = c.edges, bad = c.bad, worst = c.worst;
            EXPECT_GT(covered, 2000) << "the band fills a good part of the eye";
            EXPECT_LT(edges, covered / 5) << "few silhouette pixels";
            EXPECT_EQ(bad, 0) << "pixels off the ray-cast (worst " << worst << ")";
        }
    }
    OpenVR::SetRuntime(previous);
}

}  // namespace
