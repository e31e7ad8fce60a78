#pragma once
// What the surface-mesh hand tools (review and selection) reach of the session; the core fills
// it. Members may be empty: the tool then skips what needs them.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

class GeometryRenderer;
class KeyFrameManager;
class LineRunSync;
class MenuStateMachine;
class VirtualDisplay;
class VoxelProject;
namespace KZ {
class EventManager;
class Texture;
class VRWorldTransform;
}  // namespace KZ

struct MeshToolServices {
    // The project the tools act on (the attached one while it is chosen), the open one and the
    // attached one; null without them.
    std::function<VoxelProject*()> currentProject;
    std::function<VoxelProject*()> openProject;
    std::function<VoxelProject*()> attachedProject;
    std::function<MenuStateMachine*()> menus;
    std::function<VirtualDisplay*()> display;
    // True while a menu is open and the controller's ray meets the display.
    std::function<bool(const KZ::VR::IControllerPtr& controller)> pointsAtOpenMenu;
    // True while the headset is in use (a release can then be lost to the menus).
    std::function<bool()> vrActive;
    std::function<KZ::EventManager*()> events;
    std::function<KeyFrameManager*()> keys;
    const KZ::VRWorldTransform* world = nullptr;
    GeometryRenderer* geometry = nullptr;
    // The frame's runs and points shared with the other users.
    LineRunSync* lines = nullptr;
    std::function<void()> sharePoints;
    // A label texture of marked-up text (text colour 0-255, background 0-1) in a named font.
    std::function<std::shared_ptr<KZ::Texture>(const std::string& text, const glm::vec4& textColour,
                                               const glm::vec4& background, const std::string& font,
                                               const glm::ivec2& size)>
        label;
    // The measured size of marked-up text in pixels (screen size 72 x 72).
    std::function<glm::ivec2(const std::string& text, const std::string& font)> measure;
    std::function<std::shared_ptr<KZ::Texture>(const std::string& name)> texture;
    // A line for the user and the log.
    std::function<void(const std::string& text)> notify;
};

// Text shown inside marked-up labels: the tag opener becomes a look-alike angle, so a name
// cannot start a colour, bold or line-break tag.
std::string EscapeMarkup(const std::string& text);
