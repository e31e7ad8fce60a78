#pragma once
// The open project, whatever its kind: its annotation managers, its placement in the room and
// the way back to its default placement, the bounding-box fade, a view frustum that can be
// shown, and the two geometry renderers its annotations are drawn into (one filled by a
// background task while the other is drawn). Frame thread only, except the background fill.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzeventmanager.h"
#include "sphinxvoicecontroller/voicecommandevent.h"

namespace KZ {
class Camera;
class DepthKey;
}
class CountingPointManager;
class CountingPointHost;
class CountProofreader;
class CutPlaneManager;
class DVIDGrabber;
class DecorationHost;
class DecoratorToolManager;
class LabelManager;
class GeometryRenderer;
class HeadSlabManager;
class ITransformation;
class MeasuringToolManager;
class MeasuringToolHost;
class MeshManager;
class MeshReviewPointManager;
class MeshSet;
class OnionTrackingManager;
class PDBManager;
struct MoleculePlacement;
class ProjectOnionHost;
class PointTraceManager;
class ProjectSession;
class RayCaster;
class SWCManager;
class VoxelProject;
class SparseVoxelProject;
class MeshSetProject;
class ObjectScene;
namespace VoiceCmd {
class RuleExpression;
}

// Receives the voice commands "annotation" and "room" (command type 5) and the counting
// colours (command type 4).
class BaseProject : public KZ::EventReceiver<VoiceCmd::VoiceCommandEvent> {
public:
    enum class Type { Base = 0, Voxel = 1 };

    // `session`: what the running application offers the project. Without one the project
    // makes no managers and reaches no session objects. Either may go first: a session that
    // ends before the project detaches it (DetachSession).
    BaseProject(ProjectSession* session, bool attached);
    ~BaseProject() override;
    BaseProject(const BaseProject&) = delete;
    BaseProject& operator=(const BaseProject&) = delete;

    virtual Type GetType() const = 0;
    // Draws the project for one view.
    // `sceneDepth`, when given, holds what the scene drew into the depth so far; the project
    // adds what it draws before its volume (null: the depth is not described).
    virtual void OnNonUIRender(int depthTexture, bool multisampled, KZ::Camera& camera,
                               KZ::DepthKey* sceneDepth = nullptr) = 0;
    virtual void Update(float seconds);
    virtual void SetCutPlaneObject(const glm::vec4& plane, bool share) {}
    virtual void SetSlab(const glm::vec4& a, const glm::vec4& b, bool share) {}
    virtual void ResetCutPlaneObject() {}
    virtual void NextCutplaneObject() {}
    virtual void PreviousCutplaneObject() {}
    virtual void ReinjectDB() {}
    virtual std::string GetProjectUnit() { return ""; }
    virtual void ShareProjectSettings() {}
    virtual VoxelProject* ToVoxelProject() { return nullptr; }
    // The active cut planes that clip skeletons when "cutSWC" is set.
    virtual std::vector<glm::vec4> GetSkeletonClipPlanes() { return {}; }
    virtual SparseVoxelProject* ToSparseVoxelProject() { return nullptr; }
    virtual MeshSetProject* ToMeshSetProject() { return nullptr; }
    // The current time frame (-1 before one is loaded) and the frame count of a volume
    // project; false for other kinds.
    virtual bool GetTimeFrame(int& current, int& count) { return false; }

    static VoxelProject* ToVoxelProject(BaseProject* project) { return project ? project->ToVoxelProject() : nullptr; }
    static SparseVoxelProject* ToSparseVoxelProject(BaseProject* project) {
        return project ? project->ToSparseVoxelProject() : nullptr;
    }

