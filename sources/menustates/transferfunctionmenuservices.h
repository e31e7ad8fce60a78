#pragma once
// What the transfer-function editor uses of the session, filled by the core: the current
// project's transfer function and histogram, the world-state key frame, the room and the
// narration, the display's views, cursors and the menu view's pixels, and where the presets
// files are. Every function may be empty (that part is left alone then).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class TransferFunction;

struct TransferFunctionMenuServices {
    // The current project's function; null without a current project. It lives as long as
    // the project.
    std::function<TransferFunction*()> transferFunction;
    // The project's last histogram (one vec4 per bin); empty until one was computed.
    std::function<std::vector<glm::vec4>()> histogram;
    std::function<void()> createHistogram;
    // The world-state key frame covering the current time as (start, duration); (-1, -1) for
    // none. Recording writes the current world state into it again.
    std::function<std::pair<int32_t, int32_t>()> keyFrameTime;
    std::function<void(int32_t start, int32_t duration)> recordKeyFrame;
    // The multiplayer client's state (2 connected) and the narration player's (1 recording,
    // 2 playing, 3 paused).
    std::function<int32_t()> clientState;
    std::function<int32_t()> narrationState;
    std::function<void(const std::vector<std::pair<float, glm::vec3>>& colors,
                       const std::vector<std::pair<float, float>>& opacity)>
        publish;
    // Views 1 and 2 (toolbar, tool menu) hide while an anchor is dragged.
    std::function<void(int view, bool visible)> setViewVisible;
    std::function<void(int controller)> hideCursor;
    // The colour of the menu view's pixel at (u, v) in 0..1 from its lower left; false when
    // it cannot be read.
    std::function<bool(float u, float v, glm::vec3& color)> readMenuPixel;
    // The user's presets file (empty for none) and the shipped defaults' text (false for none).
    std::filesystem::path userPresets;
    std::function<bool(std::string& text)> readDefaultPresets;
};
// What a mirrored editor keeps: the function, the histogram and the presets it reads
// (remotemenus.cpp).
TransferFunctionMenuServices MirrorOf(const TransferFunctionMenuServices& services);
