/*
 * Runs aiming from press to jump. A press starts aiming and the hold clock, and each update ages
 * that clock, redraws the arc and judges its landing point. A long enough release only raises a
 * flag and restarts the clock, so a later update makes the move. The target counts only inside the
 * walking area, and it keeps following the hand until the jump.
 */
#include "toolchain/teleportcomponent.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzgui/kzguiloader.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/controllerinput.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/toolchain.h"
#include "tutorial/tutorial.h"

namespace {

// Truncates rather than rounds, so 0.5 gives 127; alpha is dropped.
glm::ivec3 Bytes(const glm::vec4& colour) {
    return {static_cast<int>(colour.r * 255.0f), static_cast<int>(colour.g * 255.0f), static_cast<int>(colour.b * 255.0f)};
}

}  // namespace

const LocomotionServices* TeleportComponent::Services() const { return GetLocomotionServices(m_toolchain); }

bool TeleportComponent::Blocked() const {
    const LocomotionServices* services = Services();
    return Settings().GetBoolVariable("demoMode") || (services && services->mirrorMode && services->mirrorMode());
}

void TeleportComponent::Init(const pugi::xml_node&) {
    m_active = false;
    m_snappedToChair = false;
    m_holdMs = 0;
}

void TeleportComponent::Reset() {
    m_holdMs = 0;
    m_active = m_targetValid = m_teleportOnRelease = false;
}

void TeleportComponent::TeleportPress() {
    if (Blocked()) return;
    // Cleared before the m_active test: a press during the wait after a release calls off that
    // jump and aiming simply goes on, with the clock running from the release.
    m_teleportOnRelease = false;
    if (m_active) return;
    m_active = true;
    m_targetValid = false;
    // A far-off point, so that the first aimed frame normally pulses.
    m_lastHapticTarget = glm::vec3(-100.0f);
    m_holdMs = 0;
    const LocomotionServices* services = Services();
    if (services && services->tutorial && services->tutorial->IsRunning()) services->tutorial->OnEvent("TeleportPress");
}

void TeleportComponent::TeleportUnpress() {
    if (Blocked()) {
        m_active = m_targetValid = false;
        return;
    }
    // Exactly 100 ms still cancels. Past that m_active stays true, so the arc is still drawn and
    // the target still updated while the jump waits.
    if (m_holdMs > k_holdMilliseconds)
        m_teleportOnRelease = true;
    else
        m_active = m_targetValid = m_teleportOnRelease = false;
    m_holdMs = 0;
    const LocomotionServices* services = Services();
    if (services && services->tutorial && services->tutorial->IsRunning()) services->tutorial->OnEvent("TeleportUnpress");
}

void TeleportComponent::Pulse(float strength) const {
    if (m_toolchain && m_toolchain->m_controller) HapticPulse(*m_toolchain->m_controller, strength);
}

// Takes the first chair in list order within reach, not the nearest. The distance counts height
// too: a seat 0.3 above the floor hit is caught only within about 0.26 sideways.
void TeleportComponent::SnapToChair(const LocomotionServices& services) {
    m_snappedToChair = false;
    if (!services.tableMode || !services.tableMode() || !services.chairs) return;
    services.chairs(m_chairs);
    for (const glm::mat4& chair : m_chairs) {
        const glm::vec3 seat(chair[3]);
        if (glm::distance(m_target, seat) < k_chairSnap) {
            m_target = seat;
            m_chairTransform = chair;
            m_snappedToChair = true;
            if (services.highlightChair) services.highlightChair(chair);
            return;
        }
    }
}

