#pragma once
// The radial menus of the two hands without graphics: where each hand's menu stands, which
// of its four sections are active and which is selected, the 200 ms grow animation, and from
// these the band's world matrix and the section markers the display queues for drawing.
// Views 4 and 5 carry a menu's band and sections, 6 and 7 (other users' menus) sections only.
#include <array>
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

class VirtualDisplayRadial {
public:
    static constexpr int k_sections = 4;
    static constexpr int k_noSection = -1;
    static constexpr int64_t k_growMilliseconds = 200;

    struct Marker {
        glm::mat4 world{1.0f};
        glm::vec4 color{0.0f};
    };
    using Markers = std::array<Marker, k_sections>;

    void SetTransform(const glm::mat4& transform, bool isRight) { Hand(isRight).transform = transform; }
    const glm::mat4& GetTransform(bool isRight) const { return Hand(isRight).transform; }
    void SetActiveSections(bool isRight, unsigned mask) { Hand(isRight).active = mask; }
    unsigned GetActiveSections(bool isRight) const { return Hand(isRight).active; }
    void SetSelected(int section, bool isRight) { Hand(isRight).selected = section; }
    int GetSelected(bool isRight) const { return Hand(isRight).selected; }
    void StartScaleTimer(bool isRight, int64_t now) { Hand(isRight).scaleStart = now; }

    // The grow factor at `now`: 0 at the timer's start, 1 from 200 ms on (and before any start).
    float GetScale(bool isRight, int64_t now) const;
    // The hand's menu plane turned to lie flat before the user, scaled by `scale`, no translation.
    glm::mat4 GetRotation(bool isRight, float scale) const;
    // The band's model matrix (before the radial content transform) at that scale.
    glm::mat4 GetBandTransform(bool isRight, float scale) const;
    // The markers of the active sections of a radial view (4 to 7); returns how many were
    // written. View 7 (another user's right hand) draws them in the menu's plane, larger when
    // selected.
    int GetMarkers(int view, float scale, Markers& out) const;

private:
    struct HandState {
        glm::mat4 transform{1.0f};
        unsigned active = 0;
        int selected = k_noSection;
        // Long enough ago that the animation is complete.
        int64_t scaleStart = INT64_MIN / 2;
    };
    HandState& Hand(bool isRight) { return isRight ? m_right : m_left; }
    const HandState& Hand(bool isRight) const { return isRight ? m_right : m_left; }

    HandState m_right;
    HandState m_left;
};
