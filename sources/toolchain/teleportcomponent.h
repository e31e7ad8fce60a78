#pragma once
// Teleport by pointing: while aiming, the arc runs from the controller to the floor, the target
// is marked (snapped to a chair of the room's table within 0.4), the walking area and a floor
// grid are shown; a release after more than 100 ms of aiming moves the user there with an
// animation once 100 ms more have passed, a shorter one cancels. The swipe gestures press and
// release it; it takes no buttons itself. Frame thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "toolchain/teleportarc.h"
#include "toolchain/toolcomponent.h"

struct LocomotionServices;

class TeleportComponent : public ToolComponent {
public:
    using TypeFamily = TeleportComponent;
    // Hold longer than this (and wait as long after the release) for a teleport.
    static constexpr int32_t k_holdMilliseconds = 100;
    static constexpr float k_chairSnap = 0.4f;
    // The floor grid's spacing and the size of its crosses.
    static constexpr float k_gridStep = 0.4f;
    // Crosses beyond this many a frame are left out (a walking area of 80 x 80 m).
    static constexpr int32_t k_maxGridCrosses = 40000;

    using ToolComponent::ToolComponent;
    void Init(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() const override { return false; }

    void TeleportPress();
    void TeleportUnpress();
    // Ends aiming without a teleport.
    void Reset();

    bool IsActive() const { return m_active; }
    bool IsTargetValid() const { return m_targetValid; }
    bool IsSnappedToChair() const { return m_snappedToChair; }
    bool WillTeleport() const { return m_teleportOnRelease; }
    const glm::vec3& GetTarget() const { return m_target; }
    const TeleportArc& GetArc() const { return m_arc; }
    int32_t GetHoldMilliseconds() const { return m_holdMs; }

    // Draws the walking area's outline and the floor grid with the colour (alpha 255): the
    // per-frame geometry of aiming, apart for the benchmark.
    static void DrawFloor(GeometryRenderer& renderer, const glm::vec3& min, const glm::vec3& max, const glm::ivec3& colour);

private:
    const LocomotionServices* Services() const;
    bool Blocked() const;
    void Teleport();
    void Pulse(float strength) const;
    void SnapToChair(const LocomotionServices& services);

    glm::vec3 m_target{0.0f};
    glm::mat4 m_chairTransform{1.0f};
    TeleportArc m_arc;
    bool m_active = false;
    bool m_targetValid = false;
    bool m_teleportOnRelease = false;
    bool m_snappedToChair = false;
    int32_t m_holdMs = 0;
    glm::vec3 m_lastHapticTarget{0.0f};
    // Refilled each frame: no allocation once it has grown.
    std::vector<glm::mat4> m_chairs;
};
