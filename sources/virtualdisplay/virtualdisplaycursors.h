#pragma once
// The controllers' pointers on the virtual display without graphics: the ray test against the
// bands of views 1, 2, 0 and 3, and per view and controller whether a cursor is shown, where
// it is and whether a press is held; presses, releases and moves go to the GUI receivers of
// the hit view's mask. Frame thread only.
#include <array>
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "virtualdisplay/menudisplay.h"

namespace KZ {
class EventManager;
}
class VirtualDisplayLayout;

// A controller ray against the display: distance along the ray (negative: no hit), the hit
// on the band in [-1, 1] (x along the arc, y along the height), the view and the controller
// (0 right, 1 left).
struct MenuViewIntersection {
    float distance = 0.0f;
    glm::vec2 normalizedPosition{0.0f};
    int view = 0;
    int id = 0;
};

class VirtualDisplayCursors {
public:
    static constexpr int k_controllers = 2;
    static constexpr int k_slots = MenuDisplay::k_viewCount * k_controllers;

    VirtualDisplayCursors() { Reset(); }
    // Every cursor hidden, nothing pressed, no previous view.
    void Reset();
    void SetEventManager(KZ::EventManager* events) { m_events = events; }

    // The band test: the far intersection of the ray with the cylinder about M's Y axis,
    // kept when within the half angle (from -Z towards +X) and half height. No hit is
    // -FLT_MAX.
    static float IntersectCylinder(float halfAngle, float radius, float halfHeight, const glm::mat4& transform,
                                   const glm::vec3& origin, const glm::vec3& direction, glm::vec2& position);
    // The same with the band frame's inverse already at hand.
    static float IntersectCylinderInverse(float halfAngle, float radius, float halfHeight, const glm::mat4& inverse,
                                          const glm::vec3& origin, const glm::vec3& direction, glm::vec2& position);

    // Views 1, 2, 0 (while the transition is below 0.5) and 3; the nearest positive hit wins.
    // An id other than 0 or 1 is a miss that changes nothing.
    MenuViewIntersection GetIntersection(const VirtualDisplayLayout& layout, const glm::mat4& displayTransform,
                                         const glm::mat4& wristTransform, const glm::vec3& origin,
                                         const glm::vec3& direction, int id);
    // The wrist band alone (no menu open).
    MenuViewIntersection GetWristIntersection(const VirtualDisplayLayout& layout, const glm::mat4& wristTransform,
                                              const glm::vec3& origin, const glm::vec3& direction, int id);

    void CursorDown(const MenuViewIntersection& hit);
    // Releases presses this controller left on other views, then moves on the hit view.
    void CursorMove(const MenuViewIntersection& hit, const VirtualDisplayLayout& layout);
    void CursorUp(const MenuViewIntersection& hit);
    void ReleaseCursor(int id);
    void HideCursor(int id);
    int GetPrevIntersection(int id) const { return ValidId(id) ? m_previousView[static_cast<size_t>(id)] : -1; }

    bool IsCursorHidden(int view, int id) const { return Slot(view, id) < 0 || m_cursorHidden[static_cast<size_t>(Slot(view, id))]; }
    bool IsCursorPressed(int view, int id) const { return Slot(view, id) >= 0 && m_cursorPressed[static_cast<size_t>(Slot(view, id))]; }
    glm::vec2 GetHitPosition(int view, int id) const {
        return Slot(view, id) < 0 ? glm::vec2(0.0f) : m_hitPositions[static_cast<size_t>(Slot(view, id))];
    }

private:
    static bool ValidId(int id) { return id == 0 || id == 1; }
    static bool ValidHit(const MenuViewIntersection& hit) {
        return ValidId(hit.id) && hit.view >= 0 && hit.view < MenuDisplay::k_viewCount;
    }
    static int Slot(int view, int id) {
        return ValidId(id) && view >= 0 && view < MenuDisplay::k_viewCount ? view * k_controllers + id : -1;
    }
    // Tests one band and writes that view's cursor state for the controller.
    MenuViewIntersection TestView(const VirtualDisplayLayout& layout, int view, const glm::mat4& transform,
                                  const glm::vec3& origin, const glm::vec3& direction, int id);
    void SendButton(int view, int id, bool pressed);
    void ReleaseAll(int id);

    std::array<glm::vec2, k_slots> m_hitPositions{};
    std::array<bool, k_slots> m_cursorHidden{};
    std::array<bool, k_slots> m_cursorPressed{};
    std::array<int, k_controllers> m_previousView{};
    // The band frames of views 0-3 and their inverses as last used: both hands test the same
    // bands every frame, and the frames rarely change.
    std::array<glm::mat4, 4> m_frames{};
    std::array<glm::mat4, 4> m_inverses{};
    KZ::EventManager* m_events = nullptr;
};
