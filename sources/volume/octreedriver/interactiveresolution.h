#pragma once
// The size the volume is ray-cast at while the view moves. A moving view is drawn into a
// smaller target, scaled up by the composite, so that turning the camera keeps its frame
// rate; a still view (the same view as the frame before) is always drawn at full size, so
// the picture the user stops at is the full-quality one. The size follows the measured
// frame period: halving the pixel count at a time while frames are too slow, growing back
// while they are quick.
#include <chrono>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

class InteractiveResolution {
public:
    using Clock = std::chrono::steady_clock;

    // Scales of each side, each step about half the pixels of the one before.
    // The smallest keep a dense volume turning on a software renderer.
    static constexpr int k_levelCount = 7;
    static constexpr float k_levels[k_levelCount] = {1.0f, 0.7071f, 0.5f, 0.3536f, 0.25f, 0.1768f, 0.125f};
    // Frames further apart than this are no longer one motion.
    static constexpr double k_motionGapMs = 1000.0;

    // The wanted frame period while moving; 0 or less draws every frame at full size.
    void SetTargetFrameMs(double ms) { m_targetMs = ms; }
    double GetTargetFrameMs() const { return m_targetMs; }

    // One call per draw of the view: its clip-from-model matrix and the draw's time. Returns
    // the scale of each side for this draw (1 for a still view).
    float Choose(const glm::mat4& clipFromModel, Clock::time_point now);
    // A draw that must be full size (captures, high quality): 1, and the next moving draw
    // starts from the last moving level.
    void Skip(const glm::mat4& clipFromModel, Clock::time_point now);
    // The draw just chosen for composited its last picture again instead of casting: its
    // period says nothing of what a cast costs.
    void SetLastDrawReused() { m_lastWasCast = false; }

    // The pass size for a viewport at the chosen scale; (0, 0) means the viewport's own size.
    static glm::ivec2 PassSize(const glm::ivec2& viewport, float scale);

    bool IsMoving() const { return m_moving; }
    float GetScale() const { return m_moving ? k_levels[m_level] : 1.0f; }

private:
    bool m_hasLast = false;
    glm::mat4 m_last{1.0f};
    Clock::time_point m_lastTime{};
    bool m_moving = false;
    bool m_lastWasMoving = false;
    int m_level = 0;
    double m_targetMs = 100.0;
    // The period of the last still frame that cast the volume at full size, however long:
    // where a motion starts, even after still frames that only composited.
    bool m_lastWasCast = false;
    double m_fullCastMs = 0.0;
};
