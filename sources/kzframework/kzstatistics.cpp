/*
 * Gathers draw calls and triangles in plain counters that Update publishes to relaxed atomics and
 * then clears, while the frame rate is averaged over windows of just over a second.
 */
#include "kzframework/kzstatistics.h"

#include "kzframework/kzassert.h"

namespace KZ {

Statistics& Statistics::GetInstance() {
    static Statistics s_instance;
    return s_instance;
}

void Statistics::AddTriangles(int count) {
    if (count < 0) {
        QVWARN("Negative triangle count %d ignored", count);
        return;
    }
    m_triangles += count;
}

void Statistics::Update(float seconds) {
    // A clock that stepped back (or a NaN) must not poison the running average.
    if (!(seconds >= 0.0f)) {
        QVWARN("Frame time %f ignored", static_cast<double>(seconds));
        seconds = 0.0f;
    }
    ++m_frames;
    m_seconds += seconds;
    // Three frames of 0.4 s make 1.2 s and publish 2.5; until then readers keep the previous rate.
    if (m_seconds > 1.0f) {
        m_fps.store(static_cast<float>(m_frames) / m_seconds, std::memory_order_relaxed);
        m_frames = 0;
        m_seconds = 0.0f;
    }
    m_lastDrawCalls.store(m_drawCalls, std::memory_order_relaxed);
    m_lastTriangles.store(m_triangles, std::memory_order_relaxed);
    m_drawCalls = 0;
    m_triangles = 0;
}

}  // namespace KZ