    ITransformation* GetTransformation() const { return m_transformation.get(); }
    PointTraceManager* GetPointTraceManager() const { return m_pointTraceManager.get(); }
    SWCManager* GetSWCManager() const { return m_swcManager.get(); }
    // For work off the frame thread that must outlive a closing project.
    std::shared_ptr<SWCManager> GetSWCManagerShared() const { return m_swcManager; }
    CountingPointManager* GetCountingPointManager() const { return m_countingPointManager.get(); }
    CountProofreader* GetCountProofreader() const { return m_countProofreader.get(); }
    MeasuringToolManager* GetMeasuringToolManager() const { return m_measuringToolManager.get(); }
    MeshManager* GetMeshManager() const { return m_meshManager.get(); }
    CutPlaneManager* GetCutPlaneManager() const { return m_cutPlaneManager.get(); }
    HeadSlabManager* GetSlabManager() const { return m_slabManager.get(); }
    OnionTrackingManager* GetOnionTrackingManager() const { return m_onionTrackingManager.get(); }
    // Slices of a DVID volume the project's metadata names; made when the project opens.
    DVIDGrabber* GetDVIDGrabber() const { return m_dvidGrabber.get(); }
    // The scene of the onion series' grab handles (the onion tool picks in it); null without
    // a session.
    std::shared_ptr<ObjectScene> GetOnionObjectScene() const;
    MeshReviewPointManager* GetMeshReviewPointManager() const { return m_meshReviewPointManager.get(); }
    DecoratorToolManager* GetDecoratorToolManager() const { return m_decoratorToolManager.get(); }
    LabelManager* GetLabelManager() const { return m_labelManager.get(); }
    PDBManager* GetPDBManager() const { return m_pdbManager.get(); }
    GeometryRenderer* GetGrFront() const { return m_grFront.get(); }
    RayCaster* GetRayCaster() const { return m_rayCaster.get(); }
    // The session the project was made for (the empty session without one).
    ProjectSession& GetSession() const;
    bool HasSession() const { return m_sessionLink->load() != nullptr; }
    // The session is ending before the project: the project lets go of every session object
    // it holds and from now on talks to the empty session. Called on the session's thread
    // (the frame thread) while the session's objects still exist.
    virtual void DetachSession();
    // The project's current session (null once detached or without one), for what outlives a
    // call into the project.
    std::shared_ptr<const std::atomic<ProjectSession*>> GetSessionLink() const { return m_sessionLink; }

    bool GetIsAttached() const { return m_isAttached; }
    bool GetMoveMeshOnly() const { return m_moveMeshOnly; }
    void SetMoveMeshOnly(bool only) { m_moveMeshOnly = only; }
    bool GetIsTransformationDirty() const { return m_isTransformationDirty; }
    void SetIsTransformationDirty(bool dirty) { m_isTransformationDirty = dirty; }
    bool GetRotateZ() const { return m_rotateZ; }
    void SetRotateX(bool on) { m_rotateX = on; }
    void SetRotateY(bool on) { m_rotateY = on; }
    void SetRotateZ(bool on) { m_rotateZ = on; }
    std::string GetProjectName() const { return m_projectName; }
    void SetProjectName(std::string name) { m_projectName = std::move(name); }
    glm::mat4 GetProjection() const { return m_inverseProjection; }

    void SetProjectDefaultPosition(const glm::vec3& position);
    void SetProjectDefaultRotation(const glm::quat& rotation);
    void SetProjectDefaultScale(const glm::vec3& scale);
    void SetProjectDefaultScale(float scale) { SetProjectDefaultScale(glm::vec3(scale)); }

    void EventReceiver_OnEvent(const VoiceCmd::VoiceCommandEvent& event) override;
    // Shows or hides the room.
    void ToggleRoom();

    // Back to the default placement (or fitted into the room), then to the chair in table mode.
    void ResetPositionInRoom();
    void FadeBoundingBox();
    void StopFadingBoundingBox();
    void SetBoundingBoxEnabled(bool enabled, const glm::ivec4& colour = glm::ivec4(76, 157, 189, 100));
    bool GetIsBoundingBoxEnabled() const { return m_isBoundingBoxEnabled; }
    bool GetIsBoundingBoxFading() const { return m_isBoundingBoxFading; }
    glm::ivec4 GetBoundingBoxColor() const { return m_boundingBoxColor; }
    void SetFrustum(const glm::vec3& eye, const glm::mat4& matrix);
    bool GetIsFrustumShown() const { return m_isFrustumShown; }
    void RenderFrustum();
    void SetTransformationTestDVR() {}
    // The skeleton opacity of both renderers becomes v squared.
    void UpdateAlpha(float v);
    // How many background fills ran to the end (drew or found the project closing).
    int64_t GetFinishedFillCount() const { return m_fill ? m_fill->finished.load() : 0; }

