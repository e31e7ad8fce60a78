#pragma once
// What the ray caster tool reaches of the session; the core fills it. Each getter is asked at
// each use and may answer null or false: the tool then does nothing that needs it.
#include <functional>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class ITransformation;
class LineRunSync;
class RayCaster;

struct RayCasterToolServices {
    // The current project's ray caster and placement; null without a current project.
    std::function<RayCaster*()> rayCaster;
    std::function<ITransformation*()> transformation;
    // The open project's stack size and its store's voxel size; false without an open project
    // or without a store.
    std::function<bool(glm::vec3& stack, glm::vec3& voxel)> openVolume;
    // The current project's stack size and unit text (may be empty); false without one.
    std::function<bool(glm::vec3& stack, std::string& unit)> currentVolume;
    // Asks the current project's volume renderer to cast the site's rays in its next draw.
    std::function<void()> requestCast;
    // The multiplayer client's state (0 not initialised, 1 idle, 2 connected, 3 recording,
    // 4 paused) and the shared ray-caster site and its saving.
    std::function<int()> clientState;
    std::function<void(const glm::mat4& box)> shareSite;
    std::function<void(bool saved)> shareSaved;
    // The other users see the preview drawn through it (may be null).
    LineRunSync* lines = nullptr;
};
