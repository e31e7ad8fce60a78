// Input of the window and the host, and the desktop camera operations.
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "debugprofiler/profiler.h"
#include "application/frame/desktopcamera.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "rendering/kzgui/kzguitextfocus.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

#include "keyframes/keyframemanager.h"
#include "application/frame/monitorlaser.h"
#include "roommanager/roommanager.h"

namespace {

// Application key codes that act here.
constexpr int32_t k_keyBackspace = 29;
constexpr int32_t k_keyEscape = 38;
constexpr int32_t k_keyV = 25;
constexpr int32_t k_keyO = 14;
constexpr int32_t k_keyF6 = 49;
constexpr int32_t k_keyF7 = 50;
constexpr int32_t k_keyF8 = 51;
constexpr int32_t k_keyF9 = 52;
constexpr int32_t k_mouseLeft = 0;
// Every receiver with a mask gets the event; the GUI pointer button only the first group.
constexpr uint8_t k_allReceivers = 0xFF;
constexpr uint8_t k_pointerButtonReceivers = 0x01;

// F6 and F7 turn the open project about x and y, F8 about z and F9 stops all three. In a
// session the turn about z is shared (and turns here only while recording, when no server
// sends it back).
void SpinProject(const SessionObjects& objects, int32_t key) {
    BaseProject* project = objects.projects->GetProject();
    MultiplayerClient* client = objects.multiplayerClient;
    const bool active = client && client->IsActiveState();
    const bool recording = client && client->GetState() == MultiplayerClient::Recording;
    const bool spinZ = key == k_keyF8;
    if (key == k_keyF6) project->SetRotateX(true);
    if (key == k_keyF7) project->SetRotateY(true);
    if (key == k_keyF9) {
        project->SetRotateX(false);
        project->SetRotateY(false);
    }
    if (key != k_keyF8 && key != k_keyF9) return;
    if (active) client->UpdateSpinData(spinZ);
    if (!active || recording) project->SetRotateZ(spinZ);
}

template <class T>
void Forward(KZ::EventManager* events, const T& event, uint8_t mask = k_allReceivers) {
    if (events) events->SendEvent(event, mask);
}

}  // namespace

// Every input may change what the window shows: the frame after it is drawn.
void qvApplication::OnCharEvent(const KZ::BasicEvents::OnCharEvent& event) {
    MarkPictureChanged();
    Forward(m_objects.eventManager, event);
}

void qvApplication::OnJoystickMove(const KZ::BasicEvents::OnJoystickMoveEvent& event) {
    MarkPictureChanged();
    Forward(m_objects.eventManager, event);
}

void qvApplication::OnScrollEvent(const KZ::BasicEvents::OnScrollEvent& event) {
    MarkPictureChanged();
    Forward(m_objects.eventManager, event);
}

void qvApplication::OnKeyPressed(const KZ::BasicEvents::OnKeyEvent& event) {
    MarkPictureChanged();
    if (!m_core) return;
    bool forward = true;
    if (event.state == KZ::BasicEvents::k_stateReleased) {
        // Keys typed into a text field are the field's: the letters and Backspace that
        // double as application keys must not toggle settings or move projects meanwhile.
        const bool typing = KZ::HasGUITextFocus();
        switch (event.key) {
            case k_keyBackspace:
                // Both projects back to their default placement; the key-frame camera joins
                // here with the key-frame manager.
                if (!typing) {
                    if (BaseProject* project = m_core->GetProject()) project->ResetPositionInRoom();
                    if (VoxelProject* attached = m_core->GetAttachedProject()) attached->ResetPositionInRoom();
                }
                break;
            case k_keyEscape:
                // Escape leaves full screen (a detached child window docks into its host).
                if (VRSelector* selector = m_objects.vrSelector; selector && selector->GetFullscreen())
                    selector->SetFullscreen(false);
                break;
            case k_keyV:
                // Shows and hides the VR selector's desktop panel.
                if (VRSelector* selector = m_objects.vrSelector; selector && !typing)
                    selector->SetIsHidden(!selector->GetIsHidden());
                break;
            case k_keyO:
                if (!typing) {
                    ConfigManager::SetBoolVariable("demoMode", !ConfigManager::GetBoolVariable("demoMode"));
                    ConfigManager::SaveConfig();
                }
                break;
            default:
                // F6 to F9 start and stop the open project's spinning; their releases are
                // the project's then and not forwarded.
                if (event.key >= k_keyF6 && event.key <= k_keyF9 && m_core->GetProject()) {
                    SpinProject(m_objects, event.key);
                    forward = false;
                }
                break;
        }
    }
    if (forward) Forward(m_objects.eventManager, event);
}

