// Restoring cards: the card's projects open from the volume library on the frame thread with
// the saved frame, render settings and poses; in a session the projects are announced first.
#include "cards/cardmanager.h"

#include "cards/cardscenehost.h"
#include "datalibraries/volumelibrary.h"
#include "kzframework/kzassert.h"
#include "platform/csharpcallback.h"

namespace {

// These numbers must match what CardSceneHost returns from GetClientState and GetNarrationState.
// The value 2 means connected for the client but playing for the narration.
constexpr int k_clientUninitialised = 0;
constexpr int k_clientConnected = 2;
constexpr int k_clientRecording = 3;
constexpr int k_narrationPlaying = 2;

// "\n" stands for no attached project in the session's fields.
std::string AttachedField(const std::string& name) { return name.empty() ? std::string("\n") : name; }

}  // namespace

// Only queues the restore. The card is moved into the posted closure because the caller has
// returned by the time it runs. Without a core the call does nothing.
void CardManager::RestoreState(CardRecord card, bool isSharedRestore, bool isPlaceholder) {
    if (!m_hasCore) return;
    // The shared-restore state and the session belong to the frame thread: the check of the
    // session's projects runs there too, followed at once by the restore.
    Post([card = std::move(card), isSharedRestore, isPlaceholder](CardManager& manager) {
        CardSceneHost* host = manager.m_host.get();
        if (!host) {
            Print(LogError, "Cards cannot be restored in this session: it opens no projects");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            return;
        }
        const int client = host->GetClientState();
        const bool differs = card.m_projectName != host->GetSessionProjectName(false) ||
                             card.m_projectName_2 != host->GetSessionProjectName(true);
        // A placeholder, an uninitialised client or a playing narration skips the announcement and
        // restores directly. So does a card whose two names already match the session's, since no
        // user has a project to reopen.
        if (!isPlaceholder && client != k_clientUninitialised && host->GetNarrationState() != k_narrationPlaying &&
            differs) {
            // Both are set before the announcement, so they are in place when the projects reopen.
            // On the early return below they stay set until a later restore reaches FinishRestore.
            manager.m_isRestoringSharedCard = true;
            manager.m_sharedCard = card;
            host->AnnounceProjects(card.m_projectName, AttachedField(card.m_projectName_2));
            // The names travel through the session; every user (this one too) reopens the
            // projects and restores the shared card then.
            if (client == k_clientConnected && !isSharedRestore) return;
        }
        // Reached in the same call after an announcement too, for instance while recording (state
        // 3) or when a connected user handles a shared restore.
        manager.RestoreProcedure(card, isSharedRestore, isPlaceholder);
    });
}

