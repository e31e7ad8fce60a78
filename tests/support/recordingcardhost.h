#pragma once
// A card scene host that writes down what restores ask of the application, with a session
// whose state the test sets.
#include <string>
#include <vector>

#include "cards/cardrecord.h"
#include "cards/cardscenehost.h"

namespace QvTest {

struct CardHostRecord {
    int clientState = 0;
    int narrationState = 0;
    std::string sessionMain;
    std::string sessionAttached;
    // Announcements reach the local state at once (no server between).
    bool announceIsLocal = true;
    // Governs OpenMainProject only; OpenAttachedProject succeeds whatever this says.
    bool openSucceeds = true;
    bool threeStates = true;
    bool narrationRestoring = false;
    bool transformReplay = false;
    // "announce NAME|NAME", "open PATH share", "attach PATH", "name main NAME", "frame main N",
    // "settings main TEXT", "pose main", "room main", "frustum", "viewer", "fade main", ...
    std::vector<std::string> calls;
    // What CaptureView hands out while hasView is true.
    CardRecord view;
    bool hasView = true;
};

class RecordingCardHost final : public CardSceneHost {
public:
    // The record is not copied, so it must outlive the host.
    explicit RecordingCardHost(CardHostRecord& record) : m_r(record) {}

    int GetClientState() override { return m_r.clientState; }
    int GetNarrationState() override { return m_r.narrationState; }
    std::string GetSessionProjectName(bool attached) override { return attached ? m_r.sessionAttached : m_r.sessionMain; }
    // The call is written down in either case. With announceIsLocal false the session names keep
    // their old values until the test sets them, which lets it play the time before a server
    // answers.
    void AnnounceProjects(const std::string& main, const std::string& attached) override {
        Call("announce " + main + "|" + attached);
        if (!m_r.announceIsLocal) return;
        m_r.sessionMain = main;
        m_r.sessionAttached = attached;
    }
    void ResetMenus() override { Call("menus"); }
    bool PushIdleState() override { return m_r.threeStates; }
    void UpdateMenusForProject() override {}
    // Recorded before the outcome is decided, so a refused open shows up in the calls too. The
    // reason is written only on refusal.
    bool OpenMainProject(const std::string& path, bool share, std::string& why) override {
        Call("open " + path + (share ? " share" : ""));
        if (!m_r.openSucceeds) why = "refused by the test";
        return m_r.openSucceeds;
    }
    bool OpenAttachedProject(const std::string& path, std::string& why) override {
        Call("attach " + path);
        return true;
    }
    // Any path but the empty one counts as a project; the disk is not consulted.
    bool IsProjectFile(const std::string& path) override { return !path.empty(); }
    void SetProjectName(bool attached, const std::string& name) override { Call(Which(attached, "name") + " " + name); }
    void LoadFrame(bool attached, int frame) override { Call(Which(attached, "frame") + " " + std::to_string(frame)); }
    void FadeBoundingBox(bool attached) override { Call(Which(attached, "fade")); }
    void ApplyRenderSettings(bool attached, const std::string& settings) override {
        Call(Which(attached, "settings") + " " + settings);
    }
    // The pose values are dropped: a test can see that a pose was set and for which project, not
    // what it was.
    void SetDefaultPose(bool attached, const glm::vec3&, const glm::quat&, const glm::vec3&) override {
        Call(Which(attached, "pose"));
    }
    void ResetPositionInRoom(bool attached) override { Call(Which(attached, "room")); }
    void SetFrustum(const glm::vec3&, const glm::quat&) override { Call("frustum"); }
    void MoveViewer(const glm::vec3&, const glm::quat&) override { Call("viewer"); }
    void ClearPlayIntroSequence() override { Call("intro off"); }
    // Takes effect once per restore: it clears narrationRestoring, so a second call changes
    // nothing. It leaves no line in the calls; a test checks transformReplay instead.
    void FinishNarrationRestore() override {
        if (!m_r.narrationRestoring) return;
        m_r.transformReplay = true;
        m_r.narrationRestoring = false;
    }
    // Without a view the caller's card stays untouched.
    bool CaptureView(CardRecord& card) override {
        if (m_r.hasView) card = m_r.view;
        return m_r.hasView;
    }

private:
    void Call(const std::string& text) { m_r.calls.push_back(text); }
    // Builds the start of a line: "frame" with attached false gives "frame main", and
    // LoadFrame(false, 12) records "frame main 12".
    static std::string Which(bool attached, const char* what) { return std::string(what) + (attached ? " attached" : " main"); }

    CardHostRecord& m_r;
};

}  // namespace QvTest
