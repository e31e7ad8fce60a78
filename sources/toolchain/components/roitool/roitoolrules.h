#pragma once
// The region tool's decisions that depend on values alone: which box handle the hand offers
// and in what colour, how mask ids step, which colour a mask id has, the flags of a shared
// stroke, what the radial menu holds in each state, and the hold-to-confirm countdowns.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Mask edit modes of the region manager.
enum RoiMaskMode : int { k_maskPaint = 0, k_maskSelect = 1, k_maskMerge = 2, k_maskDelete = 3, k_maskDilate = 4 };

// The index of the nearest point (the first of equal ones), -1 for none.
int FindNearestPoint(const glm::vec3& position, const std::vector<glm::vec3>& points);

// The handle a hand offers: a corner within 0.2 of the tip that is no farther than the nearest
// edge midpoint, else such an edge, else none; highlighted (grabbed by the trigger) below 0.03.
struct RoiHandleOffer {
    enum Kind { k_none, k_corner, k_edge };
    Kind kind = k_none;
    bool highlighted = false;
    glm::ivec4 colour{0};
};
RoiHandleOffer ChooseRoiHandle(float cornerDistance, float edgeDistance, bool locked);

// Next and previous mask id: 1 to 16 in bit mode, 1 to 255 otherwise; stepping back from
// the first id (or from 0) gives the last.
uint16_t NextMaskId(uint16_t id, bool bitMode);
uint16_t PreviousMaskId(uint16_t id, bool bitMode);
// The indexed colour number of a mask id: ((id - 1) mod 16) + 1, id 0 giving 0.
int MaskColourIndex(int id);

// The flags of a shared mask stroke; none for an id that the stroke's 8 id bits cannot hold
// (0 or above 255), which would otherwise turn into the erase or blank bits.
std::optional<uint32_t> MaskStrokeFlags(uint32_t id, bool erase, bool eraseCurrent, bool blank);

// What a radial section does.
enum class RoiRadialAction {
    None,
    CycleVisibility,
    NextMask,
    PreviousMask,
    ClearPick,
    Undo,
    LimitDilation,
    ResetLimit,
    Lock,
    Discard,
    SaveOverlapping,
    MaximumDepth,
    HighestResolution,
    BlockOnly,
};
struct RoiRadialSection {
    std::string icon;
    std::string label;
    RoiRadialAction action = RoiRadialAction::None;
};
struct RoiRadialState {
    bool locked = false;
    bool drawn = false;
    int mode = k_maskPaint;
    int visibility = 1;
    bool blockMode = false;
    bool attached = false;
    bool multiplayer = false;
};
// Sections 0 up, 1 down, 2 left, 3 right.
std::array<RoiRadialSection, 4> RoiRadialLayout(const RoiRadialState& state);

// One frame of a hold to confirm: the hold time grows while the watched trigger stays pressed
// and fires once it passes the threshold; the first frame without the trigger cancels. `advance`
// false holds the time where it is (a trim while dilating); steps that are not finite and
// positive add nothing. Ending the countdown (flag and time) is the caller's.
enum class HoldStep { k_filling, k_fired, k_cancelled };
HoldStep AdvanceHold(float& holdTime, float threshold, bool triggerHeld, float dt, bool advance = true);
// Percent of the threshold, for the progress bar.
inline float HoldPercent(float holdTime, float threshold) {
    return threshold > 0.0f ? holdTime / threshold * 100.0f : 0.0f;
}

// Reads a whole decimal number from menu text; false for anything else.
bool ParseMenuInteger(const std::string& text, int& value);
