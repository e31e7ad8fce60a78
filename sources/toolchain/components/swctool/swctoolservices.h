#pragma once
// What the skeleton tracing tool reaches of the session; the core fills it. Members may be
// empty: the tool then skips what needs them.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "rendering/kztexture/kztexture.h"

class GeometryRenderer;
class LineRunSync;
class VoxelProject;

struct SWCToolServices {
    // The current project (null without one), and the attached one while the two are bound.
    std::function<VoxelProject*()> project;
    std::function<VoxelProject*()> boundProject;
    GeometryRenderer* geometry = nullptr;
    // The cursor's runs shared with the other users.
    LineRunSync* lines = nullptr;
    std::function<bool()> capturingKeyFrames;
    // A short message at the head-up display.
    std::function<void(const std::string& text, int milliseconds, float scale)> notify;
    // The progress bar: shown at a fraction, or hidden (fraction < 0).
    std::function<void(float fraction)> progress;
    // A picture of the view, written under the name the Sholl report gives.
    std::function<void(const std::string& picture)> snapshot;
    // A shipped texture by file name.
    std::function<KZ::TexturePtr(const std::string& name)> texture;
    // `text` drawn into `reuse` (a new texture when it is null) at `size` pixels, white on
    // the background (opaque black or transparent).
    std::function<KZ::TexturePtr(const std::string& text, KZ::TexturePtr reuse, glm::ivec2 size, bool opaque)> label;
};
