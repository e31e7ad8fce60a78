// The frame with a real window under Xvfb: window input through the GLFW callbacks, the
// desktop camera it moves, the room's text, the sky in the drawn frame and what an
// iconified window keeps.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <climits>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "debugprofiler/profilerhost.h"
#include "dronecamera/dronecamera.h"
#include "interactiveobject/interactiveobject.h"
#include "rendering/kzscene/kzscenenode.h"
#include "podium/podium.h"
#include "podium/preview.h"
#include "podium/podiumbutton.h"
#include "application/core/executiondriver.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzfbo/kzglutils.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguievents.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "roommanager/roommanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "support/testsupport.h"

namespace {

using namespace KZ::BasicEvents;

template <class T>
struct Recorder : KZ::EventReceiver<T> {
    std::vector<T> events;
    void EventReceiver_OnEvent(const T& event) override { events.push_back(event); }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetIntVariable("skyboxID", 0);
        ConfigManager::SetBoolVariable("MSAA", false);
        ConfigManager::SaveConfig();
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.BringForeground();
        m_driver.Update();
        ASSERT_TRUE(m_driver.IsRunningForeground());
        m_sizes = App().GetScreenViewportSize();
    }
    qvApplication& App() { return *m_driver.GetApp(); }
    Core& TheCore() { return *App().GetCorePointer(); }
    GLFWwindow* Window() { return m_driver.GetWindow(); }