void qvApplication::OnMouseMove(const KZ::BasicEvents::OnMouseMoveEvent& event) {
    MarkPictureChanged();
    if (!m_core) return;
    Forward(m_objects.eventManager, event);
    m_pointer = DesktopCamera::ToViewUnits(event.x, event.y, m_screenViewport.m_windowWidth,
                                           m_screenViewport.m_windowHeight);
    m_pointerKnown = true;
    // While the button is held on a headset's mirror the monitor laser follows the mouse.
    if (MonitorLaser* laser = m_objects.monitorLaser; laser && laser->IsHeld() && IsVRActive())
        laser->OnMouse(m_pointer, m_screenViewport);
    KZ::BasicEvents::GUIPointerMoveEvent pointer;
    pointer.x = m_pointer.x;
    pointer.y = m_pointer.y;
    pointer.pointer = 0;
    Forward(m_objects.eventManager, pointer);
}

void qvApplication::RepeatPointerToNewMenu() {
    MenuStateMachine* menus = m_objects.menuStateMachine;
    if (!menus || menus->GetStackChanges() == m_menuStackSeen) return;
    m_menuStackSeen = menus->GetStackChanges();
    // In a headset the hands' cursors move every frame; the mouse only when it moves.
    if (!m_pointerKnown || IsVRActive()) return;
    MarkPictureChanged();
    KZ::BasicEvents::GUIPointerMoveEvent pointer;
    pointer.x = m_pointer.x;
    pointer.y = m_pointer.y;
    pointer.pointer = 0;
    Forward(m_objects.eventManager, pointer);
}

void qvApplication::OnMousePressed(const KZ::BasicEvents::OnMouseButtonEvent& event) {
    MarkPictureChanged();
    if (!m_core) return;
    Forward(m_objects.eventManager, event);
    if (event.button != k_mouseLeft) return;
    if (MonitorLaser* laser = m_objects.monitorLaser) {
        const bool pressed = event.state == KZ::BasicEvents::k_statePressed;
        KeyFrameManager* keyFrames = m_objects.keyFrames;
        if (pressed && IsVRActive() && !(keyFrames && keyFrames->GetIsCapturing())) {
            laser->OnMouse(m_pointer, m_screenViewport);
            laser->SetHeld(true);
        } else if (!pressed) {
            laser->SetHeld(false);
        }
    }
    KZ::BasicEvents::GUIPointerButtonEvent button;
    button.pressed = event.state == KZ::BasicEvents::k_statePressed;
    button.pointer = 0;
    if (button.pressed && m_pointerKnown) {
        // Widgets built since the mouse last moved (a list rebuilt under a resting pointer)
        // learn where it is before the press, or a click in place would miss them.
        KZ::BasicEvents::GUIPointerMoveEvent pointer;
        pointer.x = m_pointer.x;
        pointer.y = m_pointer.y;
        pointer.pointer = 0;
        Forward(m_objects.eventManager, pointer);
    }
    Forward(m_objects.eventManager, button, k_pointerButtonReceivers);
}

void qvApplication::OnHotKey(int id) {
    if (id != 100) return;
    // A window already open is closed and its thread joined before the new one opens.
    Print(LogInfo, "Profiler hot key: the profiler window opens");
    Profiler::Instance().Start();
}

void qvApplication::ToggleVisibleRoom() {
    RoomManager* room = m_objects.room;
    if (!room) return;
    const bool on = room->GetRoomVisibilityState() == 0;
    room->SetRoomVisibleState(on);
    if (MultiplayerClient* client = m_objects.multiplayerClient) client->UpdateIsRoomOn(on);
    KZ::BasicEvents::GUIAction refresh;
    refresh.action = "button_octreeTab";
    refresh.argument = "refresh";
    refresh.inProgress = false;
    Forward(m_objects.eventManager, refresh, k_pointerButtonReceivers);
}

void qvApplication::OnShow() {
    MarkPictureChanged();
    // An open project greets the returning window with its introductory camera flight,
    // unless a headset shows the desktop's panels on the virtual display.
    if (!m_core || !m_core->GetProject() || IsVRActive()) return;
    if (KeyFrameManager* keyFrames = m_objects.keyFrames) keyFrames->SetPlayIntroSequence(true);
}

void qvApplication::ResetCameraTransformation() {
    if (!m_core || !m_objects.camera || !m_objects.worldTransform) return;
    DesktopCamera::Reset(*m_objects.camera, *m_objects.worldTransform);
}

void qvApplication::SetCameraTransformation(glm::vec3& offset, glm::vec3& direction) {
    if (!m_core || !m_objects.camera || !m_objects.worldTransform) return;
    DesktopCamera::Set(*m_objects.camera, *m_objects.worldTransform, offset, direction);
}

void qvApplication::SetCameraTransformation(glm::vec3& offset, glm::quat& rotation) {
    if (!m_core || !m_objects.camera || !m_objects.worldTransform) return;
    DesktopCamera::Set(*m_objects.camera, *m_objects.worldTransform, offset, rotation);
}

void qvApplication::SetFOV(float left, float right, float up, float down) {
    if (!m_core || !m_objects.camera) return;
    m_pixelsPerRadian =
        DesktopCamera::SetFieldOfView(*m_objects.camera, left, right, up, down, m_vrViewport.m_framebufferHeight);
}
