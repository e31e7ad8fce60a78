/*
 * Turns plain values into the region tool's choices and keeps no state between calls. Distances
 * from the hand become a handle offer with a colour, and mask ids are stepped, coloured or packed
 * into stroke flags. The radial layout is picked from a state snapshot, with a locked region
 * taking precedence over a drawn one, and a drawn one over none. The hold countdown changes only
 * the time its caller passes in.
 */
#include "toolchain/components/roitool/roitoolrules.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace {

constexpr float k_offerDistance = 0.2f;
constexpr float k_grabDistance = 0.03f;
// This is 1 / (0.2 - 0.03), so the ramp runs from 0 at the grab distance to 1 at the offer
// distance; change all three together.
constexpr float k_rampScale = 5.882353f;
const glm::vec4 k_far(15.0f, 15.0f, 255.0f, 235.0f);
const glm::vec4 k_near(255.0f, 15.0f, 15.0f, 235.0f);
const glm::ivec4 k_grabbed(25, 235, 15, 255);

RoiHandleOffer Offer(RoiHandleOffer::Kind kind, float distance) {
    RoiHandleOffer offer;
    offer.kind = kind;
    if (distance < k_grabDistance) {
        offer.highlighted = true;
        offer.colour = k_grabbed;
        return offer;
    }
    // Callers pass distances below 0.2, which keeps t between 0 and 1. At 0.115, t is about 0.5
    // and the colour lies halfway between red and blue, near (135, 15, 135, 235).
    const float t = (distance - k_grabDistance) * k_rampScale;
    offer.colour = glm::ivec4(k_near + (k_far - k_near) * t);
    return offer;
}

}  // namespace

int FindNearestPoint(const glm::vec3& position, const std::vector<glm::vec3>& points) {
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < points.size(); ++i) {
        const float d = glm::distance(position, points[i]);
        // The strict comparison keeps the first of equal points and passes over a NaN distance.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

RoiHandleOffer ChooseRoiHandle(float cornerDistance, float edgeDistance, bool locked) {
    if (locked) return {};
    if (cornerDistance < k_offerDistance && cornerDistance <= edgeDistance)
        return Offer(RoiHandleOffer::k_corner, cornerDistance);
    // Also reached when a corner is in range but an edge is nearer: corner 0.15 and edge 0.1 offer
    // the edge.
    if (edgeDistance < k_offerDistance) return Offer(RoiHandleOffer::k_edge, edgeDistance);
    return {};
}

uint16_t NextMaskId(uint16_t id, bool bitMode) {
    // The modulus also pulls ids from the wider range into bit mode: 200 gives 201 % 17 = 14.
    const uint32_t next = (uint32_t(id) + 1u) % (bitMode ? 17u : 256u);
    return uint16_t(next == 0 ? 1 : next);
}

uint16_t PreviousMaskId(uint16_t id, bool bitMode) {
    const uint16_t last = bitMode ? 16 : 255;
    // Ids beyond the range land on the last one: in bit mode 200 gives 16, and 17 gives 16 through
    // the subtraction.
    if (id <= 1 || id > last + 1) return last;
    return uint16_t(id - 1);
}

// Id 16 gives 16 and 17 gives 1. Id 0 gives 0 because C++ division truncates towards zero, so -1 %
// 16 is -1.
int MaskColourIndex(int id) { return ((id - 1) % 16) + 1; }

std::optional<uint32_t> MaskStrokeFlags(uint32_t id, bool erase, bool eraseCurrent, bool blank) {
    if (id == 0 || id > 255) return std::nullopt;
    // The id fills the low 8 bits: id 3 with erase and blank gives 3 + 512 + 4096 = 4611.
    return id | (erase ? 512u : 0u) | (eraseCurrent ? 256u : 0u) | (blank ? 4096u : 0u);
}

std::array<RoiRadialSection, 4> RoiRadialLayout(const RoiRadialState& s) {
    using A = RoiRadialAction;
    std::array<RoiRadialSection, 4> out;
    if (s.locked) {
        // The label names what the next click brings, so it must match the 0, 1, 2 order of
        // CycleMaskVisibility.
        out[0] = {s.visibility == 0 ? "show.pvr" : "hide.pvr",
                  s.visibility == 0 ? "Show Masks" : (s.visibility == 1 ? "Hide Unmasked" : "Hide Masks"),
                  A::CycleVisibility};
        switch (s.mode) {
            case k_maskPaint:
            case k_maskSelect:
                out[3] = {"next_icon.pvr", "Next Mask", A::NextMask};
                out[2] = {"previous_icon.pvr", "Previous Mask", A::PreviousMask};
                break;
            case k_maskMerge:
                out[2] = {"Transformation_ResetMesh.pvr", "Rest Mask ID", A::ClearPick};
                if (!s.blockMode) out[3] = {"previous_icon.pvr", "Undo", A::Undo};
                break;
            case k_maskDelete:
                if (!s.blockMode) out[3] = {"previous_icon.pvr", "Undo", A::Undo};
                break;
            case k_maskDilate:
                out[2] = {"checkMark.pvr", "Limit to Current Volume Size", A::LimitDilation};
                out[3] = {"Transformation_ResetMesh.pvr", "Reset Limit", A::ResetLimit};
                break;
            default: break;
        }
        return out;
    }
    if (s.drawn) {
        out[3] = {"checkMark.pvr", s.blockMode ? "Lock ROI" : "Save ROI", A::Lock};
        out[2] = {"x.pvr", "Discard ROI", A::Discard};
        if (!s.blockMode) out[1] = {"checkMark.pvr", "Save ROI for Overlapping Masks", A::SaveOverlapping};
        return out;
    }
    // Sections left unset keep the action None, so here the whole menu is empty.
    if (s.attached || s.multiplayer) return out;
    out[0] = {"checkMark.pvr", "Force Rendering at Maximum Depth", A::MaximumDepth};
    out[1] = {"checkMark.pvr", "Force Rendering and Masking at Highest Resolution", A::HighestResolution};
    out[3] = {"checkMark.pvr", "Mask Block Rendering Only Mode", A::BlockOnly};
    return out;
}

HoldStep AdvanceHold(float& holdTime, float threshold, bool triggerHeld, float dt, bool advance) {
    if (!triggerHeld) return HoldStep::k_cancelled;
    if (advance && std::isfinite(dt) && dt > 0.0f) holdTime += dt;
    // The threshold must be exceeded, not just reached. Cancelling leaves holdTime as it was.
    return holdTime > threshold ? HoldStep::k_fired : HoldStep::k_filling;
}

bool ParseMenuInteger(const std::string& text, int& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    int parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    // Text such as "12a" stops before the end and is refused, as are leading spaces, a plus sign
    // and numbers too large for int. On failure value keeps its old content.
    if (result.ec != std::errc() || result.ptr != end || text.empty()) return false;
    value = parsed;
    return true;
}
