#pragma once
// The size the volume is ray-cast at while the view moves. A moving view is drawn into a
// smaller target, scaled up by the composite, so that turning the camera keeps its frame
// rate; a still view (the same view as the frame before) is always drawn at full size, so
// the picture the user stops at is the full-quality one. The size follows the measured
// frame period: halving the pixel count at a time while frames are too slow, growing back
// while the larger size is expected to stay quick. It aims below the target, so that a frame
// slowed by the machine's other work still keeps within it.
#include <algorithm>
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
    // The period aimed at, as a share of the target: the margin left for frames that take
    // longer than the ones before.
    static constexpr double k_aimShare = 0.7;
    // How long a period measured at a level still says what that level costs.
    static constexpr double k_rememberMs = 2000.0;

    // The wanted frame period while moving; 0 or less draws every frame at full size.
    void SetTargetFrameMs(double ms) { m_targetMs = ms; }
    double GetTargetFrameMs() const { return m_targetMs; }
    double GetAimMs() const { return k_aimShare * m_targetMs; }

    // One call per draw of the view: its clip-from-model matrix and the draw's time. Returns
    // the scale of each side for this draw (1 for a still view).
    float Choose(const glm::mat4& clipFromModel, Clock::time_point now);
    // A draw that must be full size (captures, high quality): 1, and the next moving draw
    // starts from the last moving level.
    void Skip(const glm::mat4& clipFromModel, Clock::time_point now);
    // The draw just chosen for composited its last picture again instead of casting: its
    // period says nothing of what a cast costs.
    void SetLastDrawReused() { m_lastWasCast = false; }

    // The length of a ray's step, in half voxels, at a scale: a reduced picture's pixels each
    // span several voxels, so its rays step up to a whole voxel instead of half of one.
    static float StepScale(float scale) { return scale > 0.0f && scale < 1.0f ? std::min(1.0f / scale, 2.0f) : 1.0f; }
    // The pass's work at a level (pixels times steps), a share of the full-size pass's.
    static double Work(int level) {
        const double scale = k_levels[level];
        return scale * scale / StepScale(k_levels[level]);
    }

    // The pass size for a viewport at the chosen scale; (0, 0) means the viewport's own size.
    static glm::ivec2 PassSize(const glm::ivec2& viewport, float scale);

    bool IsMoving() const { return m_moving; }
    float GetScale() const { return m_moving ? k_levels[m_level] : 1.0f; }

private:
    // The period of moving frames at a level lately, smoothed over the frames measured there.
    struct Measured {
        double ms = 0.0;
        Clock::time_point at{};
    };
    bool IsRecent(int level, Clock::time_point now) const;
    double Remember(int level, double ms, Clock::time_point now);
    // The period expected one level above `level` (twice its pixels, as many or more steps).
    double ExpectedAbove(int level, Clock::time_point now) const;

    Measured m_measured[k_levelCount];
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
