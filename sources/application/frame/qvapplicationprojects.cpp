// Opening and closing projects: the library entries of the project files, the projects'
// creation in the fixed order every creator follows, and closing back to the start.
#include "application/frame/qvapplication.h"

#include <epoxy/gl.h>

#include <filesystem>

#include <glm/geometric.hpp>

#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "voxels/dicomreader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "volume/octreedriver/itransformation.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "rendering/kztexture/kztexture.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "menustates/menustatemachine.h"

namespace {

// The library entry of a project file: the one of that file, a new one otherwise (named
// apart from other files of the same name), or the placeholder, refreshed on every opening.
VolumeLibrary::LibraryEntry EnsureLibraryEntry(VolumeLibrary* library, const std::string& path,
                                                 const char* placeholder) {
    VolumeLibrary::LibraryEntry entry;
    // The entry holds the project file, whatever spelling opened it (a folder, say): what
    // describe-project opens and what a rename renames.
    std::error_code error;
    std::filesystem::path file = ProjectIO::ProjectFileOf(path);
    if (file.empty()) file = std::filesystem::absolute(std::filesystem::path(path), error);
    const std::string full = file.lexically_normal().string();
    const std::string name = file.stem().string();
    if (!library || name == placeholder) {
        entry.name = name;
        entry.path = full;
        if (library) library->PutEntry(entry, "", true);
        return entry;
    }
    return library->EnsureEntryForPath(full);
}

}  // namespace

bool qvApplication::OpenProjectByPath(const std::string& path, const std::string& attachedPath, bool force) {
    if (!m_core) {
        Print(LogError, "A project can only be opened in a running application");
        return false;
    }
    const bool hasAttached = !attachedPath.empty();
    if (!ProjectIO::IsAProjectFile(path)) {
        Print(LogError, "\"%s\" is not a project file", path.c_str());
        return false;
    }
    if (hasAttached && !ProjectIO::IsAProjectFile(attachedPath)) {
        Print(LogError, "\"%s\" is not a project file", attachedPath.c_str());
        return false;
    }
    VolumeLibrary* library = m_objects.volumeLibrary;
    const VolumeLibrary::LibraryEntry main = EnsureLibraryEntry(library, path, "empty");
    const VolumeLibrary::LibraryEntry attached =
        hasAttached ? EnsureLibraryEntry(library, attachedPath, "empty2") : VolumeLibrary::LibraryEntry{};

    // A card this user restores for the session: the card opens the projects with its poses.
    if (CardManager* cards = m_objects.cards; cards && cards->IsRestoringSharedCard()) {
        CardRecord card = cards->GetIsRestoringSharedCard().second;
        card.m_projectName = main.name;
        card.m_projectName_2 = hasAttached ? attached.name : "\n";
        card.m_has_2 = hasAttached;
        cards->RestoreState(card, true, force);
        return true;
    }
    // In a session the names go to the other users, who open the same projects, unless
    // this opening follows theirs.
    MultiplayerClient* client = m_objects.multiplayerClient;
    if (client && client->IsActiveState() && !force) PublishProjectNames(main.name, hasAttached ? attached.name : "\n");
    // What the card restoration does with the card's names: each project is built in the
    // order every creator follows and opened from its library path.
    auto open = [this, session = m_core->GetProjectSession()](const std::string& file, bool isAttached) -> VoxelProject* {
        auto* project = new VoxelProject(session, isAttached);
        if (m_openProjectsReadOnly) project->SetOpenMode(ProjectIO::OpenMode::ReadOnly);
        project->Init();
        if (isAttached)
            m_core->AdoptAttachedProject(project);
        else
            m_core->AdoptProject(project);
        project->ResetFrameHz();
        if (!project->OpenProjectFile(file.c_str(), isAttached, true)) return nullptr;
        project->LoadFrame(0, true);
        project->FadeBoundingBox();
        return project;
    };
    // The open project's root menu state stands on the project list, whoever opens it: the
    // menu button on the project returns to the list. A stack of other menus makes way first
    // (its idle state closes the projects it held).
    MenuStateMachine* menus = m_objects.menuStateMachine;
    if (menus) {
        if (menus->GetStateCount() != 2 || !menus->IsCurrentMenu(MainMenuState::k_menuId)) {
            menus->ClearStates();
            menus->PushState<StartupMenuState>(1);
            menus->PushState<MainMenuState>(1, m_objects.voiceCommands);
        }
        menus->PushIdleState();
    }
    if (!open(main.path.empty() ? path : main.path, false)) {
        // What did not open wrote nothing of its own; a failed close is in the log.
        (void)m_core->CloseProjects();
        if (menus && menus->HasThreeStates()) menus->PopState();
        return false;
    }
    m_openedNames[0] = {m_core->GetProject(), main.name};
    m_openedNames[1] = {};
    if (hasAttached && !open(attached.path.empty() ? attachedPath : attached.path, true)) {
        m_core->SetAttachedProject(nullptr);
        return false;
    }
    if (hasAttached) m_openedNames[1] = {m_core->GetAttachedProject(), attached.name};
    // The wrist's channel boxes and the tools follow the project; tools that need one are
    // offered now.
    if (MenuStateMachine* menus = m_objects.menuStateMachine) {
        VoxelProject* opened = BaseProject::ToVoxelProject(m_core->GetProject());
        menus->UpdateForProject(opened ? opened->GetChannelCount() : 0);
        menus->RequestToolListRefresh(true);
    }
    return true;
}

KZ::Status qvApplication::CloseOpenedProject() {
    if (!m_core || !m_core->GetProject()) return KZ::Status::Ok();
    // The projects close and the menus return to their start state, whose voice rules are
    // the bottom of the stack.
    KZ::Status closed = m_core->ReturnToStart();
    if (VoiceCmd::VoiceCommandManager* voice = m_objects.voiceCommands) voice->ResetGrammarRules();
    // No narration or presentation can hold the camera yet, so it always goes back to its
    // start.
    ResetCameraTransformation();
    return closed;
}

DataProvider OpenDICOMs(const std::vector<std::string>& files) {
    // The reader reports its own state (its reason logged and kept); a provider over it is
    // returned either way.
    auto reader = std::make_shared<DICOMReader>();
    (void)reader->OpenFiles(files);
    return DataProvider(reader);
}

void qvApplication::UpdateProjects(float seconds) {
    if (!m_core) return;
    if (BaseProject* project = m_core->GetProject()) project->Update(seconds);
    if (VoxelProject* attached = m_core->GetAttachedProject()) attached->Update(seconds);
}

void qvApplication::DrawProjects(int depthTexture, bool multisampled, KZ::Camera& camera, KZ::DepthKey* sceneDepth) {
    if (!m_core) return;
    BaseProject* project = m_core->GetProject();
    VoxelProject* attached = m_core->GetAttachedProject();
    if (!project) return;
    // Two volumes blend back to front: the one farther from the viewer's pivot first, the
    // open project first at equal distances.
    BaseProject* first = project;
    BaseProject* second = attached;
    const KZ::VRWorldTransform* world = m_objects.worldTransform;
    if (attached && world && project->GetTransformation() && attached->GetTransformation()) {
        const glm::vec3 pivot = world->GetTransformedPivot();
        const float a = glm::length(project->GetTransformation()->GetPosition() - pivot);
        const float b = glm::length(attached->GetTransformation()->GetPosition() - pivot);
        if (a < b) std::swap(first, second);
    }
    first->OnNonUIRender(depthTexture, multisampled, camera, sceneDepth);
    // The second volume's depth holds what the first project drew as well, which is not described.
    if (second) second->OnNonUIRender(depthTexture, multisampled, camera);
}
