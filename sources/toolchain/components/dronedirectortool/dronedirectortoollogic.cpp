/*
 * Turns trigger and radial menu input into the length of a virtual stick and the position of the
 * studio camera at its end. Button and radial callbacks mostly set flags, and Update acts on them
 * each frame: it steps the stick, draws it and moves the camera while placing. Release does the
 * final placing itself, and only then is the room told. Each service is looked up at the moment of
 * use, and what depends on an absent one is skipped.
 */
#include "toolchain/components/dronedirectortool/dronedirectortoollogic.h"

#include "dronecamera/dronecamera.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// Controllers that are not hand controllers fail the cast and get no pulse.
void Pulse(KZ::VR::IController& controller) {
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(&controller)) hand->TriggerHapticPulse(2.0f, 0);
}

}  // namespace

DroneDirectorToolLogic::DroneDirectorToolLogic(Toolchain* toolchain, DroneDirectorServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

RadialMenuComponent* DroneDirectorToolLogic::Radial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    // A given radial menu is set up once, and a different pointer is set up afresh. Without this
    // test the per-frame call from Update would put the starting labels back over those set by the
    // toggles.
    if (!radial || radial == m_preparedRadial) return radial;
    m_preparedRadial = radial;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    // The callbacks capture this, so the component has to live as long as the radial menu can call
    // them.
    radial->SetCallback(R::k_right, R::k_click, [this] { ToggleCamera(); });
    radial->SetLabel(R::k_right, "Turn Studio Camera Off");
    radial->SetCallback(R::k_left, R::k_click, [this] { ToggleFocusMode(); });
    radial->SetLabel(R::k_left, "Focus On Data");
    // Hold raises the flag that Update reads; both leaving the sector and clicking it clear the
    // flag, so the stick stops either way.
    radial->SetCallback(R::k_up, R::k_hold, [this] { SetExtending(); });
    radial->SetCallback(R::k_up, R::k_leave, [this] { StopStick(); });
    radial->SetCallback(R::k_up, R::k_click, [this] { StopStick(); });
    radial->SetLabel(R::k_up, "Extend Selfie Stick");
    radial->SetCallback(R::k_down, R::k_hold, [this] { SetShortening(); });
    radial->SetCallback(R::k_down, R::k_leave, [this] { StopStick(); });
    radial->SetCallback(R::k_down, R::k_click, [this] { StopStick(); });
    radial->SetLabel(R::k_down, "Shorten Selfie Stick");
    return radial;
}

void DroneDirectorToolLogic::StopStick() {
    m_extending = false;
    m_shortening = false;
    // The timer is cleared with the flags so that no time from one hold carries over into the
    // next.
    m_stick.timer = 0.0f;
}

void DroneDirectorToolLogic::ToggleCamera() {
    DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr;
    if (!drone) return;
    const bool enabled = !drone->GetIsDroneEnabled();
    drone->SetDroneEnabled(enabled);
    // The label names what the next click will do, not the present state: after switching on it
    // reads "Turn Studio Camera Off".
    if (RadialMenuComponent* radial = Radial())
        radial->SetLabel(RadialMenuComponent::k_right, enabled ? "Turn Studio Camera Off" : "Turn Studio Camera On");
}

void DroneDirectorToolLogic::ToggleFocusMode() {
    DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr;
    if (!drone) return;
    // Mode 1 is focus on the data and mode 0 focus on the user. From 1 the click stores 0, and the
    // label then offers "Focus On Data".
    const bool toUser = drone->GetFocusMode() == 1;
    drone->SetFocusMode(toUser ? 0 : 1);
    if (RadialMenuComponent* radial = Radial())
        radial->SetLabel(RadialMenuComponent::k_left, toUser ? "Focus On Data" : "Focus On User");
    // Both hands' menus show the focus.
    drone->SetAreMenusDirty({true, true});
}

// Without a world transform the tracking position is returned unchanged.
glm::vec3 DroneDirectorToolLogic::Scene(const glm::vec3& tracking) const {
    const KZ::VRWorldTransform* world = m_services.world ? m_services.world() : nullptr;
    return world ? world->TransformPoint(tracking) : tracking;
}

glm::vec3 DroneDirectorToolLogic::StickTip(const KZ::VR::IController& controller) const {
    const glm::vec4 along = controller.GetPoseMatrix() * glm::vec4(0.0f, 0.0f, -(m_stick.length + SelfieStick::k_tipOffset), 1.0f);
    return Scene(controller.GetPosition() + glm::vec3(along));
}

// The height is added after the conversion to the scene, so the lift follows the scene's z axis
// however the controller is tilted.
glm::vec3 DroneDirectorToolLogic::DronePosition(const KZ::VR::IController& controller) const {
    return StickTip(controller) + glm::vec3(0.0f, 0.0f, SelfieStick::k_droneHeight);
}

bool DroneDirectorToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonTrigger) return false;
    m_placing = true;
    const bool right = m_toolchain && m_toolchain->IsRightHand();
    DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr;
    // A trigger press with this hand's radial view showing still starts placing but does not ask
    // for the camera to be enabled. An empty radialVisible counts as not showing.
    if (drone && !(m_services.radialVisible && m_services.radialVisible(right))) drone->SetShouldEnableDrone();
    return true;
}

bool DroneDirectorToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonTrigger) return false;
    // Cleared before the drone and controller are tested, so placing ends even when there is
    // nothing to place.
    m_placing = false;
    DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr;
    if (drone && controller) {
        drone->SetDronePosition(DronePosition(*controller));
        if (RadialMenuComponent* radial = Radial()) radial->SetLabel(RadialMenuComponent::k_right, "Turn Studio Camera Off");
        // The transform is read after SetDronePosition, so the room receives the released position
        // and not the last preview.
        if (MultiplayerClient* client = m_services.client ? m_services.client() : nullptr)
            client->UpdateDroneCameraTransform(drone->GetTransform());
    }
    return true;
}

void DroneDirectorToolLogic::Update(float dt) {
    // Runs ahead of the early returns, so a radial menu that appears later is still set up while
    // key frames are captured or no controller is present.
    Radial();
    if (m_services.keyFramesCapturing && m_services.keyFramesCapturing()) return;
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // A null toolchain also gives a null controller, which is why m_toolchain is used without a
    // test further down.
    if (!controller) return;
    if (m_services.pointsAtOpenMenu && m_services.pointsAtOpenMenu(controller)) return;
    // The stick is stepped before it is drawn, so the line and the camera use this frame's length.
    if (SelfieStick::Step(m_stick, dt, m_extending, m_shortening)) Pulse(*controller);
    const bool right = m_toolchain->IsRightHand();
    if (!m_placing && !(m_services.radialVisible && m_services.radialVisible(right))) return;
    if (GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr) {
        const glm::ivec4 colour(5, 5, 5, 255);
        geometry->AddVertex(Scene(controller->GetPosition()), 0.005f, colour);
        geometry->AddVertex(StickTip(*controller), 0.005f, colour);
        // Sharing works on the renderer's pending vertices, so it has to come between adding the
        // two ends and ending the strip.
        if (m_services.shareCylinders) m_services.shareCylinders();
        geometry->EndCylinderStrip();
    }
    // A live preview; the room hears of the place on release.
    if (m_placing)
        if (DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr) drone->SetDronePosition(DronePosition(*controller));
}
