#pragma once
// The selfie stick's length while a radial section holds it: 0.5 units a second, from just
// under 0.1 to just over 10 units, with a haptic tick every 0.125 s while it changes and one
// every frame once it has stopped at an end. Shortening wins over extending.
namespace SelfieStick {

constexpr float k_speed = 0.5f;
constexpr float k_shortest = 0.1f;
constexpr float k_longest = 10.0f;
constexpr float k_tickSeconds = 0.125f;
// The stick starts this far beyond the controller's tip; the drone hovers above its end.
constexpr float k_tipOffset = 0.07f;
constexpr float k_droneHeight = 0.05f;

struct State {
    float length = 1.0f;
    float timer = 0.0f;
};

// One frame; true when the controller pulses.
bool Step(State& state, float dt, bool extending, bool shortening);

}  // namespace SelfieStick