// Runs on the frame thread and needs a host, which RestoreState has checked. Each way out ends
// with FinishRestore, so the shared-restore state never outlives an attempt, failed or not.
void CardManager::RestoreProcedure(const CardRecord& card, bool isSharedRestore, bool isPlaceholder) {
    CardSceneHost& host = *m_host;
    // Both names are taken before a project opens, so a placeholder is compared with what the
    // session held at the start.
    const std::string sessionMain = host.GetSessionProjectName(false);
    const std::string sessionAttached = host.GetSessionProjectName(true);
    VolumeLibrary* library = m_services.library;
    host.ResetMenus();
    if (!library || !library->HasEntry(card.m_projectName)) {
        Print(LogError, "The card's project %s is not in the library", card.m_projectName.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        FinishRestore();
        return;
    }
    // A copy of the entry, because entry.dataType is still read after DeleteEntry may have removed
    // the entry from the library.
    const VolumeLibrary::LibraryEntry entry = library->GetEntry(card.m_projectName);
    std::string why;
    // The idle state has to be pushed first; if that fails, no project is opened and why stays
    // empty, so nothing is logged here.
    if (!host.PushIdleState() || !host.OpenMainProject(entry.path, isSharedRestore, why)) {
        if (!why.empty()) Print(LogError, "The card's project %s could not be opened: %s", entry.name.c_str(), why.c_str());
        FinishRestore();
        return;
    }
    // A placeholder's library entry serves only to open the file. If the card names "tmp" and the
    // session "Heart", the project is given the name "Heart" and the entry "tmp" is deleted.
    const bool renamedPlaceholder = isPlaceholder && entry.name != sessionMain;
    if (renamedPlaceholder) {
        host.SetProjectName(false, sessionMain);
        library->DeleteEntry(entry.name);
    }
    if (m_refreshProjectInfoCallback) m_refreshProjectInfoCallback->PerformVoidCallbackStringArg(entry.dataType);
    const bool connected = host.GetClientState() == k_clientConnected;
    // The attached project is optional: if it is not in the library, is no project file or does
    // not open, the main project is still restored.
    if (card.m_has_2 && library->HasEntry(card.m_projectName_2)) {
        const VolumeLibrary::LibraryEntry second = library->GetEntry(card.m_projectName_2);
        if (host.IsProjectFile(second.path) && host.OpenAttachedProject(second.path, why)) {
            if (isPlaceholder && card.m_projectName_2 != sessionAttached) {
                host.SetProjectName(true, sessionAttached);
                library->DeleteEntry(second.name);
            } else {
                host.SetProjectName(true, card.m_projectName_2);
            }
            if (!card.m_shaderSettings_2.empty()) host.ApplyRenderSettings(true, card.m_shaderSettings_2);
            if (card.m_hasPose) host.SetDefaultPose(true, card.m_position_2, card.m_rotation_2, card.m_scale_2);
            // Outside a connected session the position is reset. A connected user's project is
            // reset only by a shared restore, not by a restore of their own.
            if (!connected || isSharedRestore) host.ResetPositionInRoom(true);
            // The card's frame number belongs to the main project, so the attached one starts at
            // its first frame.
            host.LoadFrame(true, -1);
            host.FadeBoundingBox(true);
        }
    }
    host.UpdateMenusForProject();
    // Without poses the card's frame and render settings are not applied either: the project gets
    // a name and shows its first frame.
    if (!card.m_hasPose) {
        host.SetProjectName(false, renamedPlaceholder ? sessionMain : card.m_projectName);
        host.LoadFrame(false, -1);
        host.FadeBoundingBox(false);
    } else {
        ApplyMainProject(card, !connected || isSharedRestore, card.m_projectName);
    }
    host.FinishNarrationRestore();
    FinishRestore();
}

// Applies what a card with poses holds for the main project, which must already be open. Both
// restore paths end up here and differ in resetInRoom.
void CardManager::ApplyMainProject(const CardRecord& card, bool resetInRoom, const std::string& name) {
    CardSceneHost& host = *m_host;
    host.SetProjectName(false, name);
    // A card without a recorded frame holds -1, which loads the first one.
    host.LoadFrame(false, card.m_currentFrame);
    if (!card.m_shaderSettings.empty()) host.ApplyRenderSettings(false, card.m_shaderSettings);
    // In a session every user keeps their own place.
    if (host.GetClientState() != k_clientConnected) host.MoveViewer(card.m_user_position, card.m_user_rotation);
    host.LoadFrame(false, card.m_currentFrame);
    host.FadeBoundingBox(false);
    host.SetDefaultPose(false, card.m_scene_position, card.m_scene_rotation, card.m_scene_scale);
    // The frustum shows the card's viewpoint even for a connected user, whose own viewer was left
    // where it is.
    host.SetFrustum(card.m_user_position, card.m_user_rotation);
    if (resetInRoom) host.ResetPositionInRoom(false);
    host.ClearPlayIntroSequence();
}

// Empties m_sharedCard, so a card reference that points to it must not be read afterwards; both
// restore methods use their card only before this call.
void CardManager::FinishRestore() {
    m_isRestoringSharedCard = false;
    m_sharedCard = CardRecord();
}

// Without a core, done is called at once, inside this call; otherwise it is called later from the
// posted work. It may be empty.
void CardManager::RestoreState(CardRecord card, const std::string& attachedName, RestoreDone done) {
    if (!m_hasCore) {
        if (done) done(false, "this session opens no projects");
        return;
    }
    Post([card = std::move(card), attachedName, done = std::move(done)](CardManager& manager) {
        manager.RestoreWithAttached(card, attachedName, done);
    });
}

// Unlike RestoreProcedure, this takes the attached project's name from the caller, ignores the
// card's own second project and reports the outcome once on each way out.
void CardManager::RestoreWithAttached(const CardRecord& card, const std::string& attachedName,
                                      const RestoreDone& done) {
    const auto report = [&done](bool opened, const std::string& why) {
        if (done) done(opened, why);
    };
    CardSceneHost* host = m_host.get();
    if (!host) {
        report(false, "this session opens no projects");
        return;
    }
    // The announcement does not end the work here: this user opens the projects directly, even
    // when connected.
    const int client = host->GetClientState();
    if (client == k_clientConnected || client == k_clientRecording)
        host->AnnounceProjects(card.m_projectName, AttachedField(attachedName));
    host->ResetMenus();
    VolumeLibrary* library = m_services.library;
    if (!library || !library->HasEntry(card.m_projectName)) {
        report(false, "the library has no project named \"" + card.m_projectName + "\"");
        return;
    }
    const VolumeLibrary::LibraryEntry entry = library->GetEntry(card.m_projectName);
    if (!host->PushIdleState()) {
        report(false, "the menus are busy");
        return;
    }
    std::string why;
    if (!host->OpenMainProject(entry.path, true, why)) {
        report(false, why);
        FinishRestore();
        return;
    }
    // Starts true because asking for no attached project counts as success. If a named one fails,
    // the main project is still restored, but done receives false and the reason.
    bool attachedOpened = true;
    if (!attachedName.empty() && library->HasEntry(attachedName)) {
        attachedOpened = host->OpenAttachedProject(library->GetEntry(attachedName).path, why);
        if (attachedOpened) {
            host->ResetPositionInRoom(true);
            host->LoadFrame(true, -1);
            host->FadeBoundingBox(true);
        }
    } else if (!attachedName.empty()) {
        attachedOpened = false;
        why = "the library has no project named \"" + attachedName + "\"";
    }
    host->UpdateMenusForProject();
    if (!card.m_hasPose) {
        host->SetProjectName(false, card.m_projectName);
        host->LoadFrame(false, -1);
        host->FadeBoundingBox(false);
    } else {
        ApplyMainProject(card, true, card.m_projectName);
    }
    host->FinishNarrationRestore();
    FinishRestore();
    report(attachedOpened, why);
}
