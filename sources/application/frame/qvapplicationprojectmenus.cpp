#include "application/frame/qvapplicationprojectmenus.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "volume/octreedriver/itransformation.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzfiledialog.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kztexture/kztexture.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "application/frame/thumbnailupload.h"
#include "screensaver/screensaver.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"


ProjectMenuServices MakeProjectMenuServices(qvApplication& application) {
    Core& core = *application.GetCorePointer();
    const SessionObjects& live = core.Live();
    ProjectMenuServices s;
    s.library = live.volumeLibrary;
    s.tasks = &TaskManager::GetInstance();
    s.voice = live.voiceCommands;
    s.exhibitMode = [&live] { return live.screenSaver && live.screenSaver->GetIsExhibitMode(); };
    s.clientState = [&live] { return live.multiplayerClient ? live.multiplayerClient->GetState() : 0; };
    s.shareOpening = [&live](const std::string& main, const std::string& attached) {
        if (CardManager* cards = live.cards) cards->SetIsRestoringSharedCard(true);
        if (MultiplayerClient* client = live.multiplayerClient) {
            client->UpdateOpenedProject(main);
            if (!attached.empty()) client->UpdateAttachedProject(attached);
        }
    };
    s.openProjects = [&application](const VolumeLibrary::LibraryEntry& main, const VolumeLibrary::LibraryEntry* attached) {
        // The room heard of the choice already (shareOpening): this opening only follows it.
        return application.OpenProjectByPath(main.path, attached ? attached->path : std::string(), true);
    };
    s.chooseProjectFile = [] {
        FileDialog dialog;
        dialog.Show("Project file (*.json)|*.json|", false);
        return dialog.IsAccepted() ? dialog.GetPath() : std::string();
    };
    s.isProjectFile = [](const std::string& path) { return ProjectIO::IsAProjectFile(path); };
    s.fileExists = [](const std::string& path) { return KZ::FileSystem::IsFile(path, KZ::Location::WorkingDir); };
    s.hiddenPath = KZ::FileSystem::GetAbsolutePath("MouseLight.qvg", KZ::Location::ProgramData).string();
    s.showThumbnail = UploadThumbnail;
    s.resetDisplayPosition = [&live] {
        if (VirtualDisplay* display = live.virtualDisplay) display->ResetPosition();
    };
    s.resetCameraForOpening = [&live] {
        const ScreenSaver* saver = live.screenSaver;
        const NarrationPlayer* narration = live.narrationPlayer;
        if (saver && saver->GetIsScreenSaverOn()) return;
        if (narration && (narration->GetState() == NarrationPlayer::Recording ||
                          narration->GetState() == NarrationPlayer::Playing || narration->GetIsRestoringState()))
            return;
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->ResetCameraTransformation();
    };
    s.stepFrame = [&live](int32_t step) {
        VoxelProject* project = BaseProject::ToVoxelProject(live.projects->GetProject());
        if (!project) return;
        if (step < 0)
            project->LoadPreviousFrame();
        else
            project->LoadNextFrame();
    };
    s.getRotation = [&live](glm::mat4& rotation) {
        BaseProject* project = live.projects->GetProject();
        if (!project || !project->GetTransformation()) return false;
        rotation = project->GetTransformation()->GetRotation();
        return true;
    };
    s.setRotation = [&live](const glm::mat4& rotation) {
        if (BaseProject* project = live.projects->GetProject(); project && project->GetTransformation())
            project->GetTransformation()->SetRotation(rotation);
    };
    s.closeProjects = [&core] { core.CloseProjects(); };
    s.openConfigMenu = [&live] {
        if (MenuStateMachine* menus = live.menuStateMachine) menus->PushState<ConfigMenuState>();
    };
    s.openHelpMenu = [&live] {
        if (MenuStateMachine* menus = live.menuStateMachine) menus->PushState<HelpMenuState>(1);
    };
    return s;
}
