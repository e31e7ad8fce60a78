#pragma once
// What the label tool reaches of the session; the core fills it. Members may be empty: the
// tool then skips what needs them.
#include <functional>

class GeometryRenderer;
class ITransformation;
class LabelManager;
class LineRunSync;

struct LabelToolServices {
    // The current project's labels and placement; null without a project.
    std::function<LabelManager*()> labels;
    std::function<const ITransformation*()> transformation;
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
    // The configuration was changed and is to be saved.
    std::function<void()> saveConfig;
};
