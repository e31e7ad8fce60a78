/*
 * Builds the surroundings of a podium for a test: a scripted headset and two controllers, real
 * geometry, object and image classes, and logging fakes for the other services, tied together in
 * one PodiumServices. SetUp prepares all of it but no podium; a test first calls Make or
 * MakeShown, then alternates Frame, which moves time and hand poses on, with Press, which grabs a
 * button through the object registry. Results are read from VisibleKeys, the shared log and the
 * preview death counts. The service callbacks read fixture fields when they are called, so a test
 * can change those fields between frames.
 */
#pragma once
// A podium in a session whose VR runtime is the scripted OpenVR runtime: a headset and two
// hand controllers; the fixture plays the object mover (hand poses, presses through the
// object registry) and the VR selection (VR is active while the headset runtime is ready).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzvr/vrtestsupport.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "kzframework/kzvrworldtransform.h"
#include "platform/openvrscripted.h"
#include "podium/podium.h"
#include "podium/podiumbutton.h"
#include "podiumfakes.h"

namespace PodiumTest {

class PodiumSession : public ::testing::Test {
protected:
    void SetUp() override {
        // These settings are static and would otherwise keep whatever an earlier test in the
        // process left in them.
        ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
        ConfigManager::SetBoolVariable("toggleFixedLocation", false);
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetVec2Variable("podiumOffset", glm::vec2(0.6f, -0.3f));
        // The previous runtime is saved before the first assertion: googletest runs TearDown even
        // when SetUp fails fatally, and TearDown hands this pointer back.
        m_previousRuntime = OpenVR::SetRuntime(&m_runtime);
        m_runtime.Connect(0, OpenVR::ClassHeadset, "hmd", "Vive", "HTC");
        m_runtime.Connect(1, OpenVR::ClassController, "left", "Vive. Controller MV");
        m_runtime.Connect(2, OpenVR::ClassController, "right", "Vive. Controller MV");
        m_runtime.SetRole(OpenVR::RoleLeftHand, 1);
        m_runtime.SetRole(OpenVR::RoleRightHand, 2);
        ASSERT_TRUE(m_vr.Init(0, 0));
        // Tracking space is y up: the head 1.6 m up, the left hand in front and to the left.
        m_runtime.SetPosition(0, 0.0f, 1.6f, 0.0f);
        m_runtime.SetPosition(1, -0.3f, 1.1f, -0.4f);
        m_runtime.SetPosition(2, 0.3f, 1.1f, -0.4f);
        // Poses are scripted first and then taken over by Update, so the first frame of a test
        // already starts with known hand positions.
        m_vr.Update(1.0f / 90.0f);
        m_vr.PollEvents(m_listener);

        m_slides = std::make_unique<FakePreview>("slides", m_log, m_deaths);
        m_currentPreview = m_slides.get();
        // The scene is z up, unlike tracking space: the same 1.6 m head height is y there and z
        // here, and the camera looks along +y.
        m_camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.6f));
        m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        Look(glm::vec3(0.0f, 1.0f, 0.0f));

