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
#include "kzframework/kzgui/kzguiloader.h"
#include "kzframework/kzshader/kzshadermanager.h"
#include "kzframework/kztexture/kztexturemanager.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "platform/openvrscripted.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// Pixels bottom row first, four bytes each, as GL reads them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Image ReadBound(int width, int height) {
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

Image ReadTarget(KZ::RenderTarget& target) {
    int w = 0, h = 0;
    target.GetSize(w, h);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    target.Bind();
    Image image = ReadBound(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return image;
}

Image ReadTexture(uint32_t texture, int width, int height) {
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

// Bilinear sample of the target at texture coordinates (u, v), channels 0-1, edges clamped,
// as the display's linear-filtered target is sampled.
glm::vec4 Sample(const Image& image, float u, float v) {
    const float x = u * static_cast<float>(image.width) - 0.5f;
    const float y = v * static_cast<float>(image.height) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    auto texel = [&image](int tx, int ty) {
        tx = std::clamp(tx, 0, image.width - 1);
        ty = std::clamp(ty, 0, image.height - 1);
        const uint8_t* p = image.At(tx, ty);
        return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
    };
    return glm::mix(glm::mix(texel(x0, y0), texel(x0 + 1, y0), fx), glm::mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx),
                    fy);
}

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float LinearToSrgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The display's blend of a target texel tinted by (b, b, b, alpha) over what was there:
// source alpha, one minus source alpha. With `srgb` the frame stores encoded values and
// blends in linear light.
glm::vec3 Composite(const glm::vec4& texel, float brightness, float alpha, const uint8_t* under, bool srgb) {
    const float a = texel.a * alpha;
    glm::vec3 result;
    for (int c = 0; c < 3; ++c) {
        float dst = static_cast<float>(under[c]) / 255.0f;
        if (srgb) dst = SrgbToLinear(dst);
        const float value = texel[c] * brightness * a + dst * (1.0f - a);
        result[c] = (srgb ? LinearToSrgb(value) : std::clamp(value, 0.0f, 1.0f)) * 255.0f;
    }
    return result;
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
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    const bool srgb = encoding == GL_SRGB;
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
            const glm::vec3 expected = Composite(texel, k_brightness, 1.0f, bare.At(x, y), srgb);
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
        std::vector<float> uv;
        std::vector<uint32_t> indices;
        VirtualDisplayLayout::BuildBandMesh(30, 2, uv, indices);
        const float radius = 1.175f, halfHeight = 0.4f, halfAngle = 0.5f;
        std::vector<glm::vec3> vertices;
        for (size_t i = 0; i + 1 < uv.size(); i += 2) {
            const float a = (uv[i] * 2.0f - 1.0f) * halfAngle;
            vertices.emplace_back(radius * std::sin(a), (uv[i + 1] * 2.0f - 1.0f) * halfHeight, -radius * std::cos(a));
        }
        const glm::mat4 model = displayTransform * m_display->GetLayout().GetViewTransform(0);
        // The hit's texture coordinates, or false when the ray misses the band.
        auto cast = [&](const glm::mat4& inverseWVP, float ndcX, float ndcY, glm::vec2& hit) {
            const glm::vec4 nearPoint = inverseWVP * glm::vec4(ndcX, ndcY, -1.0f, 1.0f);
            const glm::vec4 farPoint = inverseWVP * glm::vec4(ndcX, ndcY, 1.0f, 1.0f);
            const glm::vec3 origin = glm::vec3(nearPoint) / nearPoint.w;
            const glm::vec3 direction = glm::vec3(farPoint) / farPoint.w - origin;
            float best = 2.0f;
            for (size_t t = 0; t + 2 < indices.size(); t += 3) {
                const glm::vec3& p0 = vertices[indices[t]];
                const glm::vec3 e1 = vertices[indices[t + 1]] - p0, e2 = vertices[indices[t + 2]] - p0;
                const glm::vec3 q = glm::cross(direction, e2);
                const float det = glm::dot(e1, q);
                if (std::abs(det) < 1e-12f) continue;
                const glm::vec3 s = origin - p0;
                const float b1 = glm::dot(s, q) / det;
                const glm::vec3 r = glm::cross(s, e1);
                const float b2 = glm::dot(direction, r) / det;
                const float along = glm::dot(e2, r) / det;
                if (b1 < 0.0f || b2 < 0.0f || b1 + b2 > 1.0f || along < 0.0f || along >= best) continue;
                best = along;
                auto uvOf = [&uv](uint32_t index) { return glm::vec2(uv[index * 2], uv[index * 2 + 1]); };
                hit = uvOf(indices[t]) * (1.0f - b1 - b2) + uvOf(indices[t + 1]) * b1 + uvOf(indices[t + 2]) * b2;
            }
            return best < 2.0f;
        };
        for (int eye = 0; eye < 2; ++eye) {
            SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
            const glm::mat4 inverseWVP = glm::inverse(viewProjection[static_cast<size_t>(eye)] * model);
            const Image& got = eyes[static_cast<size_t>(eye)];
            const Image& under = bare[static_cast<size_t>(eye)];
            int covered = 0, edges = 0, bad = 0, worst = 0;
            const float du = 1.5f / static_cast<float>(menu.width), dv = 1.5f / static_cast<float>(menu.height);
            for (int y = 0; y < got.height; ++y)
                for (int x = 0; x < got.width; ++x) {
                    auto ndc = [](int p, int size, float offset) {
                        return (static_cast<float>(p) + offset) / static_cast<float>(size) * 2.0f - 1.0f;
                    };
                    glm::vec2 hit(0.0f), corner(0.0f);
                    const bool centreHit = cast(inverseWVP, ndc(x, got.width, 0.5f), ndc(y, got.height, 0.5f), hit);
                    // A pixel the band's silhouette crosses is partly covered (multisampled):
                    // left out of the comparison, and counted.
                    bool partial = false;
                    for (const glm::vec2 o : {glm::vec2(0.0f, 0.0f), glm::vec2(1.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(1.0f, 1.0f)})
                        partial |= cast(inverseWVP, ndc(x, got.width, o.x), ndc(y, got.height, o.y), corner) != centreHit;
                    if (partial) {
                        ++edges;
                        continue;
                    }
                    const uint8_t* pixel = got.At(x, y);
                    if (!centreHit) {
                        // Beside the band the eye is the bare one.
                        int off = 0;
                        for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(pixel[c] - under.At(x, y)[c]));
                        worst = std::max(worst, off);
                        bad += off > 1;
                        continue;
                    }
                    ++covered;
                    // Many texels fall into one eye pixel: the target is sampled at the hit and
                    // 1.5 texels around it, and the eye must lie within 3 of that range (the
                    // ray-cast and the rasteriser place the hit a fraction of a texel apart).
                    glm::vec3 low(255.0f), high(0.0f);
                    for (float ou : {-du, 0.0f, du})
                        for (float ov : {-dv, 0.0f, dv}) {
                            const glm::vec3 value =
                                Composite(Sample(menu, hit.x + ou, hit.y + ov), k_brightness, 1.0f, under.At(x, y), true);
                            low = glm::min(low, value);
                            high = glm::max(high, value);
                        }
                    int off = 0;
                    for (int c = 0; c < 3; ++c) {
                        const float value = static_cast<float>(pixel[c]);
                        off = std::max(off, static_cast<int>(std::ceil(std::max(low[c] - value, value - high[c]))));
                    }
                    worst = std::max(worst, off);
                    bad += off > 3;
                }
            EXPECT_GT(covered, 2000) << "the band fills a good part of the eye";
            EXPECT_LT(edges, covered / 5) << "few silhouette pixels";
            EXPECT_EQ(bad, 0) << "pixels off the ray-cast (worst " << worst << ")";
        }
    }
    OpenVR::SetRuntime(previous);
}

}  // namespace
