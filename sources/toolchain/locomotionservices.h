#pragma once
// What the teleport and the swipe gestures reach of the session: the user's place in the
// scene, the frame's geometry, the headset, the room's floor and chairs, the shared state's
// mirror mode and the tutorial. The core fills it; every member may be empty or null, and a
// missing one counts as "no" (no headset, no table, no mirror mode).
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class GeometryRenderer;
class Tutorial;
namespace KZ {
class VRWorldTransform;
}

struct LocomotionServices {
    KZ::VRWorldTransform* world = nullptr;
    GeometryRenderer* geometry = nullptr;
    Tutorial* tutorial = nullptr;
    // True while a headset draws the frame (the gestures act only then).
    std::function<bool()> headsetActive;
    // The VR selector's state: 2 is the Oculus back end, 3 OpenVR.
    std::function<int32_t()> vrState;
    std::function<bool()> mirrorMode;
    // The room: whether chairs stand round a table, their transforms (the list is refilled),
    // the walkable box, and the chair highlighted this frame or chosen by a teleport.
    std::function<bool()> tableMode;
    std::function<void(std::vector<glm::mat4>& chairs)> chairs;
    std::function<void(glm::vec3& min, glm::vec3& max)> walkingArea;
    std::function<void(const glm::mat4& chair)> highlightChair;
    // Chooses the chair; in mirror mode the open projects turn to face it.
    std::function<void(const glm::mat4& chair)> selectChair;
    // Whether the hand's radial menu is open (its view shown).
    std::function<bool(bool rightHand)> radialOpen;
};

class Toolchain;
// The services a tool's components reach through its context; null for none.
const LocomotionServices* GetLocomotionServices(const Toolchain* toolchain);
