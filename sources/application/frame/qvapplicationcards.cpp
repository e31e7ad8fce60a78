// The application's side of cards: restores open projects the way the application does,
// and a card of the current view reads the viewer and the projects.
#include "application/frame/qvapplicationcards.h"

#include <cmath>
#include <ctime>

#include <json/json.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "cards/cardrecord.h"
#include "cards/cardscenehost.h"
#include "application/core/core.h"
#include "application/frame/desktopcamera.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "statesync/worldstate.h"

namespace {

// The rotation part of a matrix that may carry a scale.
glm::quat RotationOf(const glm::mat4& matrix) {
    // The 3x3 part drops the translation, and each column is divided by its own length, because
    // quat_cast expects unit columns. Columns of length 2 from a doubled scale become length 1 and
    // give the same rotation as the unscaled matrix.
    glm::mat3 rotation(matrix);
    for (int c = 0; c < 3; ++c) {
        const float length = glm::length(rotation[c]);
        // A column of zero, infinite or NaN length stays as it is, since dividing by that length
        // would not give a unit axis.
        if (length > 0.0f && std::isfinite(length)) rotation[c] /= length;
    }
    return glm::normalize(glm::quat_cast(rotation));
}

// The rotation that turns (0, 0, -1) into the direction, z up (y up for a vertical look).
glm::quat LookRotation(const glm::vec3& direction) {
    const glm::vec3 d = glm::normalize(direction);
    // With z up, a look along z leaves no sideways axis to build the rotation from, as the cross
    // product of the two vanishes. Above 0.9999, within about 0.8 degrees of straight up or down,
    // y takes over as up. The test needs the unit length made in the line before.
    const bool vertical = std::abs(d.z) > 0.9999f;
    return glm::quatLookAtRH(d, vertical ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1));
}

// Gives the project's render schemes as indented JSON text with a closing newline, or an empty
// string when the project has no schemes. CaptureView stores this text in the card for both
// projects.
std::string StyledSettings(const VoxelProject& project) {
    const RenderSchemes* schemes = project.GetRenderSchemes();
    if (!schemes) return {};
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    return Json::writeString(writer, schemes->Serialize()) + "\n";
}

// Carries out card requests on the running application. The session objects other than the project
// handle are checked for null at each use, so a request whose object is absent does nothing or
// returns a neutral value. Restoring goes through the open, pose and menu methods, while
// CaptureView works the other way and fills a card from the current state.
class ApplicationCardHost final : public CardSceneHost {
public:
    // Reads through the core pointer twice, so the application must already have its Core when a
    // host is made.
    explicit ApplicationCardHost(qvApplication& application)
        : m_app(application),
          m_objects(application.GetCorePointer()->Objects()),
          m_projectSession(application.GetCorePointer()->GetProjectSession()) {}

    // Without a client the answer is 0, the same number a caller would get from a client whose
    // state is 0.
    int GetClientState() override {
        const MultiplayerClient* client = m_objects.multiplayerClient;
        return client ? client->GetState() : 0;
    }
    int GetNarrationState() override {
        const NarrationPlayer* player = m_objects.narrationPlayer;
        return player ? player->GetState() : 0;
    }
    std::string GetSessionProjectName(bool attached) override {
        const StateSync::WorldState* state = m_objects.worldState;
        return state ? state->GetProjectName(attached) : std::string();
    }
    // A card's projects as the user's own opening: the room's states made before the names
    // reach it do not take the user back to the projects it had.
    void AnnounceProjects(const std::string& main, const std::string& attached) override {
        m_app.PublishProjectNames(main, attached);
    }

    void ResetMenus() override {
        if (MenuStateMachine* menus = m_objects.menuStateMachine) {
            // The old states go first, so the startup state lies at the bottom with the main menu
            // on it. PushIdleState then adds a third push to these two.
            menus->ClearStates();
            menus->PushState<StartupMenuState>(1);
            menus->PushState<MainMenuState>(1, m_objects.voiceCommands);
        }
    }
    bool PushIdleState() override {
        MenuStateMachine* menus = m_objects.menuStateMachine;
        // With no menu machine there is nothing to push, and the answer is true just as when the
        // three states are in place.
        if (!menus) return true;
        menus->PushState<IdleMenuState>(m_objects.voiceCommands);
        return menus->HasThreeStates();
    }
    void UpdateMenusForProject() override {
        // The wrist's channel boxes follow the card's projects (none with a second one
        // attached) and the tools that need a project are offered again.
        MenuStateMachine* menus = m_objects.menuStateMachine;
        if (!menus) return;
        VoxelProject* opened = BaseProject::ToVoxelProject(m_objects.projects->GetProject());
        // Zero channels are passed both when no project is open and when the open one is not a
        // voxel project.
        menus->UpdateForProject(opened ? opened->GetChannelCount() : 0);
        menus->RequestToolListRefresh(true);
    }

