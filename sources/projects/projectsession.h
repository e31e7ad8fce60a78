#pragma once
// What the running session offers the open project: the shared world state, the volume
// library, the session-wide managers and the multiplayer client. The application installs
// its own; until then (and in plain tools) a session that has none of these answers. Each
// operation stands for one call of the project into the session; absent objects make it a
// no-op, so the project never reaches through a null.
#include <string>

#include <glm/mat4x4.hpp>

namespace KZ {
class VRWorldTransform;
}
namespace ProjectIO {
class DBAccessor;
}
namespace StateSync {
class WorldState;
}
class MultiplayerClient;
class GeometryRenderer;
class ITransformation;
class VolumeLibrary;

class ProjectSession {
public:
    virtual ~ProjectSession() = default;

    // The session installed for every project from now on (null: the empty session). The
    // caller keeps it alive while projects exist.
    static void Install(ProjectSession* session);
    static ProjectSession& Current();

    virtual VolumeLibrary* GetVolumeLibrary() { return nullptr; }
    virtual GeometryRenderer* GetGeometryRenderer() { return nullptr; }
    virtual const KZ::VRWorldTransform* GetVRWorldTransform() { return nullptr; }

    // ---- shared world state ------------------------------------------------------------
    // The session's shared state and the client that publishes into it; null without a
    // session. Projects read shared values and publish their own through these.
    virtual StateSync::WorldState* GetWorldState() { return nullptr; }
    virtual MultiplayerClient* GetMultiplayerClient() { return nullptr; }
    virtual bool GetTableMode() { return false; }
    virtual bool IsRestoringSharedCard() { return false; }
    virtual bool IsNarrationRestoringState() { return false; }
    virtual bool IsCapturingKeyFrames() { return false; }

    // ---- the project's database --------------------------------------------------------
    // A session-wide manager, or a per-project one whose class belongs to a later part of
    // the engine, binds to the project database at the named step of the opening
    // ("NarrationPlayer::InjectDB"). Steps run in the opening's fixed order.
    virtual void BindToDatabase(const std::string& step, ProjectIO::DBAccessor& database) {}

    // ---- what other users see ----------------------------------------------------------
    virtual void PublishProjectTransform(bool attached, const glm::mat4& transform) {}
    // A closed project's emptied state (zero transform, no planes, annotations or plots).
    virtual void PublishEmptyProjectState(bool attached) {}
    virtual void PublishPlayState(bool attached, bool playing, int frame) {}
    virtual void PublishFrameHz(bool attached, int index) {}
    virtual void MoveTransformToFrontOfChair(ITransformation& transformation) {}
    // A status line of the room display.
    virtual void PushTextline(const std::string& line) {}
};
