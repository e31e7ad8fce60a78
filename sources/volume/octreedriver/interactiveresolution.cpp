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
    const double aim = GetAimMs();
    if (moving && m_lastWasMoving && sinceLast <= k_motionGapMs) {
        // The last frame's period was spent at the level before. Over the target: a level
        // down at once (two when far over). Over the aim lately (one slow frame is smoothed
        // away): a level down. Up only where the level above is expected within the aim, so
        // that the size does not swing between a quick level and one at the target.
        const double lately = Remember(m_level, sinceLast, now);
        if (sinceLast > m_targetMs)
            m_level = std::min(m_level + (sinceLast > 2.5 * m_targetMs ? 2 : 1), k_levelCount - 1);
        else if (lately > aim)
            m_level = std::min(m_level + 1, k_levelCount - 1);
        else if (m_level > 0 && ExpectedAbove(m_level, now) <= aim)
            --m_level;
    } else if (moving && !m_lastWasMoving && m_level == 0) {
        // A motion starting from rest: the last full-size cast's period says where to begin.
        const double ratio = m_fullCastMs > 0.0 ? m_fullCastMs / aim
                             : sinceLast <= k_motionGapMs ? sinceLast / aim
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

bool InteractiveResolution::IsRecent(int level, Clock::time_point now) const {
    const Measured& m = m_measured[level];
    return m.ms > 0.0 && std::chrono::duration<double, std::milli>(now - m.at).count() <= k_rememberMs;
}

double InteractiveResolution::Remember(int level, double ms, Clock::time_point now) {
    Measured& m = m_measured[level];
    m.ms = IsRecent(level, now) ? 0.5 * (m.ms + ms) : ms;
    m.at = now;
    return m.ms;
}

double InteractiveResolution::ExpectedAbove(int level, Clock::time_point now) const {
    if (IsRecent(level - 1, now)) return m_measured[level - 1].ms;
    // Only the volume pass grows with its work (pixels times steps). How much of this level's
    // period is the pass: told by the level below this one, when measured lately; else by the
    // full-size cast the motion began after, whose scene may have cost more (the larger
    // guess); else the whole period is taken for the pass.
    const double here = m_measured[level].ms;
    double pass = here;
    if (level + 1 < k_levelCount && IsRecent(level + 1, now))
        pass = (here - m_measured[level + 1].ms) / (1.0 - Work(level + 1) / Work(level));
    else if (m_fullCastMs > here)
        pass = (m_fullCastMs - here) / (1.0 / Work(level) - 1.0);
    pass = std::clamp(pass, 0.25 * here, here);
    return here + pass * (Work(level - 1) / Work(level) - 1.0);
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
