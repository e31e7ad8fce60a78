#pragma once
// What the drawing tool reaches of the session; the core fills it. Members may be empty:
// the tool then skips what needs them.
#include <functional>

#include <glm/mat4x4.hpp>

#include "pointannotations/drawingmanager/drawingnode.h"

class DrawingManager;
class GeometryRenderer;

// The current project's placement: model matrix, the model matrix the drawn strokes use
// (with the project's offset), its inverse and the uniform scale.
struct DrawingPlacement {
    glm::mat4 model{1.0f};
    glm::mat4 offsetModel{1.0f};
    glm::mat4 inverseModel{1.0f};
    float scale = 1.0f;
};

struct DrawingToolServices {
    std::function<DrawingManager*()> drawings;
    // False without a current project.
    std::function<bool(DrawingPlacement&)> placement;
    // A node for the other users (a room, a narration being recorded).
    std::function<void(const DrawingNode&)> sendNode;
    // Connected to a room, or recording a narration.
    std::function<bool()> shared;
    GeometryRenderer* geometry = nullptr;
};