    bool OpenMainProject(const std::string& path, bool share, std::string& why) override {
        Core& core = Session();
        // The Core takes the new project over before its file is opened, so a failed open is
        // undone through the Core and not by a delete here. The read-only mode is set ahead of
        // Init and the open, so it is in force for both.
        auto* project = new VoxelProject(m_projectSession, false);
        if (m_app.GetOpenProjectsReadOnly()) project->SetOpenMode(ProjectIO::OpenMode::ReadOnly);
        project->Init();
        core.AdoptProject(project);
        project->ResetFrameHz();
        if (project->OpenProjectFile(path.c_str(), false, share)) return true;
        // What did not open wrote nothing of its own; a failed close is in the log.
        (void)core.CloseProjects();
        why = path + " is not a project or could not be read (the engine's log says why)";
        return false;
    }
    bool OpenAttachedProject(const std::string& path, std::string& why) override {
        Core& core = Session();
        // Follows the steps of OpenMainProject, but the project is marked as bound and not current
        // before the Core adopts it. The last argument of the open is a fixed true where the main
        // project passes the caller's choice.
        auto* project = new VoxelProject(m_projectSession, true);
        if (m_app.GetOpenProjectsReadOnly()) project->SetOpenMode(ProjectIO::OpenMode::ReadOnly);
        project->Init();
        project->SetIsCurrent(false);
        project->SetIsBound(true);
        core.AdoptAttachedProject(project);
        project->ResetFrameHz();
        if (project->OpenProjectFile(path.c_str(), true, true)) return true;
        // Only the attached slot is emptied on failure; the main project stays open.
        core.SetAttachedProject(nullptr);
        why = path + " is not a project or could not be read (the engine's log says why)";
        return false;
    }
    bool IsProjectFile(const std::string& path) override { return ProjectIO::IsAProjectFile(path); }
    void SetProjectName(bool attached, const std::string& name) override {
        if (BaseProject* project = Project(attached)) project->SetProjectName(name);
    }
    void LoadFrame(bool attached, int frame) override {
        VoxelProject* project = BaseProject::ToVoxelProject(Project(attached));
        if (!project) return;
        // Any negative frame asks for the first frame, so -1 and -5 do the same, while 0 and above
        // are passed on as frame ids.
        if (frame < 0)
            project->LoadFirstFrame();
        else
            project->LoadFrame(frame, true);
    }
    void FadeBoundingBox(bool attached) override {
        if (BaseProject* project = Project(attached)) project->FadeBoundingBox();
    }
    void ApplyRenderSettings(bool attached, const std::string& settings) override {
        VoxelProject* project = BaseProject::ToVoxelProject(Project(attached));
        if (!project || !project->GetRenderSchemes()) return;
        // The text is read into the schemes before sharing, so that what is shared already holds
        // the card's settings.
        project->GetRenderSchemes()->DeserializeText(settings);
        project->ShareProjectSettings();
    }
    void SetDefaultPose(bool attached, const glm::vec3& position, const glm::quat& rotation,
                        const glm::vec3& scale) override {
        BaseProject* project = Project(attached);
        if (!project) return;
        project->SetProjectDefaultScale(scale);
        project->SetProjectDefaultRotation(rotation);
        project->SetProjectDefaultPosition(position);
    }
    void ResetPositionInRoom(bool attached) override {
        if (BaseProject* project = Project(attached)) project->ResetPositionInRoom();
    }
    void SetFrustum(const glm::vec3& eye, const glm::quat& rotation) override {
        // Applies to the main project only; an attached one gets no frustum from here.
        if (BaseProject* project = Project(false)) project->SetFrustum(eye, glm::mat4_cast(rotation));
    }

