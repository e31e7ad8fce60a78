#pragma once
// What the camera tool reaches of the session. Getters are asked at each use; any may be
// empty or give null, and the tool then leaves that part out (headless tests run so).
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <glm/vec4.hpp>

class CaptureManager;
class ConfirmationPrompt;
class GeometryRenderer;
class MultiplayerClient;
class Raster;
struct CardRecord;
namespace KZ {
class Texture;
class VRWorldTransform;
}  // namespace KZ

// What the camera tools of both hands share: whether a picture waits for its answer, and the
// names given to pictures this session (a write still running has no file yet). One per
// registration, so one per engine; frame thread only.
struct CameraPictures {
    bool pending = false;
    std::set<std::string> names;
};

struct CameraToolServices {
    std::function<ConfirmationPrompt*()> prompt;
    std::function<const KZ::VRWorldTransform*()> world;
    std::function<CaptureManager*()> capture;
    std::function<GeometryRenderer*()> geometry;
    std::function<MultiplayerClient*()> client;
    // True while a headset is in use (the trigger's state is then read every frame).
    std::function<bool()> vrActive;
    std::function<bool()> projectOpen;
    // A card of the current view, and its saving with the picture.
    std::function<CardRecord()> createCard;
    std::function<void(CardRecord card, Raster picture)> saveCard;
    // Shows the picture on the room's display.
    std::function<void(const Raster& picture)> showOnDisplay;
    // A head-up message for some milliseconds.
    std::function<void(const std::string& text, int milliseconds)> notify;
    std::function<std::shared_ptr<KZ::Texture>(const std::string& name, bool srgb)> texture;
    // The picture as a texture; null without graphics.
    std::function<std::shared_ptr<KZ::Texture>(const Raster& picture)> upload;
    // The viewfinder's colour ("AccentSolid"), 0 to 1.
    std::function<glm::vec4()> accent;
    // Made by the registration when empty; a tool made on its own keeps its own.
    std::shared_ptr<CameraPictures> pictures;
};
