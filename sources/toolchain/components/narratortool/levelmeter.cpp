/*
 * Draws the level bars and the recording light as raw lines and points in the controller's frame.
 * FromPose takes that frame from a pose matrix, and the drawing functions place their vertices
 * along its axes from the tip.
 */
#include "toolchain/components/narratortool/levelmeter.h"

#include <algorithm>

#include "geometryrenderer/geometryrenderer.h"

namespace {
constexpr float k_weights[LevelMeter::k_bars] = {0.000005f, 0.00003f, 0.00005f, 0.00004f, 0.00001f};
constexpr float k_lineSize = 0.01f;
}  // namespace

ControllerFrame ControllerFrame::FromPose(const glm::vec3& tip, const glm::mat4& pose) {
    ControllerFrame frame;
    frame.tip = tip;
    // The matrix columns are the axes, with Z pointing backwards, hence the minus below. They are
    // not normalised, so a scale in the pose also scales the drawing.
    frame.across = glm::vec3(pose[0]);
    frame.up = glm::vec3(pose[1]);
    frame.forward = -glm::vec3(pose[2]);
    return frame;
}

float LevelMeter::BarHeight(int bar, int amplitude) {
    if (bar < 0 || bar >= k_bars) return 0.0f;
    const float a = static_cast<float>(std::max(amplitude, 1));
    // For the middle bar, amplitude 1000 gives 0.05 + 0.001 = 0.051, while 2000 would give 0.101
    // and is capped at 0.1.
    return std::min(a * k_weights[bar] + 0.001f, k_cap);
}

void LevelMeter::Draw(GeometryRenderer& geometry, const ControllerFrame& frame, int amplitude, const glm::ivec4& foot,
                      const glm::ivec4& tip) {
    for (int i = 0; i < k_bars; ++i) {
        // Subtracting 2 centres the five bars on the tip, at offsets from -0.05 to 0.05.
        const glm::vec3 base = frame.tip + 0.025f * static_cast<float>(i - 2) * frame.across;
        geometry.AddVertex(base, k_lineSize, foot);
        geometry.AddVertex(base + BarHeight(i, amplitude) * frame.forward, k_lineSize, tip);
        // Ends the strip after each bar; otherwise the bars would be joined into one line.
        geometry.EndLineStrip();
    }
}

void DrawRecordingLight(GeometryRenderer& geometry, const ControllerFrame& frame, int red) {
    geometry.AddVertex(frame.tip - 0.1f * frame.across + 0.005f * frame.forward, k_lineSize,
                       glm::ivec4(std::clamp(red, 0, 255), 0, 0, 255));
    geometry.EndPoints();
}
