#pragma once
// What restoring and making cards reaches of the running application: the session's shared
// project names, the menus, the projects and the viewer. The application installs one; the
// card manager calls it on the frame thread only.
#include <string>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

struct CardRecord;

class CardSceneHost {
public:
    virtual ~CardSceneHost() = default;

    // ---- the session ----------------------------------------------------------------------
    // 0 not initialised, 1 initialised, 2 connected, 3 recording, 4 paused.
    virtual int GetClientState() = 0;
    // The narration player's state (2 playing).
    virtual int GetNarrationState() = 0;
    // The session's opened and attached project names (empty when their sections are).
    virtual std::string GetSessionProjectName(bool attached) = 0;
    // The multiplayer client announces the projects (in states 0 and 4 into the local state).
    virtual void AnnounceProjects(const std::string& main, const std::string& attached) = 0;

    // ---- the menus --------------------------------------------------------------------------
    // Clears every state and pushes the start-up and the main-menu state.
    virtual void ResetMenus() = 0;
    // Pushes the idle state; true when the stack then holds exactly three states.
    virtual bool PushIdleState() = 0;
    // Rebuilds the project-dependent menus for the main project's channels.
    virtual void UpdateMenusForProject() = 0;

    // ---- the projects -----------------------------------------------------------------------
    // Opens a project file into a new main project (replacing the open ones) or a new
    // attached project; false with the reason when it could not be opened.
    virtual bool OpenMainProject(const std::string& path, bool share, std::string& why) = 0;
    virtual bool OpenAttachedProject(const std::string& path, std::string& why) = 0;
    virtual bool IsProjectFile(const std::string& path) = 0;
    virtual void SetProjectName(bool attached, const std::string& name) = 0;
    // Loads a frame (out of range frames are ignored); -1 loads the first.
    virtual void LoadFrame(bool attached, int frame) = 0;
    virtual void FadeBoundingBox(bool attached) = 0;
    // The render schemes take the settings text, and the project shares them.
    virtual void ApplyRenderSettings(bool attached, const std::string& settings) = 0;
    virtual void SetDefaultPose(bool attached, const glm::vec3& position, const glm::quat& rotation,
                                const glm::vec3& scale) = 0;
    virtual void ResetPositionInRoom(bool attached) = 0;
    // The main project's frustum from the viewer's eye and rotation.
    virtual void SetFrustum(const glm::vec3& eye, const glm::quat& rotation) = 0;

    // ---- the viewer and the players ----------------------------------------------------------
    // Moves the viewer to the card's position, looking along the rotation's forward axis.
    virtual void MoveViewer(const glm::vec3& position, const glm::quat& rotation) = 0;
    virtual void ClearPlayIntroSequence() = 0;
    // When a narration restores its state: the world state's transforms are replayed and the
    // narration's restoring flag is cleared.
    virtual void FinishNarrationRestore() = 0;

    // ---- making cards -------------------------------------------------------------------------
    // Fills the poses, names, frame and render settings of the current view; false without
    // a main project.
    virtual bool CaptureView(CardRecord& card) = 0;
};