void TeleportComponent::Update(float seconds) {
    // Fractions of a millisecond are lost (0.0111 s adds 11), and a negative or non-finite time
    // adds nothing. The cap keeps the product at 1e9, which fits an int32_t; the sum below
    // saturates instead of overflowing.
    const int32_t step = std::isfinite(seconds) && seconds > 0.0f ? static_cast<int32_t>(std::min(seconds, 1e6f) * 1000.0f) : 0;
    m_holdMs = m_holdMs > INT32_MAX - step ? INT32_MAX : m_holdMs + step;
    // The second wait, counted from the release: at 11 ms a frame the tenth update (110) jumps. It
    // uses the target of the previous update, as this frame's arc is not stepped yet; an invalid
    // target ends aiming without a move.
    if (m_teleportOnRelease && m_holdMs > k_holdMilliseconds) {
        if (m_active && m_targetValid) Teleport();
        m_active = m_targetValid = m_teleportOnRelease = false;
    }
    if (!m_active) return;
    const LocomotionServices* services = Services();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!controller || !services || !services->world) {
        // A tool without its controller ends aiming instead of drawing.
        Reset();
        return;
    }
    const KZ::VRWorldTransform& world = *services->world;
    const glm::vec3 start = world.TransformPoint(controller->GetTipPosition());
    const glm::vec3 direction = -glm::vec3(world.TransformMatrix(controller->GetPoseMatrix())[2]);
    m_arc.SetStartAndDirection(start, direction);
    // Must precede GetHitPoint, since stepping the dashes is what finds the crossing, even with a
    // null renderer. The line wears the colour set last frame, because this frame's depends on the
    // hit.
    m_arc.Draw(services->geometry, seconds);
    m_target = m_arc.GetHitPoint();
    // Snapping comes before the area test, so a seat outside the area is refused as well.
    SnapToChair(*services);

    KZ::GUILoader& gui = KZ::GUILoader::GetInstance();
    const glm::ivec3 accent = Bytes(gui.GetColorVariable("Accent"));
    const glm::ivec3 teleport =
        Bytes(gui.GetColorVariable(Settings().GetBoolVariable("useColorBlindMode") ? "Accent" : "GreenTeleport"));
    // Without a walkingArea callback both corners stay zero, and any target off the origin in x or
    // y counts as outside.
    glm::vec3 min(0.0f), max(0.0f);
    if (services->walkingArea) services->walkingArea(min, max);
    const bool outside = m_target.x < min.x || m_target.y < min.y || m_target.x > max.x || m_target.y > max.y ||
                         m_target.x == TeleportArc::k_noHit;
    // Measured from the last pulse, not the last frame, so a slow sweep still ticks about every
    // 0.3. Losing the floor ticks once, as the no-hit point then stays put.
    if (glm::distance(m_target, m_lastHapticTarget) > 0.3f) {
        m_lastHapticTarget = m_target;
        HapticPulse(*controller, 0.5f);
    }
    glm::ivec3 colour = outside ? glm::ivec3(100, 10, 10) : (m_snappedToChair ? teleport : accent);
    m_targetValid = !outside;
    // Aimed upwards the line greys out towards green.
    const float length = glm::length(direction);
    // The clamp keeps rounding from pushing acos out of its domain; a zero direction is treated as
    // level.
    const float cosine = length > 0.0f ? std::clamp(direction.z / length, -1.0f, 1.0f) : 0.0f;
    const float angle = std::acos(cosine) * 57.29578f;
    if (angle < 90.0f) {
        // The blend is 0 at 90 degrees and full at 20 or less, where the colour is (0, 50, 0). At
        // 55 degrees f is 0.5, and (200, 100, 40) becomes (100, 75, 20).
        const float f = std::min(1.0f, 1.0f - (angle - 20.0f) / 70.0f);
        colour = {static_cast<int>(static_cast<float>(colour.r) * (1.0f - f)),
                  static_cast<int>(static_cast<float>(colour.g) + (50.0f - static_cast<float>(colour.g)) * f),
                  static_cast<int>(static_cast<float>(colour.b) * (1.0f - f))};
    }
    m_arc.SetColor(colour.r, colour.g, colour.b);
    GeometryRenderer* renderer = services->geometry;
    if (!renderer) return;
    // An outside target is marked too, in its dark red.
    if (m_target.x != TeleportArc::k_noHit) {
        const glm::ivec4 marker(colour, 200);
        const glm::vec3 t = m_target;
        renderer->AddVertex({t.x + 0.2f, t.y + 0.2f, t.z + 0.05f}, 0.05f, marker);
        renderer->AddVertex({t.x - 0.2f, t.y - 0.2f, t.z + 0.05f}, 0.05f, marker);
        renderer->EndCylinderStrip();
        renderer->AddVertex({t.x + 0.2f, t.y - 0.2f, t.z + 0.05f}, 0.05f, marker);
        renderer->AddVertex({t.x - 0.2f, t.y + 0.2f, t.z + 0.05f}, 0.05f, marker);
        renderer->EndCylinderStrip();
    }
    DrawFloor(*renderer, min, max, accent);
}

