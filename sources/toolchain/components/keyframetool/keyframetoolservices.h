#pragma once
// What the key-frame tool reaches of the session; each getter is asked at each use and may give
// null or nothing, and the tool then leaves that part out.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

class GeometryRenderer;
class KeyFrameManager;
class MultiplayerClient;
namespace StateSync {
class WorldState;
}
namespace KZ {
class EventManager;
class Texture;
class VRWorldTransform;
}  // namespace KZ

struct KeyFrameToolServices {
    std::function<KeyFrameManager*()> keys;
    std::function<MultiplayerClient*()> client;
    std::function<const StateSync::WorldState*()> worldState;
    // The open project's name; empty without one.
    std::function<std::string()> projectName;
    // The open and attached volume projects' settings into the shared world state.
    std::function<void()> shareProjectSettings;
    // Starts the key-frame video below the videos folder (no extension) at that size; false
    // when it could not be set up.
    std::function<bool(const std::string& fileName, glm::ivec2 size)> startVideo;
    // Ends the capture: the receiver removed and capture mode off.
    std::function<void()> endVideo;
    std::function<KZ::EventManager*()> events;
    // The controller's display: marked-up `text` drawn by the text engine into `reuse` (a new
    // texture when it is null) of `size` pixels; null when nothing can be drawn.
    std::function<std::shared_ptr<KZ::Texture>(std::shared_ptr<KZ::Texture> reuse, const std::string& text,
                                               glm::ivec2 size)>
        drawDisplay;
    std::function<GeometryRenderer*()> geometry;
    std::function<const KZ::VRWorldTransform*()> world;
};
