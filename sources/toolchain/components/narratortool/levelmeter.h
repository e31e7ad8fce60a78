#pragma once
// The microphone level at a controller: five short lines 0.025 apart across the controller,
// pointing forward, whose heights follow the capture amplitude; and the pulsing light of a
// running recording. The narrator and the voice recorder draw them in their own colours.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;

// The controller's frame in the scene: tip, across (X), up (Y) and forward (F).
struct ControllerFrame {
    glm::vec3 tip{0.0f};
    glm::vec3 across{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    static ControllerFrame FromPose(const glm::vec3& tip, const glm::mat4& scenePose);
};

struct LevelMeter {
    static constexpr int k_bars = 5;
    static constexpr float k_cap = 0.1f;
    // Bar i's height for an amplitude (below 1 counts as 1).
    static float BarHeight(int bar, int amplitude);
    static void Draw(GeometryRenderer& geometry, const ControllerFrame& frame, int amplitude, const glm::ivec4& foot,
                     const glm::ivec4& tip);
};

// The recording light behind the controller in a shade of red.
void DrawRecordingLight(GeometryRenderer& geometry, const ControllerFrame& frame, int red);
