#pragma once
// The key-frame tool's arithmetic on the timeline: stepping while the pointer rests on a radial
// section, the dial's detents, hold values, rotation buttons and the video's name and size.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace KeyFrameTimeline {

// The track the tool works on: the world-state track (0 is the camera track).
constexpr int k_worldStateTrack = 1;
constexpr int k_stepMs = 100;
constexpr float k_stepSeconds = 0.05f;
constexpr int k_detents = 12;

// Adds dt to the timer; while a direction is held and the timer exceeds one step, the whole
// steps (100 ms each) come off the timer and are returned, signed by the direction.
int Step(float& timer, float dt, bool increasing, bool decreasing);
// +100 when the dial went down a detent (or wrapped from the first to the last), -100 when it
// went up (or wrapped from the last to the first), 0 when it stayed; whatever the distance.
int DialStep(int previous, int current, int detents = k_detents);
// A hold slider's seconds as whole milliseconds, rounded down to a multiple of 100; 0 for a
// value that is no number or below 0.
int HoldMilliseconds(float seconds);
// A rotation button's value: "x_pos" ... "z_neg". False (nothing to change) for a value too
// short to carry its sign or naming no axis.
bool RotationDirection(const std::string& value, glm::vec3& direction);
// The button a world-state rotation direction marks: "x_pos" ... "z_neg", "custom", or empty.
std::string RotationButton(const glm::vec3& direction);
// The video's frame: R x R in the stereo modes, else (R * 16 / 9) x R.
glm::ivec2 VideoSize(int resolution, const std::string& mode);
// The video's name below the videos folder: "<project>/<date-time>", or the date-time alone;
// the project name made plain so the file stays in its folder.
std::string VideoName(const std::string& project, const std::string& dateTime);

}  // namespace KeyFrameTimeline
