#pragma once
// What the cut-plane tool reaches of the session; the core fills it. Members may be empty: the
// tool then skips what needs them. Planes are in the current project's model coordinates.
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
namespace KZ {
class EventManager;
}
class LineRunSync;

struct CutPlaneToolServices {
    // World to the current project's model coordinates; false without a project.
    std::function<bool(glm::mat4& worldToProject)> projectFrame;
    // The current project's box (model coordinates) and its model matrix, for the outlines.
    std::function<bool(glm::vec3& boxMin, glm::vec3& boxMax, glm::mat4& model)> projectBox;
    // Store the plane at the current slot (or the slab's two planes) in the current project and
    // in the attached one when it is bound; share and remember them.
    std::function<void(const glm::vec4& plane)> setCut;
    std::function<void(const glm::vec4& a, const glm::vec4& b)> setSlab;
    std::function<void()> nextPlane;
    std::function<void()> resetPlanes;
    std::function<std::vector<glm::vec4>()> planes;
    std::function<int()> planeIndex;
    std::function<void(int index)> selectPlane;
    std::function<void(int index)> removePlane;
    // RGBA 0..255 of a plane's colour.
    std::function<glm::vec4(int index)> planeColor;
    // The plane list to the other users of a room.
    std::function<void(const std::vector<glm::vec4>& planes)> sharePlanes;
    // The project's planes into its metadata, so that they reopen with it.
    std::function<void()> savePlanes;
    std::function<void()> recaptureKeyFrame;
    std::function<bool()> capturingKeyFrames;
    // The hand's two menus' refresh flags of the project's cut planes (right, left).
    std::function<void(bool right, bool left)> flagMenus;
    // Reads and clears this hand's refresh flag of the project's cut planes.
    std::function<bool(bool right)> takeMenuFlag;
    // The current project's orthogonal patches.
    std::function<bool()> orthogonalPatches;
    std::function<void(bool on)> setOrthogonalPatches;
    // The current project's head slab: on for this hand, and turning it on or off for a hand.
    std::function<bool(bool right)> headSlabOn;
    std::function<void(bool on, bool right)> setHeadSlab;
    // Where the menu's plane rows send their clicks.
    std::function<KZ::EventManager*()> events;
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
};
