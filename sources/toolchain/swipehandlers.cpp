/*
 * Turns stick and touch-pad gestures into flight, teleports and 45-degree turns. The base class
 * carries out the movements on the world transform's offset and rotation, and the two recognisers
 * decide when to run them. The stick is read wholly in Update, while a touch-pad swipe begins in
 * OnButtonTouch, gathers time and position in Update and is judged in OnButtonUntouch. m_flying
 * and m_teleportPressed carry a gesture across frames.
 */
#include "toolchain/swipehandlers.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "configsettings/configsettings.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/controllerinput.h"
#include "toolchain/sharedhandstate.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/teleportcomponent.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_pad = 3;

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

const LocomotionServices* SwipeHandler::Services() const { return GetLocomotionServices(m_toolchain); }

bool SwipeHandler::HeadsetActive() const {
    const LocomotionServices* services = Services();
    return services && services->headsetActive && services->headsetActive();
}

TeleportComponent* SwipeHandler::Teleport() const {
    // A tool may list the swipe control without the teleport: it then turns and flies only.
    return m_toolchain && Settings().GetBoolVariable("enableTeleport") ? m_toolchain->GetTeleport() : nullptr;
}

void SwipeHandler::ResetTeleport() const {
    if (TeleportComponent* teleport = Teleport()) teleport->Reset();
}

// True when the controller's -z axis, taken into the scene, is within 20 degrees of +z. A missing
// world or an unusable axis counts as not pointing up.
bool SwipeHandler::PointsUp(const KZ::VR::IController& controller) const {
    const LocomotionServices* services = Services();
    if (!services || !services->world) return false;
    const glm::vec3 pointing = -glm::vec3(services->world->TransformMatrix(controller.GetOrientation())[2]);
    const float length = glm::length(pointing);
    if (!(length > 0.0f) || !Finite(length)) return false;
    // Rounding can push the quotient slightly past 1, where acos gives NaN; the clamp prevents
    // that.
    const float angle = glm::degrees(std::acos(std::clamp(pointing.z / length, -1.0f, 1.0f)));
    return angle < 20.0f;
}

void SwipeHandler::Fly(float seconds) {
    const LocomotionServices* services = Services();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!services || !services->world || !controller || !Finite(seconds) || seconds <= 0.0f) return;
    // The time flown ramps the speed up over two seconds, and the recognisers set it back to zero
    // when flight ends.
    if (m_flyTime >= 2.0f)
        m_flyTime = 2.0f;
    else
        m_flyTime += seconds;
    const float factor = m_flyTime * 0.5f;
    KZ::VRWorldTransform& world = *services->world;
    glm::vec3 c(world.TransformMatrix(controller->GetOrientation())[2]);
    const float length = glm::length(c);
    if (!(length > 0.0f) || !Finite(length)) return;
    c /= length;
    const float distance = glm::distance(world.GetTransformedCenter(), world.TransformPoint(controller->GetPosition()));
    // c points backwards out of the controller, so subtracting it moves the offset the way the
    // controller points. Full speed covers the hand's distance from the centre in one second:
    // after one second of flight, with a distance of 2 and a 0.01 s frame, the step is 0.01 * 2 *
    // 0.5 = 0.01.
    world.SetOffset(world.GetOffset() - c * seconds * distance * factor);
}

void SwipeHandler::DrawFlyPointer(float seconds) {
    const LocomotionServices* services = Services();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    if (!services || !services->world || !services->geometry || !controller || !context || !context->shared) return;
    const KZ::VRWorldTransform& world = *services->world;
    const glm::vec3 start = world.TransformPoint(controller->GetPosition());
    const glm::vec3 c(world.TransformMatrix(controller->GetOrientation())[2]);
    const float length = glm::length(c);
    // A zero or non-finite axis has no direction to draw along and would spoil the division below.
    if (!(length > 0.0f) || !Finite(length)) return;
    context->shared->dashes.Draw(*services->geometry, start, start - 0.5f * c / length, 0.005f, {0, 255, 0, 255}, seconds * 10.0f,
                           true);
}

