/*
 * Binds the project menus to the running application by filling one struct of callbacks, so the
 * menus can open projects, step frames, turn the volume or push other menus without touching the
 * application's classes. The session objects are fetched once and captured by the callbacks that
 * use them. Their state is read only when a menu makes the call. Most callbacks test their object
 * first and fall back to doing nothing or to a neutral result.
 */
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


// The core is dereferenced unchecked, so it must exist before this call. Some callbacks keep
// references to the application and its core, so both must outlive the returned struct.
ProjectMenuServices MakeProjectMenuServices(qvApplication& application) {
    Core& core = *application.GetCorePointer();
    const SessionObjects objects = core.Objects();
    ProjectMenuServices s;
    s.library = objects.volumeLibrary;
    s.tasks = &TaskManager::GetInstance();
    s.voice = objects.voiceCommands;
    s.exhibitMode = [screenSaver = objects.screenSaver] { return screenSaver && screenSaver->GetIsExhibitMode(); };
    s.clientState = [multiplayerClient = objects.multiplayerClient] { return multiplayerClient ? multiplayerClient->GetState() : 0; };
    // Sets the card flag before the client gets any name. An empty second name means no attached
    // project, and then only the main one is sent.
    s.shareOpening = [cardsObject = objects.cards, multiplayerClient = objects.multiplayerClient](const std::string& main, const std::string& attached) {
        if (CardManager* cards = cardsObject) cards->SetIsRestoringSharedCard(true);
        if (MultiplayerClient* client = multiplayerClient) {
            client->UpdateOpenedProject(main);
            if (!attached.empty()) client->UpdateAttachedProject(attached);
        }
    };
    // A null attached entry becomes an empty path, which OpenProjectByPath takes as a single
    // project. The final true is its force argument, which keeps it from publishing the names
    // again.
    s.openProjects = [&application](const VolumeLibrary::LibraryEntry& main, const VolumeLibrary::LibraryEntry* attached) {
        // The room heard of the choice already (shareOpening): this opening only follows it.
        return application.OpenProjectByPath(main.path, attached ? attached->path : std::string(), true);
    };
    // A cancelled dialog yields an empty string, so callers must take empty as no choice.
    s.chooseProjectFile = [] {
        FileDialog dialog;
        dialog.Show("Project file (*.json)|*.json|", false);
        return dialog.IsAccepted() ? dialog.GetPath() : std::string();
    };
    s.isProjectFile = [](const std::string& path) { return ProjectIO::IsAProjectFile(path); };
    s.fileExists = [](const std::string& path) { return KZ::FileSystem::IsFile(path, KZ::Location::WorkingDir); };
    s.hiddenPath = KZ::FileSystem::GetAbsolutePath("MouseLight.qvg", KZ::Location::ProgramData).string();
    s.showThumbnail = UploadThumbnail;
    s.resetDisplayPosition = [virtualDisplay = objects.virtualDisplay] {
        if (VirtualDisplay* display = virtualDisplay) display->ResetPosition();
    };
    // The camera stays put while the screen saver is on or a narration is recording, playing or
    // restoring its state, since a reset would break into the view they hold.
    s.resetCameraForOpening = [screenSaver = objects.screenSaver, narrationPlayer = objects.narrationPlayer, keyFramesObject = objects.keyFrames] {
        const ScreenSaver* saver = screenSaver;
        const NarrationPlayer* narration = narrationPlayer;
        if (saver && saver->GetIsScreenSaverOn()) return;
        if (narration && (narration->GetState() == NarrationPlayer::Recording ||
                          narration->GetState() == NarrationPlayer::Playing || narration->GetIsRestoringState()))
            return;
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->ResetCameraTransformation();
    };
    // Only the sign of the step counts: -5 goes back one frame, while 3 and also 0 go forward one.
    s.stepFrame = [projects = objects.projects](int32_t step) {
        VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject());
        if (!project) return;
        if (step < 0)
            project->LoadPreviousFrame();
        else
            project->LoadNextFrame();
    };
    // On false the caller's matrix is left untouched, so it must not be read as the project's
    // rotation.
    s.getRotation = [projects = objects.projects](glm::mat4& rotation) {
        BaseProject* project = projects->GetProject();
        if (!project || !project->GetTransformation()) return false;
        rotation = project->GetTransformation()->GetRotation();
        return true;
    };
    s.setRotation = [projects = objects.projects](const glm::mat4& rotation) {
        if (BaseProject* project = projects->GetProject(); project && project->GetTransformation())
            project->GetTransformation()->SetRotation(rotation);
    };
    // The menus go on either way; a failed close is in the log.
    s.closeProjects = [&core] { (void)core.CloseProjects(); };
    // The menu pointer is taken from its cell when the callback runs, and a null one opens
    // nothing.
    s.openConfigMenu = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)] {
        if (MenuStateMachine* menus = menuStateMachine) menus->PushState<ConfigMenuState>();
    };
    s.openHelpMenu = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)] {
        if (MenuStateMachine* menus = menuStateMachine) menus->PushState<HelpMenuState>(1);
    };
    return s;
}