    // Where the molecules are shown now: the mesh set's space, the model matrix and scale (also
    // for a host that updates the molecules itself).
    MoleculePlacement GetMoleculePlacement() const;
protected:
    // The state a background geometry fill shares with the project; it outlives the project
    // while a fill task holds it.
    struct FillState {
        std::mutex mutex;
        std::atomic<bool> isBackReady{true};
        std::atomic<bool> isClosing{false};
        std::atomic<int64_t> finished{0};
    };

    // Locks the fill mutex for the rest of the project's life: no fill runs while the
    // concrete project tears its managers down. The base destructor raises the closing flag
    // and unlocks.
    void LockGeometryForClosing();
    // Rebuilds this project's words of the voice grammar and the expression of their command.
    void UpdateVCmdGrammarRule();
    // The counting points' services from this project (a voxel project offers its own).
    void SetCountingHost(std::unique_ptr<CountingPointHost> host);
    // The mesh set whose review the mesh review markers follow; none in the base.
    virtual const MeshSet* GetReviewMeshSet() const { return nullptr; }
    // Registers a contribution to the voice grammar's project rule and this project for
    // voice-command events (once).
    void ListenForVoiceCommands(const std::shared_ptr<VoiceCmd::RuleExpression>& contribution);

    std::unique_ptr<ITransformation> m_transformation;
    std::shared_ptr<PointTraceManager> m_pointTraceManager;
    std::shared_ptr<SWCManager> m_swcManager;
    std::shared_ptr<CountingPointManager> m_countingPointManager;
    std::shared_ptr<CountProofreader> m_countProofreader;
    std::unique_ptr<CountingPointHost> m_countingHost;
    std::unique_ptr<MeasuringToolHost> m_measuringHost;
    std::shared_ptr<MeasuringToolManager> m_measuringToolManager;
    std::shared_ptr<VoiceCmd::RuleExpression> m_grammarRule;
    std::shared_ptr<CutPlaneManager> m_cutPlaneManager;
    std::shared_ptr<MeshManager> m_meshManager;
    std::shared_ptr<HeadSlabManager> m_slabManager;
    std::shared_ptr<OnionTrackingManager> m_onionTrackingManager;
    std::shared_ptr<DVIDGrabber> m_dvidGrabber;
    std::unique_ptr<ProjectOnionHost> m_onionHost;
    std::shared_ptr<RayCaster> m_rayCaster;
    std::shared_ptr<MeshReviewPointManager> m_meshReviewPointManager;
    std::shared_ptr<DecoratorToolManager> m_decoratorToolManager;
    std::unique_ptr<DecorationHost> m_decorationHost;
    std::shared_ptr<LabelManager> m_labelManager;
    // Destroyed after the destructor has taken the fill lock, so a fill never outlives it.
    std::unique_ptr<PDBManager> m_pdbManager;
    bool m_isBoundingBoxEnabled = false;
    bool m_isBoundingBoxFading = false;
    bool m_hasDefaultPlacement = false;
    bool m_isTransformationDirty = false;
    int m_fadeElapsedMs = 0;
    // Shared with what the project hands out (write guards), so that they too see the
    // session go.
    std::shared_ptr<std::atomic<ProjectSession*>> m_sessionLink;
    glm::vec3 m_defaultPosition{0.0f};
    glm::quat m_defaultRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_defaultScale{1.0f};
    bool m_isFrustumShown = false;
    glm::vec3 m_frustumEye{0.0f};
    glm::mat4 m_frustumMatrix{1.0f};
    std::array<glm::vec3, 8> m_frustumCorners;
    glm::mat4 m_inverseProjection{1.0f};
    std::shared_ptr<GeometryRenderer> m_grFirst, m_grSecond;
    std::shared_ptr<GeometryRenderer> m_grBack, m_grFront;
    float m_geometryAlpha = 1.0f;
    std::string m_projectName;
    bool m_isAttached = false;
    bool m_moveMeshOnly = false;
    std::shared_ptr<FillState> m_fill;
    bool m_isFillLockedForClosing = false;
    bool m_rotateX = false, m_rotateY = false, m_rotateZ = false;
    glm::ivec4 m_boundingBoxColor{76, 157, 189, 100};
};
