#pragma once
// What the measuring tool reaches of the session; the core fills it. Members may be empty:
// the tool then skips what needs them.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "rendering/kztexture/kztexture.h"

class GeometryRenderer;
class LineRunSync;
class MeasuringToolManager;

struct MeasuringToolServices {
    // The current project's measurements; null without a project.
    std::function<MeasuringToolManager*()> measurements;
    // The current project's planes (a, b, c, d), in project coordinates.
    std::function<std::vector<glm::vec4>()> cutPlanes;
    // Project coordinates to the scene.
    std::function<glm::vec3(const glm::vec3&)> projectToScene;
    GeometryRenderer* geometry = nullptr;
    // Runs shared with the other users (the tip marker, the eraser cross).
    LineRunSync* lines = nullptr;
    std::function<void()> sharePoints;
    std::function<bool()> capturingKeyFrames;
    // The live angle's text drawn into `reuse` (a new texture when it is null) and returned;
    // the cache of the stored labels is left alone.
    std::function<KZ::TexturePtr(const std::string& text, KZ::TexturePtr reuse)> previewLabel;
};
