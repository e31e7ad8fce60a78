/*
 * Turns a program's current uniform values into a ShowRule and tests a block's value range and
 * cell maxima against it. ShowRule::FromProgram asks OpenGL and so needs the program's context
 * current; FindShownBox works on the CPU alone. Wherever knowledge is lacking the answer is the
 * whole block, so a block is cut down only on evidence.
 */
#include "volume/octreedriver/shownbox.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <limits>

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "volume/octreedriver/blockvaluerange.h"
#include "rendering/kzshader/kzshader.h"

namespace {

// The uniform's current value, or `fallback` when the program has no such uniform (it was
// compiled away, so it compares nothing).
template <int N>
glm::vec4 Read(const KZ::Shader& program, const char* name, const glm::vec4& fallback) {
    const int location = program.GetUniform(name).location;
    if (location == -1) return fallback;
    // Four floats whatever N is, since OpenGL writes as many components as the uniform has, not as
    // many as the caller wants.
    float v[4] = {fallback.x, fallback.y, fallback.z, fallback.w};
    glGetUniformfv(program.GetProgramID(), location, v);
    glm::vec4 out = fallback;
    for (int i = 0; i < N; ++i) out[i] = v[i];
    return out;
}

}  // namespace

ShowRule ShowRule::FromProgram(const KZ::Shader& program) {
    ShowRule rule;
    // Without a program or a threshold uniform the rule stays Everything, which FindShownBox
    // answers with the whole block.
    if (program.GetProgramID() == KZ::Shader::k_noProgram || program.GetUniform("u_threshold").location == -1) return rule;
    const float big = 1e30f;
    const glm::vec4 threshold = Read<2>(program, "u_threshold", glm::vec4(-big, big, 0.0f, 0.0f));
    if (program.GetUniform("u_isoValue").location != -1) {
        // The surface is where channel 0 is at least the surface value, inside the threshold.
        const float iso = Read<1>(program, "u_isoValue", glm::vec4(0.0f)).x;
        rule.kind = Kind::Surface;
        rule.atLeast[0] = std::max(iso, threshold.x);
        // A surface has no strict lower comparison, so this one is set to pass for every finite
        // value.
        rule.above[0] = -std::numeric_limits<float>::infinity();
        rule.atMost[0] = threshold.y;
        return rule;
    }
    const glm::vec4 window = Read<2>(program, "u_window", glm::vec4(-big, big, 0.0f, 0.0f));
    rule.kind = Kind::Strength;
    // Channel colours: each channel's own range narrows the common one, as the shader does.
    const bool perChannel = program.GetUniform("u_thresholdLow").location != -1;
    rule.channels = perChannel ? 4 : 1;
    const glm::vec4 thresholdLow = Read<4>(program, "u_thresholdLow", glm::vec4(-big));
    const glm::vec4 thresholdHigh = Read<4>(program, "u_thresholdHigh", glm::vec4(big));
    const glm::vec4 windowLow = Read<4>(program, "u_windowLow", glm::vec4(-big));
    const glm::vec4 windowHigh = Read<4>(program, "u_windowHigh", glm::vec4(big));
    for (int c = 0; c < rule.channels; ++c) {
        float tx = threshold.x, ty = threshold.y, wx = window.x, wy = window.y;
        if (perChannel) {
            tx = std::max(tx, thresholdLow[c]);
            ty = std::min(ty, thresholdHigh[c]);
            // Needs the narrowed ty. A common range of 0.2 to 0.6 with a channel range of 0.7 to
            // 1.0 gives tx = 0.7 and ty = 0.6, so tx drops to 0.6 and just the value 0.6 passes.
            tx = std::min(tx, ty);
            wx = std::max(wx, windowLow[c]);
            // The window's end only caps its start and is not stored: values above the window
            // still count as showing.
            wy = std::min(wy, windowHigh[c]);
            wx = std::min(wx, wy);
        }
        rule.atLeast[c] = tx;
        rule.above[c] = wx;
        rule.atMost[c] = ty;
    }
    return rule;
}

bool ShowRule::RangeMayShow(float low, float high, int c) const {
    // Tests the ends of the range, not actual values, so true means "possibly". With atLeast 0.3,
    // above 0.1 and atMost 0.9, a range of 0.2 to 0.4 passes through its upper end.
    return high >= atLeast[c] && high > above[c] && low <= atMost[c];
}

ShownBox FindShownBox(const BlockValueRange& range, const glm::ivec3& textureSize, const ShowRule& rule) {
    ShownBox box;
    if (rule.kind == ShowRule::Kind::Everything || !range.IsKnown()) return box;
    bool block = false;
    // One passing channel is enough to keep the block.
    for (int c = 0; c < rule.channels; ++c) block = block || rule.RangeMayShow(range.min[c], range.max[c], c);
    if (!block) {
        box.empty = true;
        return box;
    }
    const glm::ivec3 count = range.cellCount;
    // Cell maxima that do not match the cell count cannot be placed, so the whole block is kept.
    if (range.cellMax.size() != size_t(count.x) * size_t(count.y) * size_t(count.z) || range.cellMax.empty() ||
        glm::any(glm::lessThanEqual(textureSize, glm::ivec3(0))))
        return box;
    glm::ivec3 low(count), high(-1);
    size_t i = 0, showing = 0;
    for (int z = 0; z < count.z; ++z)
        for (int y = 0; y < count.y; ++y)
            for (int x = 0; x < count.x; ++x, ++i) {
                const glm::vec4& m = range.cellMax[i];
                bool show = false;
                // Cells hold maxima only. The very low lower end keeps the atMost test from
                // rejecting a cell whose smaller values might still show.
                for (int c = 0; c < rule.channels && !show; ++c) show = rule.RangeMayShow(-1e30f, m[c], c);
                if (!show) continue;
                ++showing;
                low = glm::min(low, glm::ivec3(x, y, z));
                high = glm::max(high, glm::ivec3(x, y, z));
            }
    // The block's range passed, yet no single cell did: the finer test wins.
    if (high.x < 0) {
        box.empty = true;
        return box;
    }
    box.everyCell = showing == range.cellMax.size();
    // Cell k spans texture points k * side / size to (k + 1) * side / size.
    const glm::vec3 size(textureSize);
    const float side = float(BlockValueRange::k_cellSide);
    box.min = glm::vec3(low) * side / size;
    // The last cell may reach past the texture, hence the limit of 1. If the cell side were 8 and
    // the texture 64 wide, cells 2 to 4 would span 0.25 to 0.625.
    box.max = glm::min(glm::vec3(high + 1) * side / size, glm::vec3(1.0f));
    return box;
}