        m_services.geometry = &m_geometry;
        m_services.objects = &m_objects;
        m_services.imageArc = &m_arc;
        m_services.imageRender = &m_images;
        m_services.camera = &m_camera;
        m_services.worldTransform = &m_world;
        m_services.narration = m_narration;
        m_services.teleprompter = m_teleprompter;
        m_services.studioCamera = m_drone;
        // Both conditions count: a test can switch VR off by clearing m_vrSelected while the
        // headset stays connected.
        m_services.vrActive = [this] { return m_vrSelected && m_vr.IsReady(); };
        m_services.keyFramesCapturing = [this] { return m_capturing; };
        m_services.multiplayerState = [this] { return m_multiplayerState; };
        m_services.presentationState = [this] { return m_presentationState; };
        m_services.stopPresentation = [this] { m_log.push_back("presentations.StopPlaying"); };
        m_services.narrationFileNames = [this] { return m_narrations; };
        m_services.showNotification = [this](const std::string& text, int ms) {
            m_log.push_back("hud.ShowNotification(" + text + "," + std::to_string(ms) + ")");
        };
        m_services.setMenuActionState = [this](const std::string& name, bool on) {
            m_log.push_back("flipMenu.SetActionState(" + name + "," + std::to_string(on) + ")");
        };
        m_services.projectName = [this] { return m_projectName; };
        m_services.getPreview = [this] { return m_currentPreview; };
        // Only the raw pointer is kept. The slide preview stays owned by m_slides, whichever
        // preview is current.
        m_services.setPreview = [this](Preview* preview) { m_currentPreview = preview; };
        // Each call makes a new preview and passes its ownership to the caller, so its destruction
        // is counted under "projects" once that owner lets go.
        m_services.createProjectPreview = [this]() -> std::unique_ptr<Preview> {
            return std::make_unique<FakePreview>("projects", m_log, m_deaths);
        };
    }

    void TearDown() override {
        // The podium goes first, while the scripted runtime, the services and the fakes it was
        // given still exist.
        m_podium.reset();
        OpenVR::SetRuntime(m_previousRuntime);
    }

    Podium& Make() {
        // On a second call the new podium is constructed before the assignment destroys the old
        // one, so both exist for a moment, and a reference returned earlier dangles afterwards.
        m_podium = std::make_unique<Podium>(m_services);
        return *m_podium;
    }
    Podium& MakeShown() {
        Podium& podium = Make();
        podium.SetIsShown(true);
        return podium;
    }

    void Look(const glm::vec3& direction) {
        m_camera.SetDirection(direction);
        // The matrices have to be rebuilt after the direction changes, or they would still
        // describe the old view.
        m_camera.UpdateMatrices();
    }

    // One frame: the runtime's poses, the object mover's hand poses, the podium's update.
    void Frame(float dt = 1.0f / 90.0f) {
        m_vr.Update(dt);
        m_vr.PollEvents(m_listener);
        // Emptied before the podium updates, so that the renderer holds the geometry of this frame
        // alone.
        m_geometry.Clear(false);
        // Without a tracked first hand the podium is still updated, but gets no new hand pose. A
        // podium must have been made before, since m_podium is dereferenced without a check.
        if (KZ::VR::IControllerPtr left = m_vr.GetFirstHand()) {
            const glm::vec3 position = m_world.TransformPoint(left->GetPosition());
            m_podium->SetLeftHandPosition(position);
            // The matrix rotates about the hand's own origin first and then moves it to the world
            // position; the other order would swing the position around the world origin.
            m_podium->SetLeftHandMatrix(glm::translate(glm::mat4(1.0f), position) * left->GetOrientation());
        }
        m_podium->Update(dt);
    }

    std::set<std::string> VisibleKeys() const {
        std::set<std::string> keys;
        for (const auto& [key, button] : m_podium->GetButtons()) {
            // Every lookup also checks that a button's visibility matches its touch sphere, since
            // a hidden button with an enabled sphere could still be pressed. EXPECT is used
            // because ASSERT cannot return from a function with a result.
            EXPECT_EQ(button->m_visible, button->GetSphere()->m_enabled) << key;
            if (button->m_visible)
                keys.insert(key);
        }
        return keys;
    }

    // Presses the button the way a controller does: the registry finds what the hand
    // touches at the button's place, and the mover runs its press callback.
    void Press(const std::string& key) {
        PodiumButton* button = m_podium->GetButton(key);
        ASSERT_NE(button, nullptr) << key;
        std::shared_ptr<InteractiveObject> hit = m_objects.GetClosestObject(button->GetSphere()->m_position, 0.0f);
        // Fails when another object is found at that place, for example an overlapping button. The
        // assertion leaves only Press; the calling test goes on.
        ASSERT_EQ(hit, button->GetSphere()) << key << " is not what the hand touches at its place";
        hit->OnGrab();
    }

    // Members are destroyed in reverse order, so the log and the death counts, declared first,
    // outlive the previews and fakes that write to them. They must also come first because the
    // fakes' initialisers bind to m_log.
    Log m_log;
    std::map<std::string, int> m_deaths;
    OpenVR::ScriptedRuntime m_runtime;
    OpenVR::Runtime* m_previousRuntime = nullptr;
    KZ::VR::ViveVR m_vr;
    VRTest::RecordingListener m_listener;
    bool m_vrSelected = true;

    GeometryRenderer m_geometry{0};
    ObjectScene m_objects;
    ImageRender m_images{nullptr};
    // Keeps the address of m_images, which therefore has to be declared before it.
    ImageArc m_arc{&m_images};
    KZ::Camera m_camera;
    KZ::VRWorldTransform m_world;
    std::shared_ptr<FakeNarration> m_narration = std::make_shared<FakeNarration>(m_log);
    std::shared_ptr<FakeTeleprompter> m_teleprompter = std::make_shared<FakeTeleprompter>(m_log);
    std::shared_ptr<FakeStudioCamera> m_drone = std::make_shared<FakeStudioCamera>(m_log);
    bool m_capturing = false;
    int m_multiplayerState = 0;
    int m_presentationState = 0;
    std::vector<std::string> m_narrations;
    std::string m_projectName;
    std::unique_ptr<FakePreview> m_slides;
    Preview* m_currentPreview = nullptr;
    PodiumServices m_services;
    std::unique_ptr<Podium> m_podium;
};

}  // namespace PodiumTest
