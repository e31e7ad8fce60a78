/*
 * Turns an element's layout rules into a rectangle inside its parent, with y growing upwards. It
 * works in four passes over the same rules: edges, then sizes, then aspect ratio, then centring.
 * Each pass relies on what the earlier ones settled, tracked by the four has flags, so the passes
 * cannot be reordered.
 */
#include "rendering/kzgui/kzguitypes.h"

namespace KZ {

namespace {

bool IsHorizontal(GUIAnchor anchor) {
    return anchor == GUIAnchor::Left || anchor == GUIAnchor::Right || anchor == GUIAnchor::Width ||
           anchor == GUIAnchor::CenterLeft || anchor == GUIAnchor::CenterRight;
}

}  // namespace

GUIRect ResolveLayout(const std::vector<GUILayoutConstraint>& rules, const GUIRect& parent, const glm::vec2& pixelSize,
                      const glm::vec2& pointsPerPixel, uint32_t* faults) {
    const float parentWidth = parent.Width();
    const float parentHeight = parent.Height();
    uint32_t found = 0;
    auto distance = [&](const GUILayoutConstraint& rule) {
        const bool horizontal = IsHorizontal(rule.anchor);
        switch (rule.unit) {
            // Percent of the parent's size on the rule's axis: 25 in a parent 800 wide gives 200.
            case GUIUnit::Rel: return (horizontal ? parentWidth : parentHeight) * rule.value * 0.01f;
            case GUIUnit::Pt: {
                const float points = horizontal ? pointsPerPixel.x : pointsPerPixel.y;
                if (points == 0.0f) {
                    found |= k_layoutFaultZeroPoints;
                    return 0.0f;
                }
                // With 1000 points across 2000 pixels, a rule of 50 points gives 50 / 1000 * 2000
                // = 100.
                return rule.value / points * (horizontal ? pixelSize.x : pixelSize.y);
            }
            default: return rule.value;
        }
    };
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    bool hasL = false, hasT = false, hasR = false, hasB = false;
    // Edges: a later rule of one anchor overrides an earlier one.
    for (const GUILayoutConstraint& rule : rules) {
        switch (rule.anchor) {
            case GUIAnchor::Left: l = parent.left + distance(rule), hasL = true; break;
            // Right and top distances count inwards: 10 from a right edge at 800 puts the edge at
            // 790.
            case GUIAnchor::Right: r = parent.right - distance(rule), hasR = true; break;
            case GUIAnchor::Top: t = parent.top - distance(rule), hasT = true; break;
            case GUIAnchor::Bottom: b = parent.bottom + distance(rule), hasB = true; break;
            default: break;
        }
    }
    // Sizes fill in the edge that is missing.
    for (const GUILayoutConstraint& rule : rules) {
        // A width counts only while an edge is missing; with both edges set it is ignored, and
        // with neither the element starts at the parent's left edge.
        if (rule.anchor == GUIAnchor::Width) {
            const float w = distance(rule);
            if (hasL && !hasR) r = l + w;
            else if (hasR && !hasL) l = r - w;
            else if (!hasL && !hasR) l = parent.left, r = l + w;
            // Marking both edges makes the first width win over later ones and tells the aspect
            // pass that the width is settled.
            hasL = hasR = true;
        } else if (rule.anchor == GUIAnchor::Height) {
            const float h = distance(rule);
            if (hasT && !hasB) b = t - h;
            else if (hasB && !hasT) t = b + h;
            else if (!hasT && !hasB) t = parent.top, b = t - h;
            hasT = hasB = true;
        }
    }
    for (const GUILayoutConstraint& rule : rules) {
        if (rule.anchor != GUIAnchor::ConstAspect) continue;
        const float a = rule.value;
        if (a == 0.0f) {
            found |= k_layoutFaultZeroAspect;
            continue;
        }
        // With just one vertical edge known, the height comes from the width: 200 wide at aspect 2
        // is 100 high.
        if (hasT != hasB) {
            if (hasT) b = t - (r - l) / a, hasB = true;
            else t = b + (r - l) / a, hasT = true;
            continue;
        }
        // Otherwise the width comes from the height: 100 high at aspect 1.5 is 150 wide.
        const float h = t - b;
        if (hasL && !hasR) r = l + h * a, hasR = true;
        else if (hasR && !hasL) l = r - h * a, hasL = true;
        else if (!hasL && !hasR) l = 0.0f, r = h * a, hasL = hasR = true;
    }
    // Centring moves the rectangle and keeps its size: a width of 100 centred 400 from a left edge
    // at 0 spans 350 to 450.
    for (const GUILayoutConstraint& rule : rules) {
        const float w = r - l;
        const float h = t - b;
        switch (rule.anchor) {
            case GUIAnchor::CenterLeft: l = parent.left + distance(rule) - w * 0.5f, r = l + w; break;
            case GUIAnchor::CenterRight: l = parent.right - distance(rule) - w * 0.5f, r = l + w; break;
            case GUIAnchor::CenterBottom: b = parent.bottom + distance(rule) - h * 0.5f, t = b + h; break;
            case GUIAnchor::CenterTop: b = parent.top - distance(rule) - h * 0.5f, t = b + h; break;
            default: break;
        }
    }
    // Faults are added to the caller's bits, so one variable can collect them over several calls.
    if (faults) *faults |= found;
    return {l, t, r, b};
}

}  // namespace KZ
