#include "volume/octreedriver/interactiveresolution.h"

#include <algorithm>
#include <cmath>

namespace {

bool SameView(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const float x = a[c][r], y = b[c][r];
            if (std::fabs(x - y) > 1e-6f * std::max(1.0f, std::max(std::fabs(x), std::fabs(y)))) return false;
        }
    return true;
}

}  // namespace

float InteractiveResolution::Choose(const glm::mat4& clipFromModel, Clock::time_point now) {
    const double sinceLast =
        m_hasLast ? std::chrono::duration<double, std::milli>(now - m_lastTime).count() : k_motionGapMs + 1.0;
    const bool moving = m_targetMs > 0.0 && m_hasLast && !SameView(clipFromModel, m_last);
    if (m_hasLast && m_lastWasCast && !m_lastWasMoving) m_fullCastMs = sinceLast;
    if (moving && m_lastWasMoving && sinceLast <= k_motionGapMs) {
        // The last frame's period was spent at the level before: too slow goes a level down
        // (two when far too slow), quick enough for the level above goes up one.
        const double ratio = sinceLast / m_targetMs;
        if (ratio > 1.0)
            m_level = std::min(m_level + (ratio > 2.5 ? 2 : 1), k_levelCount - 1);
        else if (ratio < 0.4 && m_level > 0)
            --m_level;
    } else if (moving && !m_lastWasMoving && m_level == 0) {
        // A motion starting from rest: the last full-size cast's period says where to begin.
        const double ratio = m_fullCastMs > 0.0 ? m_fullCastMs / m_targetMs
                             : sinceLast <= k_motionGapMs ? sinceLast / m_targetMs
                                                          : 1.0;
        m_level = ratio > 16.0 ? 6 : ratio > 8.0 ? 5 : ratio > 4.0 ? 4 : ratio > 2.0 ? 3 : ratio > 1.0 ? 2 : 0;
    }
    m_moving = moving;
    m_lastWasMoving = moving;
    m_lastWasCast = !moving;
    m_last = clipFromModel;
    m_lastTime = now;
    m_hasLast = true;
    return GetScale();
}

void InteractiveResolution::Skip(const glm::mat4& clipFromModel, Clock::time_point now) {
    m_moving = false;
    m_lastWasMoving = false;
    m_lastWasCast = false;
    m_last = clipFromModel;
    m_lastTime = now;
    m_hasLast = true;
}

glm::ivec2 InteractiveResolution::PassSize(const glm::ivec2& viewport, float scale) {
    if (!(scale < 1.0f)) return glm::ivec2(0);
    // Below a quarter a side the pass keeps at least 32 pixels on its short side: fewer,
    // rounded to whole multiples of 8, would shift the picture.
    if (scale < 0.25f) {
        const int shorter = std::max(1, std::min(viewport.x, viewport.y));
        scale = std::max(scale, std::min(0.25f, 32.0f / float(shorter)));
    }
    // Whole multiples of 8 pixels keep the targets' sizes few, so they are seldom remade.
    auto side = [scale](int full) { return std::max(8, int(std::lround(float(full) * scale / 8.0f)) * 8); };
    return glm::ivec2(side(viewport.x), side(viewport.y));
}
