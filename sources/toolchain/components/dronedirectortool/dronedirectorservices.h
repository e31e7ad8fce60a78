#pragma once
// What the drone director tool reaches of the session; getters are asked at each use and may
// be empty or give null (headless tests).
#include <functional>
#include <memory>
#include <string>

#include "rendering/kzvr/kzvrcontroller.h"

class DroneCamera;
class GeometryRenderer;
class MultiplayerClient;
class Teleprompter;
namespace KZ {
class EventManager;
class Texture;
class VRWorldTransform;
}  // namespace KZ

struct DroneDirectorServices {
    std::function<DroneCamera*()> drone;
    std::function<Teleprompter*()> teleprompter;
    std::function<const KZ::VRWorldTransform*()> world;
    std::function<MultiplayerClient*()> client;
    std::function<GeometryRenderer*()> geometry;
    // Sends the geometry renderer's pending vertices to the room as cylinders.
    std::function<void()> shareCylinders;
    std::function<bool()> keyFramesCapturing;
    // The hand's radial view is shown.
    std::function<bool(bool rightHand)> radialVisible;
    // A menu is open and the controller points at the display.
    std::function<bool(const KZ::VR::IControllerPtr& controller)> pointsAtOpenMenu;
    std::function<KZ::EventManager*()> events;
    std::function<std::shared_ptr<KZ::Texture>(const std::string& name)> texture;
};