    // The colour of the drawn frame at (x, y), y from the top, as bytes.
    std::array<int, 3> Pixel(int x, int y) {
        const KZ::ScreenBufferSizes& sizes = App().GetScreenViewportSize();
        unsigned char rgba[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, sizes.m_framebufferHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // The drawn frame as a binary PPM under the tests' home, for a look at what was checked.
    void SaveScreenshot(const char* name) {
        const KZ::ScreenBufferSizes& sizes = App().GetScreenViewportSize();
        const int w = sizes.m_framebufferWidth, h = sizes.m_framebufferHeight;
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = h - 1; y >= 0; --y) ppm.append(reinterpret_cast<const char*>(&rgb[static_cast<size_t>(y) * w * 3]), w * 3);
        const std::filesystem::path path = KZ::FileSystem::GetAbsolutePath(name, KZ::Location::LocalAppData);
        QvTest::WriteFileBytes(path, ppm);
    }

    ExecutionDriver m_driver;
    KZ::ScreenBufferSizes m_sizes;
};

TEST_F(FrameTest, WindowInputReachesTheReceiversAsSpecified) {
    KZ::EventManager& events = *TheCore().GetEventManager();
    Recorder<OnKeyEvent> keys;
    Recorder<OnMouseButtonEvent> buttons;
    Recorder<GUIPointerMoveEvent> pointerMoves;
    Recorder<GUIPointerButtonEvent> pointerButtonsFirst;
    Recorder<GUIPointerButtonEvent> pointerButtonsOther;
    Recorder<OnScrollEvent> scrolls;
    Recorder<OnCharEvent> characters;
    events.AddReceiver<OnKeyEvent>(&keys, 0x80);
    events.AddReceiver<OnMouseButtonEvent>(&buttons, 0x02);
    events.AddReceiver<GUIPointerMoveEvent>(&pointerMoves, 0x04);
    events.AddReceiver<GUIPointerButtonEvent>(&pointerButtonsFirst, 0x01);
    events.AddReceiver<GUIPointerButtonEvent>(&pointerButtonsOther, 0xFE);
    events.AddReceiver<OnScrollEvent>(&scrolls);
    events.AddReceiver<OnCharEvent>(&characters);

    // F6 without a project: press, repeat and release all go on; an unmapped key does not.
    GLFWKeyCallback(Window(), GLFW_KEY_F6, 0, GLFW_PRESS, 0);
    GLFWKeyCallback(Window(), GLFW_KEY_F6, 0, GLFW_REPEAT, 0);
    GLFWKeyCallback(Window(), GLFW_KEY_F6, 0, GLFW_RELEASE, 0);
    GLFWKeyCallback(Window(), GLFW_KEY_TAB, 0, GLFW_PRESS, 0);
    ASSERT_EQ(keys.events.size(), 3u);
    EXPECT_EQ(keys.events[0].key, 49);
    EXPECT_EQ(keys.events[0].state, 1);
    EXPECT_EQ(keys.events[1].state, 4);
    EXPECT_EQ(keys.events[2].state, 2);
    EXPECT_EQ(keys.events[2].platformKey, GLFW_KEY_F6);

    // Alt+P is the profiler's hot key, not a key event.
    QvTest::LogRecorder log;
    GLFWKeyCallback(Window(), GLFW_KEY_P, 0, GLFW_PRESS, GLFW_MOD_ALT);
    EXPECT_EQ(keys.events.size(), 3u);
    EXPECT_TRUE(log.Contains("Profiler hot key")) << log.Text();
    log.Clear();
    App().OnHotKey(5);
    EXPECT_FALSE(log.Contains("Profiler hot key"));

    // The mouse in view units of a 1600 x 900 window.
    KZ::ScreenBufferSizes sizes;
    sizes.m_framebufferWidth = sizes.m_windowWidth = 1600;
    sizes.m_framebufferHeight = sizes.m_windowHeight = 900;
    App().SetScreenViewportSize(sizes);
    GLFWCursorPosCallback(Window(), 800, 450);
    ASSERT_EQ(pointerMoves.events.size(), 1u);
    EXPECT_NEAR(pointerMoves.events[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(pointerMoves.events[0].y, 0.0f, 1e-6f);
    GLFWCursorPosCallback(Window(), 0, 0);
    EXPECT_NEAR(App().GetPointerPosition().x, -1.7777778f, 1e-5f);
    EXPECT_NEAR(App().GetPointerPosition().y, 1.0f, 1e-6f);
    EXPECT_EQ(pointerMoves.events.back().pointer, 0);

    // The right button reaches the button receivers only; the left one also the GUI pointer,
    // and that only for receivers of the first group.
    GLFWMouseButtonCallback(Window(), GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    EXPECT_EQ(buttons.events.size(), 1u);
    EXPECT_EQ(buttons.events[0].button, 1);
    EXPECT_TRUE(pointerButtonsFirst.events.empty());
    GLFWMouseButtonCallback(Window(), GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    GLFWMouseButtonCallback(Window(), GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(buttons.events.size(), 3u);
    ASSERT_EQ(pointerButtonsFirst.events.size(), 2u);
    EXPECT_TRUE(pointerButtonsFirst.events[0].pressed);
    EXPECT_FALSE(pointerButtonsFirst.events[1].pressed);
    EXPECT_TRUE(pointerButtonsOther.events.empty());

    GLFWScrollCallback(Window(), 0.0, -1.0);
    ASSERT_EQ(scrolls.events.size(), 1u);
    EXPECT_EQ(scrolls.events[0].amount, -1.0f);
    GLFWCharCallback(Window(), 0x00FC);
    ASSERT_EQ(characters.events.size(), 1u);
    EXPECT_EQ(characters.events[0].codepoint, 0x00FCu);

    GLFWIconifyCallback(Window(), GLFW_TRUE);
    EXPECT_TRUE(App().GetIsIconified());
    GLFWIconifyCallback(Window(), GLFW_FALSE);
    EXPECT_FALSE(App().GetIsIconified());
}

// A menu that opens, or comes back when the one over it closes, under a resting mouse learns
// where it is at the next frame: its buttons kept the hover of when they were covered
// ("Settings" stayed lit) and the control under the pointer showed none until the mouse moved.
TEST_F(FrameTest, AMenuThatComesOnTopLearnsWhereTheRestingPointerIs) {
    KZ::EventManager& events = *TheCore().GetEventManager();
    Recorder<GUIPointerMoveEvent> pointerMoves;
    events.AddReceiver<GUIPointerMoveEvent>(&pointerMoves, 0x04);
    m_driver.Update();
    EXPECT_TRUE(pointerMoves.events.empty()) << "no pointer is known before the mouse moves";
    GLFWCursorPosCallback(Window(), m_sizes.m_windowWidth / 2.0, m_sizes.m_windowHeight / 4.0);
    ASSERT_EQ(pointerMoves.events.size(), 1u);
    const GUIPointerMoveEvent resting = pointerMoves.events[0];
    m_driver.Update();
    EXPECT_EQ(pointerMoves.events.size(), 1u) << "nothing changed on top: nothing is repeated";

    MenuStateMachine& menus = *TheCore().GetMenuStateMachine();
    App().OpenHelpMenu();
    m_driver.Update();
    ASSERT_EQ(pointerMoves.events.size(), 2u) << "the help menu came on top";
    EXPECT_EQ(pointerMoves.events[1].x, resting.x);
    EXPECT_EQ(pointerMoves.events[1].y, resting.y);
    EXPECT_EQ(pointerMoves.events[1].pointer, 0);
    menus.PopState();
    m_driver.Update();
    ASSERT_EQ(pointerMoves.events.size(), 3u) << "the menu below came back on top";
    EXPECT_EQ(pointerMoves.events[2].x, resting.x);
    m_driver.Update();
    EXPECT_EQ(pointerMoves.events.size(), 3u);
}

TEST_F(FrameTest, KeysAndMouseMoveTheDesktopCamera) {
    KZ::VRWorldTransform& world = *TheCore().GetVRWorldTransform();
    KZ::Camera& camera = *TheCore().GetCamera();
    m_driver.Update();
    const glm::vec3 start = world.GetOffset();
    EXPECT_NEAR(start.y, -1.5f, 1e-5f);
    const glm::vec3 forward = glm::normalize(camera.GetDirection());

    // W held for a second of frames walks one unit (speed 1) along the view.
    GLFWKeyCallback(Window(), GLFW_KEY_W, 0, GLFW_PRESS, 0);
    App().Update(0.5f);
    App().Update(0.5f);
    GLFWKeyCallback(Window(), GLFW_KEY_W, 0, GLFW_RELEASE, 0);
    App().Update(0.5f);
    const glm::vec3 walked = world.GetOffset() - start;
    EXPECT_NEAR(walked.x, forward.x, 1e-4f);
    EXPECT_NEAR(walked.y, forward.y, 1e-4f);
    EXPECT_NEAR(glm::length(walked), 1.0f, 1e-4f);

    // Dragging with the left button turns the view and the world's heading with it.
    const float heading = world.GetRotation();
    GLFWCursorPosCallback(Window(), 100, 100);
    GLFWMouseButtonCallback(Window(), GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    GLFWCursorPosCallback(Window(), 300, 100);
    GLFWMouseButtonCallback(Window(), GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    App().Update(0.016f);
    const glm::vec3 turned = glm::normalize(camera.GetDirection());
    EXPECT_LT(glm::dot(turned, forward), 0.99f);
    EXPECT_NEAR(world.GetRotation() - heading, -0.4f, 1e-3f);  // 200 pixels at 0.002 per pixel
    // Moving without a button pressed turns nothing.
    GLFWCursorPosCallback(Window(), 600, 400);
    EXPECT_NEAR(glm::dot(glm::normalize(camera.GetDirection()), turned), 1.0f, 1e-6f);
}

TEST_F(FrameTest, RoomTextShowsTheWelcomeLines) {
    App().Update(0.016f);
    const std::vector<std::string> welcome = {
        "<b>Welcome to Qvistor!</b>",
        "<n>",
        "Press the menu button to open the Project Menu.<n>In 2D mode, the keyboard menu button is the <b>CTRL</b> "
        "button.",
        "Launch VR mode at the bottom-left corner of this screen,<n>or move around with the <b>WASD</b> or "
        "<b>Arrow</b> keys and mouse. ",
    };
    auto lines = [&] {
        return std::vector<std::string>(App().GetRoomTextLines().begin(),
                                        App().GetRoomTextLines().begin() + App().GetRoomTextLineCount());
    };
    EXPECT_EQ(lines(), welcome);
    // The corner the line names is where the panel lays out its "VR" button.
    App().DrawAll();
    KZ::GUIElement* panel = TheCore().GetVRSelector()->GetPanel();
    const KZ::GUIElement* button = panel ? panel->FindElement("vr_enable") : nullptr;
    ASSERT_NE(button, nullptr);
    const KZ::GUIRect r = button->GetRect();
    const glm::vec2 centre(0.5f * (r.left + r.right), 0.5f * (r.top + r.bottom));
    const std::string corner = std::string(centre.y < 0.0f ? "bottom" : "top") + (centre.x < 0.0f ? "-left" : "-right");
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines().back().find(" " + corner + " corner"), std::string::npos) << corner;
    // Every frame again, not accumulated.
    App().Update(0.016f);
    EXPECT_EQ(lines(), welcome);
    ConfigManager::SetBoolVariable("demoMode", true);
    App().Update(0.016f);
    const std::vector<std::string> demo = {welcome[0], "<n>", "<b><c#FF3333FF>Demo Mode Is On</c></b>",
                                           "<c#FF4444FF>No annotations will save</c>", welcome[1], welcome[2],
                                           welcome[3]};
    EXPECT_EQ(lines(), demo);
    ConfigManager::SetBoolVariable("demoMode", false);
}

TEST_F(FrameTest, TheDesktopViewShowsTheRoomWithItsTextAndTheSky) {
    // The first shown frame applied the configured sky. A freed application starts again
    // from no sky at all, so that its first pass applies the sky (and refreshes the
    // configuration menu) once.
    EXPECT_EQ(App().GetLastSkyboxId(), 0);
    App().Free();
    EXPECT_EQ(App().GetLastSkyboxId(), qvApplication::k_noSkyboxYet);
    ASSERT_EQ(App().Init(), 0);
    EXPECT_EQ(App().GetLastSkyboxId(), qvApplication::k_noSkyboxYet);
    Recorder<GUIAction> actions;
    TheCore().GetEventManager()->AddReceiver<GUIAction>(&actions);
    App().SetScreenViewportSize(m_sizes);
    App().Update(0.016f);
    App().DrawAll();
    EXPECT_EQ(App().GetLastSkyboxId(), 0);
    ASSERT_EQ(actions.events.size(), 1u);
    // The Rendering tab's own event, which an open Rendering tab answers by showing the new sky.
    EXPECT_EQ(actions.events[0].action, "button_octreeTab");
    EXPECT_EQ(actions.events[0].argument, "refresh");
    App().DrawAll();
    EXPECT_EQ(actions.events.size(), 1u);

    const KZ::ScreenBufferSizes& sizes = App().GetScreenViewportSize();
    ASSERT_GT(sizes.m_framebufferWidth, 0);
    SaveScreenshot("frame_room.ppm");
    // The room stands around the view: grey walls and floor, and the display screen ahead
    // shows the room's text (white letters on black) in the middle of the frame.
    const int w = sizes.m_framebufferWidth, h = sizes.m_framebufferHeight;
    const std::array<int, 3> wall = Pixel(w / 2, 2);
    const std::array<int, 3> floor = Pixel(w / 2, h - 3);
    for (const auto& grey : {wall, floor}) {
        EXPECT_GT(grey[0], 60) << grey[0] << " " << grey[1] << " " << grey[2];
        EXPECT_NEAR(grey[0], grey[2], 12) << grey[0] << " " << grey[1] << " " << grey[2];
    }
    int dark = 0, letters = 0;
    for (int y = h * 2 / 5; y < h * 3 / 5; y += 2) {
        for (int x = w * 2 / 5; x < w * 3 / 5; x += 2) {
            const std::array<int, 3> p = Pixel(x, y);
            if (p[0] + p[1] + p[2] < 60) ++dark;
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++letters;
        }
    }
    EXPECT_GT(dark, 500);
    EXPECT_GT(letters, 20);

    // Without the room the day sky fills the view: blue above, blue below the horizon too.
    RoomManager& room = *TheCore().GetRoom();
    room.SetRoomVisibleState(false);
    App().DrawAll();
    SaveScreenshot("frame_sky.ppm");
    const std::array<int, 3> top = Pixel(w / 2, 2);
    EXPECT_GT(top[2], top[0] + 30) << top[0] << " " << top[1] << " " << top[2];
    EXPECT_GT(top[2], 120);
    const std::array<int, 3> below = Pixel(w / 2, h - 3);
    EXPECT_GT(below[2], 120) << below[0] << " " << below[1] << " " << below[2];

    // Anti-aliased, the view is filtered through the post-processing target and stays.
    ConfigManager::SetBoolVariable("FXAA", true);
    EXPECT_FALSE(CheckGLError(false));
    App().DrawAll();
    EXPECT_FALSE(CheckGLError(true));
    const std::array<int, 3> filtered = Pixel(w / 2, 2);
    EXPECT_NEAR(filtered[2], top[2], 8);
    EXPECT_NEAR(filtered[0], top[0], 8);
    ConfigManager::SetBoolVariable("FXAA", false);

    // No sky: the clear colour, and the change is announced once more.
    ConfigManager::SetIntVariable("skyboxID", -1);
    App().DrawAll();
    EXPECT_EQ(App().GetLastSkyboxId(), -1);
    EXPECT_EQ(actions.events.size(), 2u);
    const std::array<int, 3> none = Pixel(w / 2, 2);
    EXPECT_LT(none[0] + none[1] + none[2], 10);
    ConfigManager::SetIntVariable("skyboxID", 0);
    room.SetRoomVisibleState(true);
}

TEST_F(FrameTest, SharedGeometryIsDrawnInTheViewAndEmptiedAfterTheFrame) {
    GeometryRenderer& geometry = *TheCore().GetGeometryRenderer();
    KZ::Camera& camera = *TheCore().GetCamera();
    App().Update(0.016f);
    App().DrawAll();
    const std::array<int, 3> before = Pixel(m_sizes.m_framebufferWidth / 2, m_sizes.m_framebufferHeight / 2);
    // A red ball two units ahead of the eye fills the middle of the view for one frame.
    const glm::vec3 ahead = camera.GetPosition() + 2.0f * glm::normalize(camera.GetDirection());
    geometry.AddVertex(ahead, 0.4f, glm::ivec4(255, 0, 0, 255));
    geometry.EndSpheres();
    App().DrawAll();
    const std::array<int, 3> ball = Pixel(m_sizes.m_framebufferWidth / 2, m_sizes.m_framebufferHeight / 2);
    EXPECT_GT(ball[0], 100) << ball[0] << " " << ball[1] << " " << ball[2];
    EXPECT_LT(ball[1] + ball[2], ball[0]) << ball[0] << " " << ball[1] << " " << ball[2];
    EXPECT_EQ(geometry.GetVertexCount(), 0);
    EXPECT_TRUE(geometry.GetSphereIndices().empty());
    App().DrawAll();
    const std::array<int, 3> after = Pixel(m_sizes.m_framebufferWidth / 2, m_sizes.m_framebufferHeight / 2);
    EXPECT_EQ(after, before);
}

// The profiler's figures are those of the frames drawn: the frame rate once a second has
// passed, and the draw calls and triangles of the last closed frame.
TEST_F(FrameTest, TheProfilerShowsTheFramesFigures) {
    // Twelve frames of a quarter second: the last full second's rate is 4 (five frames in
    // 1.25 s), whatever frames came before.
    for (int frame = 0; frame < 12; ++frame) {
        App().Update(0.25f);
        App().DrawAll();
    }
    App().Update(0.0f);  // closes the last drawn frame
    const ProfilerFigures figures = ProfilerHost::Instance().GetFigures();
    EXPECT_FLOAT_EQ(figures.fps, 4.0f);
    EXPECT_GT(figures.drawCalls, 0);
    EXPECT_GT(figures.triangles, 0);
}

TEST_F(FrameTest, AnIconifiedWindowDrawsOnlyTheClearAndKeepsNothing) {
    GeometryRenderer& geometry = *TheCore().GetGeometryRenderer();
    App().Update(0.016f);
    App().DrawAll();
    App().OnIconifyEvent(true);
    ConfigManager::SetIntVariable("skyboxID", 1);
    for (int i = 0; i < 200; ++i) {
        App().Update(0.016f);
        // What producers add every frame is dropped with the frame that draws nothing.
        for (int k = 0; k < 100; ++k) geometry.AddVertex(glm::vec3(k, 0, 0), 0.1f, glm::ivec4(255));
        geometry.EndPoints();
        App().DrawAll();
        ASSERT_EQ(geometry.GetVertexCount(), 0) << "frame " << i;
        ASSERT_TRUE(geometry.GetPointIndices().empty());
    }
    // No scene pass ran: the sky change waits for the window to come back.
    EXPECT_EQ(App().GetLastSkyboxId(), 0);
    EXPECT_EQ(App().GetRoomTextLineCount(), 4u);
    EXPECT_LE(App().GetRoomTextLines().size(), 8u);
    App().OnIconifyEvent(false);
    App().DrawAll();
    EXPECT_EQ(App().GetLastSkyboxId(), 1);
    ConfigManager::SetIntVariable("skyboxID", 0);
}

}  // namespace

TEST_F(FrameTest, TheSessionPodiumReachesTheSessionObjects) {
    Core& core = TheCore();
    Podium* podium = core.GetPodium();
    ASSERT_NE(podium, nullptr);
    // The shipped button model has the parts the podium colours.
    ASSERT_NE(podium->GetButtonModel(), nullptr);
    EXPECT_NE(podium->GetButtonModel()->FindChild("Cylinder.001"), nullptr);
    podium->SetIsShown(true);
    App().Update(0.016f);
    // On the desktop nothing is placed, but the recorder's buttons are pressable.
    ASSERT_TRUE(podium->GetButton("toggleDroneCamera")->m_visible);
    DroneCamera* drone = core.GetDroneCamera();
    ASSERT_NE(drone, nullptr);
    const bool before = drone->GetIsDroneEnabled();
    podium->GetButton("toggleDroneCamera")->GetSphere()->OnGrab();
    EXPECT_EQ(drone->GetIsDroneEnabled(), !before);
    // The recorder shows the session's slides; the viewer the podium's narration pictures.
    ASSERT_NE(core.GetPreview(), nullptr);
    EXPECT_TRUE(core.GetPreview()->IsSlidePreview());
    podium->GetButton("stateSwitch")->GetSphere()->OnGrab();
    EXPECT_EQ(podium->GetMode(), PodiumMode::Viewer);
    ASSERT_NE(podium->GetProjectPreview(), nullptr);
    EXPECT_EQ(core.GetPreview(), podium->GetProjectPreview());
    EXPECT_FALSE(core.GetPreview()->IsSlidePreview());
    App().Update(0.016f);
    for (const char* key : {"togglePlay", "stop", "record", "minimize"})
        podium->GetButton(key)->GetSphere()->OnGrab();
    App().Update(0.016f);
    App().DrawAll();
}
