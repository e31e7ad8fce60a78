#pragma once
// What the volume-action menu's sliders and commands tell the rest of the session: the other
// users of a room (through the multiplayer client), the narration and presentation players
// and the key frames. The core fills it; tests record the calls. Each function may be empty
// (nothing is then shared or stopped).
#include <functional>
#include <string>

struct VolumeMenuSharing {
    // The narration player's state: 0 idle, 1 recording, 2 playing, 3 paused.
    std::function<int()> narrationState;
    // The multiplayer client's state: 1 offline, 2 connected, 3 recording, 4 paused (0 none).
    std::function<int()> clientState;
    // Stops a narration that plays or is paused and a presentation that plays.
    std::function<void()> stopPlayback;
    // The render's parameter document (compact JSON) of the open (false) or attached (true)
    // project: fields 502 and 503.
    std::function<void(bool attached, const std::string& json)> shaderUniforms;
    // The palette's name and the current project's palette raster.
    std::function<void(bool attached, const std::string& name)> palette;
    // The current render's active shader variant and render index.
    std::function<void(bool attached, int variant, int renderId)> render;
    // Records the world-state key frame at the current key-frame time again, when one is there.
    std::function<void()> refreshKeyFrame;
    // Empties the shared project fields of the room (names, uniforms, variants, colours,
    // palettes) while the client is connected or records.
    std::function<void()> clearSharedProject;
};
