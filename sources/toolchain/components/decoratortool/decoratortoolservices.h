#pragma once
// What the decorator tool reaches of the session; the core fills it. Members may be empty:
// the tool then skips what needs them.
#include <functional>

#include <glm/vec3.hpp>

class DecoratorToolManager;
class GeometryRenderer;
class LineRunSync;

struct DecoratorToolServices {
    // The current project's decorations; null without a project.
    std::function<DecoratorToolManager*()> decorations;
    // The attached project's, while it is bound to the current one; else null.
    std::function<DecoratorToolManager*()> boundDecorations;
    // The current project's uniform scale (scene units per project unit).
    std::function<float()> projectScale;
    std::function<glm::vec3(const glm::vec3&)> projectToScene;
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
    // The world-state key frame at the current time is written again, when there is one.
    std::function<void()> recaptureKeyFrame;
};