void SwipeHandler::SnapRotate(bool right) {
    const LocomotionServices* services = Services();
    if (!services || !services->world) return;
    if (!Settings().GetBoolVariable("swipeToRotate") || Settings().GetBoolVariable("demoMode")) return;
    if (services->mirrorMode && services->mirrorMode()) return;
    KZ::VRWorldTransform& world = *services->world;
    const glm::vec3 c0 = world.GetTransformedCenter();
    const float a0 = world.GetRotation();
    const float a1 = right ? a0 - glm::quarter_pi<float>() : a0 + glm::quarter_pi<float>();
    // Where the centre would go with the new angle, to move the world back by as much.
    world.SetRotation(a1);
    const glm::vec3 c1 = world.GetTransformedCenter();
    // The old angle is put back so that the animation starts from it. If the turn alone would
    // carry the centre from (1, 0) to (0.71, -0.71), the offset is moved by (0.29, 0.71) and the
    // user ends up turned on the spot.
    world.SetRotation(a0);
    world.AnimateRotationTo(a1);
    world.AnimateOffsetTo(world.GetOffset() + (c0 - c1));
}

// The checks run in order of priority: a waiting turn, flight, aiming, releasing the teleport,
// then new turns. Gestures start beyond 0.85 and mostly end below 0.2; the gap keeps a trembling
// stick from switching back and forth.
void ThumbstickSwipeHandler::Update(float seconds) {
    if (!HeadsetActive()) return;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!controller) {
        m_teleportPressed = false;
        ResetTeleport();
        return;
    }
    const glm::vec2 axis = FirstAxis(*controller);
    const float x = axis.x, y = axis.y;
    if (m_rotateLeftPending || m_rotateRightPending) {
        // The turn waits until the stick comes back towards the centre.
        if (glm::length(axis) < 0.6f) {
            SnapRotate(m_rotateRightPending);
            m_rotateLeftPending = m_rotateRightPending = false;
        }
        return;
    }
    const bool up = PointsUp(*controller);
    // Flight needs the controller pointing up to start but not to continue; it lasts until y falls
    // below 0.2. A teleport being aimed is dropped first.
    if (y > 0.85f && up && !m_blocked) {
        ResetTeleport();
        m_flying = true;
    } else if (y < 0.2f) {
        m_flying = false;
        m_flyTime = 0.0f;
    }
    if (m_flying) {
        DrawFlyPointer(seconds);
        Fly(seconds);
        return;
    }
    if (y > 0.85f && !up) {
        if (TeleportComponent* teleport = Teleport(); teleport && !m_blocked) {
            // Called again in every frame while the stick is held forward, not just at the start.
            teleport->TeleportPress();
            m_teleportPressed = true;
        }
        return;
    }
    if (y < 0.2f && m_teleportPressed) {
        // Clearing the flag afterwards makes the release happen once for each aimed teleport.
        if (TeleportComponent* teleport = Teleport()) teleport->TeleportUnpress();
        m_teleportPressed = false;
        return;
    }
    // Pushing the stick sideways gives up a teleport still being aimed, so it is not carried out
    // when the stick returns.
    if (x > 0.85f && !m_blocked) {
        m_rotateRightPending = true;
        m_teleportPressed = false;
        ResetTeleport();
    } else if (x < -0.85f && !m_blocked) {
        m_rotateLeftPending = true;
        m_teleportPressed = false;
        ResetTeleport();
    } else if (m_blocked && std::fabs(x) < 0.2f && std::fabs(y) < 0.2f) {
        // After Cancel the stick has to come near the centre on both axes before it can start a
        // new gesture.
        m_blocked = false;
    }
}