void TeleportComponent::DrawFloor(GeometryRenderer& renderer, const glm::vec3& min, const glm::vec3& max,
                                  const glm::ivec3& colour) {
    const glm::ivec4 c(colour, 255);
    // The two remaining corners take the mean height, which keeps a sloping outline flat: heights
    // 0 and 0.2 give 0.1.
    const float m = (min.z + max.z) * 0.5f;
    renderer.AddVertex({max.x, max.y, max.z + 0.01f}, 0.005f, c);
    renderer.AddVertex({max.x, min.y, m + 0.01f}, 0.005f, c);
    renderer.AddVertex({min.x, min.y, min.z + 0.01f}, 0.005f, c);
    renderer.AddVertex({min.x, max.y, m + 0.01f}, 0.005f, c);
    renderer.AddVertex({max.x, max.y, max.z + 0.01f}, 0.005f, c);
    renderer.EndLineStrip();
    // A room given as not finite or absurdly large draws no grid rather than millions of crosses.
    const float spanX = max.x - min.x, spanY = max.y - min.y;
    // The outline is already drawn by now. An area of 100 by 70 would need 250 x 175 = 43750
    // crosses and gets none.
    if (!(spanX > 0.0f) || !(spanY > 0.0f) || !std::isfinite(spanX) || !std::isfinite(spanY) ||
        (spanX / k_gridStep) * (spanY / k_gridStep) > static_cast<float>(k_maxGridCrosses))
        return;
    const float arm = 0.015f;
    for (int i = 0;; ++i) {
        // Computed from the index, so rounding does not pile up over a long row. A side of 1.2
        // from 0 gets crosses at 0.2, 0.6 and 1.0.
        const float gx = min.x + 0.2f + k_gridStep * static_cast<float>(i);
        if (!(gx < max.x)) break;
        for (int j = 0;; ++j) {
            const float gy = min.y + 0.2f + k_gridStep * static_cast<float>(j);
            if (!(gy < max.y)) break;
            renderer.AddVertex({gx + arm, gy, 0.01f}, 0.003f, c);
            renderer.AddVertex({gx - arm, gy, 0.01f}, 0.003f, c);
            renderer.EndLineStrip();
            renderer.AddVertex({gx, gy + arm, 0.01f}, 0.003f, c);
            renderer.AddVertex({gx, gy - arm, 0.01f}, 0.003f, c);
            renderer.EndLineStrip();
        }
    }
}

void TeleportComponent::Teleport() {
    const LocomotionServices* services = Services();
    if (!services || !services->world) return;
    KZ::VRWorldTransform& world = *services->world;
    // The move is relative to the user's centre, not the world origin: from (1, 2) to a target at
    // (3, 5) the offset grows by (2, 3). Height stays as it is unless a branch below sets dz.
    const glm::vec3 d = m_target - world.GetTransformedCenter();
    float dz = 0.0f;
    if (m_snappedToChair) {
        if (services->selectChair) services->selectChair(m_chairTransform);
        Pulse(1.0f);
        dz = d.z + 1.2f;
    } else if (services->vrState && services->vrState() == 2) {
        dz = m_target.z;
    }
    world.AnimateOffsetTo(world.GetOffset() + glm::vec3(d.x, d.y, dz));
}
