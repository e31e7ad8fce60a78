/*
 * Converts between times, dial positions, button names and video settings for the key-frame tool.
 * The functions keep no state of their own: Step's timer belongs to the caller and must be passed
 * again each frame.
 */
#include "toolchain/components/keyframetool/keyframetimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "toolchain/components/narratortool/recordingname.h"

namespace KeyFrameTimeline {

int Step(float& timer, float dt, bool increasing, bool decreasing) {
    if (std::isfinite(dt) && dt > 0.0f) timer += dt;
    if ((!increasing && !decreasing) || !(timer > k_stepSeconds)) return 0;
    // A stalled frame still moves a bounded distance.
    const int n = static_cast<int>(std::min(timer * 20.0f, 1e6f));
    // The remainder stays for the next frame: a timer of 0.12 s gives n = 2, returns 200 when
    // increasing and keeps 0.02 s. Increasing wins if both are held.
    timer -= static_cast<float>(n) * k_stepSeconds;
    return (increasing ? 1 : -1) * n * k_stepMs;
}

int DialStep(int p, int c, int n) {
    if (c == p) return 0;
    // The wrap tests must precede the plain comparison, which would read 0 to 11 as a turn up.
    if (p == 0 && c == n - 1) return k_stepMs;
    if (c == 0 && p == n - 1) return -k_stepMs;
    return c < p ? k_stepMs : -k_stepMs;
}

int HoldMilliseconds(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0f) return 0;
    const double ms = std::floor(double(seconds) * 1000.0);
    // Tested before the cast, which could not hold a larger value; the limit is itself a multiple
    // of 100.
    if (ms >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max() / 100 * 100;
    const int whole = static_cast<int>(ms);
    return whole - whole % 100;
}

bool RotationDirection(const std::string& value, glm::vec3& direction) {
    if (value.size() < 5) return false;
    // Anything but "pos" after the separator counts as negative; an unknown axis leaves the
    // direction untouched.
    const float sign = value.compare(2, 3, "pos") == 0 ? 1.0f : -1.0f;
    switch (value[0]) {
        case 'x': direction = {sign, 0, 0}; return true;
        case 'y': direction = {0, sign, 0}; return true;
        case 'z': direction = {0, 0, sign}; return true;
        default: return false;
    }
}

std::string RotationButton(const glm::vec3& d) {
    const struct {
        glm::vec3 direction;
        const char* name;
    } buttons[] = {{{1, 0, 0}, "x_pos"}, {{-1, 0, 0}, "x_neg"}, {{0, 1, 0}, "y_pos"},
                   {{0, -1, 0}, "y_neg"}, {{0, 0, 1}, "z_pos"}, {{0, 0, -1}, "z_neg"}};
    if (d == glm::vec3(0.0f)) return {};
    for (const auto& b : buttons)
        if (d == b.direction) return b.name;
    return "custom";
}

glm::ivec2 VideoSize(int r, const std::string& mode) {
    // The stereo modes are square; the others 16:9.
    static const std::array<std::string_view, 2> k_squareModes = {"Stereo for PC", "Stereo for Phone"};
    if (std::find(k_squareModes.begin(), k_squareModes.end(), mode) != k_squareModes.end()) return {r, r};
    // Multiplying first keeps the ratio in whole numbers: 1080 gives 17280 / 9 = 1920.
    return {r * 16 / 9, r};
}

std::string VideoName(const std::string& project, const std::string& dateTime) {
    if (project.empty()) return dateTime;
    return PlainRecordingName(project, "project") + "/" + dateTime;
}

}  // namespace KeyFrameTimeline
