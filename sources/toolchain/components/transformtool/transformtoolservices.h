#pragma once
// What the transformation tool reaches of the session; the core fills it. Members may be
// empty: the tool then skips what needs them. Both hands' tools share one services object, and
// through it the state the two hands hold together (start matrices, selection, lock, points).
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzvr/kzvrcontroller.h"
#include "toolchain/components/transformtool/pointsetlist.h"

class GeometryRenderer;
class ITransformation;
class LineRunSync;
class MeshSet;
class SurfaceMesh;
class Toolchain;

// One project as the tool sees it; no transformation means no such project.
struct TransformProject {
    ITransformation* transformation = nullptr;
    MeshSet* meshes = nullptr;
    // The mesh chosen with the mesh selector (moved alone in surfaces-only mode).
    std::shared_ptr<SurfaceMesh> selectedMesh;
    bool surfacesOnly = false;
    explicit operator bool() const { return transformation != nullptr; }
};

// The state both hands' tools share.
struct TransformToolShared {
    glm::mat4 openStart{1.0f}, openStartInverse{1.0f};
    glm::mat4 attachedStart{1.0f}, attachedStartInverse{1.0f};
    // The two-hand references: the vector between the tips and their midpoint, each in its
    // target's start frame.
    glm::vec3 openDirection{0.0f}, openMidpoint{0.0f};
    glm::vec3 attachedDirection{0.0f}, attachedMidpoint{0.0f};
    bool openSelected = false;
    bool attachedSelected = false;
    bool projectLock = false;
    PointSetList points;
    // The menus of both hands: a mode enabled on one hand switches the other hand's off (and
    // its radio group back), a lock ticked on one shows on the other.
    bool resetRequest[2] = {false, false};
    bool radioReset[2] = {false, false};
    bool lockRefresh[2] = {false, false};
};

struct TransformToolServices {
    // The open (false) or attached (true) project; an empty one when there is none.
    std::function<TransformProject(bool attached)> project;
    // The project's transformation changed (stored and shared by the application).
    std::function<void(bool attached)> markDirty;
    std::function<void(bool attached, bool visible, const glm::ivec4& colour)> showBoundingBox;
    std::function<void(bool attached, bool on)> setSurfacesOnly;
    std::function<bool(bool attached)> hasMolecules;
    // Whether a sphere about the world point touches, or the point lies inside, a mesh of the
    // project's set.
    std::function<bool(bool attached, const glm::vec3& world)> touchesMeshes;
    // The Toolchain that the controller holds now; null without one.
    std::function<Toolchain*(const KZ::VR::IControllerPtr& controller)> toolchainFor;
    // The active tool's name of a hand.
    std::function<std::string(bool right)> toolName;
    // 0 idle, 1 recording, 2 playing, 3 paused.
    std::function<int()> narrationState;
    // The multiplayer client's state: 0 none, 1 idle, 2 connected, 3 recording, 4 paused.
    std::function<int()> multiplayerState;
    std::function<void()> pauseNarration;
    std::function<void()> recaptureKeyFrame;
    std::function<bool()> capturingKeyFrames;
    std::function<void(const std::string& text, int milliseconds)> notify;
    // A mesh's own transform to the other users.
    std::function<void(const std::string& name, const glm::mat4& transform)> shareMeshTransform;
    // The automatic rotation (offline the local flag, in a room the shared one).
    std::function<void()> toggleRotation;
    // The project back to its default place.
    std::function<void(bool attached)> resetPlace;
    // Bakes the mesh transforms of the current project's set into the stored meshes; false
    // (nothing changed) when a read-back or a write fails, with the reason.
    std::function<bool(std::string& error)> saveSurfaceAlignment;
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
    std::shared_ptr<TransformToolShared> shared = std::make_shared<TransformToolShared>();
};
