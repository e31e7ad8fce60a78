#pragma once
// What the running session offers the key-frame manager and its tracks. The application
// fills it from its own objects; each getter may answer null (no window, no project, an
// object not built), and every user treats null as "nothing to do".
#include <functional>

#include <glm/vec3.hpp>

namespace KZ {
class Camera;
class VRWorldTransform;
}  // namespace KZ
namespace StateSync {
class WorldState;
}
class BaseProject;
class GeometryRenderer;
class LabelTextureFactory;
class MenuStateMachine;
class MultiplayerClient;
class ObjectScene;
class ROIManager;
class VoxelProject;

struct KeyFrameServices {
    // The open project, the attached one, and the current volume project (the attached one
    // when it is current).
    std::function<BaseProject*()> project;
    std::function<VoxelProject*()> attachedProject;
    std::function<VoxelProject*()> currentProject;
    // The region of interest key frames replay: the attached volume project's when one is
    // attached, else the open volume project's.
    std::function<ROIManager*()> regionOfInterest;
    std::function<StateSync::WorldState*()> worldState;
    std::function<MultiplayerClient*()> multiplayerClient;
    // The session's own geometry renderer (world space).
    std::function<GeometryRenderer*()> geometryRenderer;
    std::function<KZ::Camera*()> camera;
    std::function<KZ::VRWorldTransform*()> worldTransform;
    std::function<LabelTextureFactory*()> labelTextures;
    std::function<ObjectScene*()> objectScene;
    std::function<MenuStateMachine*()> menus;
    // Whether the desktop interface is shown on the in-VR virtual display.
    std::function<bool()> shouldUseVirtualDisplay;
    std::function<bool()> isScreenSaverOn;
    std::function<bool()> isDroneEnabled;
    // The VR selector's state (2: the headset view is being placed).
    std::function<int()> vrSelectorState;
    // The GUI theme's "Accent" colour, 0..1 per channel.
    std::function<glm::vec3()> accentColour;

    template <typename T>
    static T Ask(const std::function<T()>& getter, T fallback = T()) {
        return getter ? getter() : fallback;
    }
};