    void MoveViewer(const glm::vec3& position, const glm::quat& rotation) override {
        KZ::VRWorldTransform* world = m_objects.worldTransform;
        if (!world) return;
        if (!m_app.IsVRActive()) {
            // The desktop view looks where its camera looks, with the world turned to that
            // heading (its stand-in eye pose adds a fixed quarter turn a headset has not).
            KZ::Camera* camera = m_objects.camera;
            // Adds the distance still missing to the present offset. On one axis, with the centre
            // at 3, the offset at 1 and the wanted position at 5, the result is 5 - 3 + 1 = 3, an
            // offset larger by the 2 that were missing.
            const glm::vec3 offset = position - world->GetTransformedCenter() + world->GetOffset();
            if (camera) DesktopCamera::Set(*camera, *world, offset, rotation);
            return;
        }
        // The fourth component is 0, so the matrix turns the forward vector without moving it. Its
        // angle in the xy plane is the present heading.
        const glm::vec4 d = world->GetCombinedMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
        const float a1 = std::atan2(d.y, d.x);
        // The negated third column is the rotation applied to (0, 0, -1), the same convention
        // CaptureView stores.
        const glm::vec3 f = -glm::mat3_cast(rotation)[2];
        const float a2 = std::atan2(f.y, f.x);
        // Only the heading difference, in radians about z, goes into the world. With a1 at 0 and
        // a2 at a quarter turn, the rotation grows by about 1.57; tilt in the card's rotation does
        // not turn the world.
        world->SetRotation(world->GetRotation() + (a2 - a1));
        // Computed after the turn, because the transformed centre can shift when the world
        // rotates.
        const glm::vec3 target = position - world->GetTransformedCenter() + world->GetOffset();
        world->SetOffset(target);
        // The animation gets the same target as the jump, so it has no other place to move the
        // world to.
        world->AnimateOffsetTo(target);
        if (KZ::Camera* camera = m_objects.camera) camera->SetDirection(f);
    }
    void ClearPlayIntroSequence() override {
        if (KeyFrameManager* keyFrames = m_objects.keyFrames) keyFrames->SetPlayIntroSequence(false);
    }
    void FinishNarrationRestore() override {
        NarrationPlayer* player = m_objects.narrationPlayer;
        // Does nothing unless a restore is under way, so a call at any other time leaves the world
        // state's replay flag alone.
        if (!player || !player->GetIsRestoringState()) return;
        if (StateSync::WorldState* state = m_objects.worldState) state->SetTransformReplay(true);
        player->SetIsRestoringState(false);
    }

    bool CaptureView(CardRecord& card) override {
        // With no project open the card is left untouched and the result is false.
        BaseProject* project = m_objects.projects->GetProject();
        if (!project) return false;
        if (const KZ::VRWorldTransform* world = m_objects.worldTransform) {
            card.m_user_position = world->GetTransformedCenter();
            card.m_user_rotation = RotationOf(world->GetCombinedMatrix());
            // On the desktop the viewer's rotation turns (0, 0, -1) into the camera's direction.
            const KZ::Camera* camera = m_objects.camera;
            // Replaces the rotation taken from the world matrix just above; a headset view keeps
            // that one.
            if (!m_app.IsVRActive() && camera)
                card.m_user_rotation = LookRotation(camera->GetDirection());
        }
        card.m_hasPose = true;
        // Fields of a project without a transformation keep the values the card came with.
        PoseOf(*project, card.m_scene_position, card.m_scene_rotation, card.m_scene_scale);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char title[32];
        // Local time as fourteen digits, so titles sort by time as text. tm_year counts from 1900
        // and tm_mon from 0, hence the additions: month 2 and day 5 print as 0305.
        snprintf(title, sizeof(title), "%04u%02u%02u%02u%02u%02u", unsigned(local.tm_year + 1900),
                 unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                 unsigned(local.tm_sec));
        card.m_title = title;
        card.m_description = "No Description";
        card.m_projectName = project->GetProjectName();
        // Frame and settings exist for voxel projects only; for another kind the card keeps its
        // own values.
        if (const VoxelProject* voxels = BaseProject::ToVoxelProject(project)) {
            card.m_currentFrame = voxels->GetCurrentFrameId();
            card.m_shaderSettings = StyledSettings(*voxels);
        }
        if (const VoxelProject* attached = m_objects.projects->GetAttachedProject()) {
            // Set here but not cleared when nothing is attached, so the card should come in
            // without it.
            card.m_has_2 = true;
            PoseOf(*attached, card.m_position_2, card.m_rotation_2, card.m_scale_2);
            card.m_projectName_2 = attached->GetProjectName();
            card.m_shaderSettings_2 = StyledSettings(*attached);
        }
        return true;
    }

private:
    Core& Session() const { return *m_app.GetCorePointer(); }
    // May return null for either slot, which callers test before use.
    BaseProject* Project(bool attached) const {
        return attached ? static_cast<BaseProject*>(m_objects.projects->GetAttachedProject()) : m_objects.projects->GetProject();
    }
    static void PoseOf(const BaseProject& project, glm::vec3& position, glm::quat& rotation, glm::vec3& scale) {
        const ITransformation* transformation = project.GetTransformation();
        if (!transformation) return;
        position = transformation->GetPosition();
        rotation = RotationOf(transformation->GetRotation());
        scale = glm::vec3(transformation->GetScale());
    }

    // A plain reference, so the application must outlive this host.
    qvApplication& m_app;
    // The session objects as they come and go: the cards holding this host go with Core.
    // Every object exists before the frame; the projects come and go behind their handle.
    const SessionObjects m_objects;
    // Core's from its start to its end, which the cards holding this host do not outlive.
    ProjectSession* const m_projectSession;
};

}  // namespace

std::unique_ptr<CardSceneHost> MakeCardSceneHost(qvApplication& application) {
    return std::make_unique<ApplicationCardHost>(application);
}
