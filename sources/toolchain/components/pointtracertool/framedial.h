#pragma once
// The point tracer's frame dial: a finger circling the touch pad turns the dial, each eighth
// of a turn (pi/4) steps the target frame by the project's frame step, clockwise forward and
// counter-clockwise back, wrapping within the project's frames. A released dial settles and
// coasts to rest. The target is loaded at most every 100 ms, never while the project is busy
// or playing; while the dial rests the target follows the project. Plain state, no project:
// the scene feeds it the controller and the project's answers.
#include <cstdint>

#include <glm/vec2.hpp>

struct FrameDial {
    static constexpr float k_stepAngle = 0.7853982f;  // pi/4
    static constexpr int32_t k_loadIntervalMs = 100;

    // What the project answers this frame.
    struct Project {
        int32_t frameCount = 0;
        float frameHz = 1.0f;
        int32_t currentFrame = 0;
        bool voxel = true;
        bool playing = false;
        bool busy = false;
    };

    bool touched = false;
    glm::vec2 lastDirection{0.0f};
    float dialAngle = 0.0f;
    float dialValue = 0.0f;
    float dialSpeed = 0.0f;
    int32_t targetFrame = 0;
    int32_t loadTimer = 0;
    bool framePending = false;

    // The touch pad is touched at `pad`; the direction starts there.
    void Touch(const glm::vec2& pad);
    void Untouch() { touched = false; }
    // Turns (touched) or settles the dial by the pad position over `dt` seconds.
    void Turn(const glm::vec2& pad, float dt);
    // The frames this project steps per detent: its frame rate value, at least 1, and 1 when it
    // exceeds the frame count.
    static int32_t FrameStep(const Project& project);
    // Takes at most one detent; true when it did (the hand gets a pulse, the swipe stops).
    bool Step(const Project& project);
    // Every 100 ms: the frame to load, or -1.
    int32_t Load(const Project& project);
    // One frame of the dial: the timer, the turn, the detent and the load check. `stepped` tells
    // whether a detent was taken; the answer is the frame to load or -1.
    int32_t Update(const glm::vec2& pad, float dt, const Project* project, bool& stepped);
};
