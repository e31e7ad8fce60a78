/*
 * Keeps a dial angle from pad positions and turns it into frame requests. Update runs the timer,
 * Turn, Step and Load in that order: Turn changes dialValue, Step trades it for moves of
 * targetFrame, and Load decides when that target is handed out. framePending links the last two,
 * marking a target not yet asked for.
 */
#include "toolchain/components/pointtracertool/framedial.h"

#include <cmath>

#include <glm/geometric.hpp>

void FrameDial::Touch(const glm::vec2& pad) {
    touched = true;
    const float length = glm::length(pad);
    if (length > 0.001f && std::isfinite(length)) lastDirection = pad / length;
}

void FrameDial::Turn(const glm::vec2& pad, float dt) {
    // A frame time that is no positive number turns nothing (the speed divides by it).
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    if (touched) {
        const float length = glm::length(pad);
        if (!std::isfinite(length)) return;
        if (length > 0.3f) {
            const glm::vec2 u = pad / length;
            // The cross product of two unit vectors is the sine of the angle between them;
            // rounding could push it past 1, where asin gives no number. From (1, 0) to (0.8, 0.6)
            // it is 0.6, a turn of about 0.64 radians.
            const float cross = std::fmax(-1.0f, std::fmin(1.0f, u.y * lastDirection.x - u.x * lastDirection.y));
            const float a = std::asin(cross);
            lastDirection = u;
            dialAngle += a;
            dialValue += a;
            dialSpeed = 0.3f * a / dt + 0.7f * dialSpeed;
        } else if (length > 0.01f) {
            // Near the centre the angle is too coarse to count, but the direction is still
            // followed so that moving outward again causes no jump.
            lastDirection = pad / length;
        }
        return;
    }
    // The factor is 4/pi, so one detent reads as 1. Outside a small band around zero the released
    // dial is drawn back at 2 radians per second.
    const float eighths = dialValue * 1.2732395f;
    if (eighths < -0.01f) {
        dialValue += 2.0f * dt;
        dialAngle += 2.0f * dt;
    } else if (eighths > 0.01f) {
        dialValue -= 2.0f * dt;
        dialAngle -= 2.0f * dt;
    }
    dialSpeed *= 0.97f;
    dialAngle += dialSpeed * dt;
    dialValue += dialSpeed * dt;
    if (std::fabs(dialSpeed) < 0.2f) dialSpeed = 0.0f;
}

int32_t FrameDial::FrameStep(const Project& project) {
    const float hz = project.frameHz;
    // The upper limit keeps the cast within int32_t. A rate of 24 steps 24 frames in a project of
    // 100, but 1 in a project of 10.
    int32_t step = std::isfinite(hz) && hz >= 1.0f && hz < 2147483520.0f ? int32_t(hz) : 1;
    if (step > project.frameCount) step = 1;
    return step;
}

bool FrameDial::Step(const Project& project) {
    if (!(dialValue > k_stepAngle) && !(dialValue < -k_stepAngle)) return false;
    const int32_t n = project.frameCount;
    const int32_t step = FrameStep(project);
    framePending = true;
    if (dialValue > k_stepAngle) {
        // The rest of the turn stays for later calls: 1.0 leaves about 0.21.
        dialValue -= k_stepAngle;
        targetFrame -= step;
    } else {
        dialValue += k_stepAngle;
        targetFrame += step;
    }
    // Within the project's frames: back from the first is the last. A target outside the
    // frames (the project changed) comes back inside first.
    if (n <= 0) {
        targetFrame = 0;
    } else {
        // The second remainder handles negatives: target 2 less 24 in 100 frames is -22, which
        // becomes 78.
        targetFrame = int32_t((int64_t(targetFrame) % n + n) % n);
    }
    return true;
}

int32_t FrameDial::Load(const Project& project) {
    if (loadTimer <= k_loadIntervalMs) return -1;
    loadTimer = 0;
    if (!project.voxel || project.currentFrame == targetFrame) {
        framePending = false;
    } else if (project.playing) {
        // Playback wins over a waiting step, which is given up; a busy project, tested next, keeps
        // it waiting.
        targetFrame = project.currentFrame;
        framePending = false;
    } else if (project.busy) {
        // Asked again at the next check.
    } else if (framePending) {
        // Cleared before the answer, so a target is handed out once. If the project is still on
        // another frame at a later idle check, the target goes back to that frame.
        framePending = false;
        return targetFrame;
    } else {
        targetFrame = project.currentFrame;
    }
    return -1;
}

int32_t FrameDial::Update(const glm::vec2& pad, float dt, const Project* project, bool& stepped) {
    stepped = false;
    // The limit on dt keeps the milliseconds within int32_t.
    if (std::isfinite(dt) && dt > 0.0f && dt < 3600.0f) loadTimer += int32_t(dt * 1000.0f);
    Turn(pad, dt);
    if (!project) {
        targetFrame = 0;
        return -1;
    }
    stepped = Step(*project);
    return Load(*project);
}