void ThumbstickSwipeHandler::Cancel() {
    ResetTeleport();
    m_blocked = true;
    // The pending flags go too, or a turn already waiting would still happen as the stick came
    // back.
    m_teleportPressed = m_rotateLeftPending = m_rotateRightPending = false;
}

bool TrackpadSwipeHandler::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int) {
    if (!controller) return false;
    // Start and current are set equal, so a touch lifted before the next Update has no length and
    // is no swipe.
    m_touchStart = m_touchCurrent = FirstAxis(*controller);
    m_cancelled = false;
    return false;
}

void TrackpadSwipeHandler::Update(float seconds) {
    if (!HeadsetActive()) {
        m_touchTime = 0.0f;
        m_touchStart = glm::vec2(0.0f);
        return;
    }
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!controller) return;
    const int pad = ButtonState(*controller, k_pad);
    if (pad == 1) {
        if (Finite(seconds) && seconds > 0.0f) m_touchTime += seconds;
        m_touchCurrent = FirstAxis(*controller);
    } else if (pad > 1) {
        // A press spoils the swipe.
        m_touchTime = 0.35f;
    }
    const int hand = controller->GetHandIndex();
    // While the teleport line from an earlier swipe is showing, raising the controller turns the
    // aim into flight without another swipe.
    if (m_teleportPressed && m_hand == 1 && hand == 1 && PointsUp(*controller) && !m_flying) {
        ResetTeleport();
        m_teleportPressed = false;
        m_flying = true;
        m_hand = hand;
    }
    // Flight goes on with the pad untouched, until a vertical swipe made while not pointing up
    // ends it.
    if (m_flying && m_hand == hand) {
        Fly(seconds);
        DrawFlyPointer(seconds);
    } else {
        m_flyTime = 0.0f;
    }
}

bool TrackpadSwipeHandler::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int) {
    const LocomotionServices* services = Services();
    const bool right = m_toolchain && m_toolchain->IsRightHand();
    const bool radialOpen = services && services->radialOpen && services->radialOpen(right);
    const glm::vec2 delta = m_touchCurrent - m_touchStart;
    const float length = glm::length(delta);
    // A touch that did not move has no direction: no swipe.
    const bool swipe = controller && !radialOpen && !m_cancelled && m_touchTime > 0.05f && m_touchTime < 0.35f &&
                       length > 0.0f && Finite(length);
    if (swipe) {
        m_hand = controller->GetHandIndex();
        const glm::vec2 u = delta / length;
        // 0.866 is the cosine of 30 degrees, so a swipe has to lie within 30 degrees of an axis. A
        // delta of (0.45, 0.1) has length 0.46 and u.x = 0.98 and turns right; (0.3, 0.3) gives
        // 0.71 on both axes and does nothing.
        if (std::fabs(u.x) > 0.866f && length > 0.4f) SnapRotate(u.x > 0.0f);
        // The sign of u.y is not looked at: swiping up and down do the same. Unlike a turn, a
        // vertical swipe has no minimum length of 0.4.
        if (std::fabs(u.y) > 0.866f) {
            bool skipTeleport = false;
            const bool up = PointsUp(*controller);
            if (up && !m_flying) {
                ResetTeleport();
                m_flying = true;
            } else if (m_flying && !up) {
                m_flying = false;
                // The swipe that ends flight is used up by that and must not also show the
                // teleport line.
                skipTeleport = true;
            }
            if (!skipTeleport && !m_flying) {
                if (TeleportComponent* teleport = Teleport()) {
                    // One vertical swipe shows the line, the next one teleports.
                    if (m_teleportPressed) {
                        teleport->TeleportUnpress();
                        m_teleportPressed = false;
                    } else {
                        teleport->TeleportPress();
                        m_teleportPressed = true;
                    }
                }
            }
        }
    }
    // Cleared after every touch, swipe or not, so that the next one starts counting from zero.
    m_touchTime = 0.0f;
    m_touchStart = glm::vec2(0.0f);
    return false;
}
