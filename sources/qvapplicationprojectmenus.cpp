/*
 * Hands the project menus everything they need from the running application as one
 * ProjectMenuServices value: a few pointers and strings read once, and callables that do their
 * work when a menu invokes them. Most callables capture the core by reference and ask it for the
 * component at each call, so a component that is absent just makes the call do nothing or return a
 * neutral value. The core and the application must therefore outlive the returned value.
 * Thumbnails go through a helper that uploads the decoded picture into the element's material.
 */
#include "qvapplicationprojectmenus.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "cards/cardmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/itransformation.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzfiledialog.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzgui/kzguielement.h"
#include "kzframework/kzmaterials/kzmaterial.h"
#include "kzframework/kztexture/kztexture.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "qvapplication.h"
#include "screensaver/screensaver.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The decoded picture as the card's own sRGB texture.
void UploadThumbnail(KZ::GUIElement& element, const Thumbnail::Image& image) {
    const auto& material = element.m_renderProxy.GetMaterial();
    // An element without a material has nowhere to put the texture; the card then keeps what it
    // showed before.
    if (!material || image.rgba.empty()) return;
    // GL's first row is the bottom one: the picture's rows go in from its last.
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> flipped(image.rgba.size());
    // For a picture 2 wide and 3 high a row is 8 bytes: y = 0 copies from byte 16, the last row,
    // and y = 2 from byte 0.
    for (int32_t y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.data() + row * (image.height - 1 - y), row, flipped.data() + row * y);
    KZ::TexturePtr texture = KZ::Texture::Create();
    texture->Bind(0);
    // Rows are width * 4 bytes, a multiple of 4 at any width, so this alignment expects no padding
    // between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 flipped.data());
    // Only level 0 is uploaded; GL's default minifying filter wants mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();
    // The upload went straight to GL, so the wrapper has to be told the size separately.
    texture->SetSize(image.width, image.height);
    texture->MarkFixedContent();  // a new texture for each picture
    // Only the first texture slot is replaced; further textures of the material stay.
    if (material->GetTextures().empty())
        material->GetTextures().push_back(std::move(texture));
    else
        material->GetTextures().front() = std::move(texture);
}

}  // namespace

// The core pointer is dereferenced at once, so the application must have its core before this is
// called.
ProjectMenuServices MakeProjectMenuServices(qvApplication& application) {
    Core& core = *application.GetCorePointer();
    ProjectMenuServices s;
    // Library and voice are fetched once here, unlike the components looked up inside the
    // callables.
    s.library = core.GetVolumeLibrary();
    s.tasks = &TaskManager::GetInstance();
    s.voice = core.GetVoiceCommandManager();
    s.exhibitMode = [&core] { return core.GetScreenSaver() && core.GetScreenSaver()->GetIsExhibitMode(); };
    s.clientState = [&core] { return core.GetMultiplayerClient() ? core.GetMultiplayerClient()->GetState() : 0; };
    // The cards are flagged before the room hears of the projects. An empty `attached` announces
    // the main project alone.
    s.shareOpening = [&core](const std::string& main, const std::string& attached) {
        if (CardManager* cards = core.GetCardManager()) cards->SetIsRestoringSharedCard(true);
        if (MultiplayerClient* client = core.GetMultiplayerClient()) {
            client->UpdateOpenedProject(main);
            if (!attached.empty()) client->UpdateAttachedProject(attached);
        }
    };
    s.openProjects = [&application](const VolumeLibrary::LibraryEntry& main, const VolumeLibrary::LibraryEntry* attached) {
        // The room heard of the choice already (shareOpening): this opening only follows it.
        return application.OpenProjectByPath(main.path, attached ? attached->path : std::string(), true);
    };
    // A cancelled dialog yields an empty path, which the caller has to treat as no choice.
    s.chooseProjectFile = [] {
        FileDialog dialog;
        dialog.Show("Project file (*.json)|*.json|", false);
        return dialog.IsAccepted() ? dialog.GetPath() : std::string();
    };
    s.isProjectFile = [](const std::string& path) { return ProjectIO::IsAProjectFile(path); };
    s.fileExists = [](const std::string& path) { return KZ::FileSystem::IsFile(path, KZ::Location::WorkingDir); };
    s.hiddenPath = KZ::FileSystem::GetAbsolutePath("MouseLight.qvg", KZ::Location::ProgramData).string();
    s.showThumbnail = UploadThumbnail;
    s.resetDisplayPosition = [&core] {
        if (VirtualDisplay* display = core.GetVirtualDisplay()) display->ResetPosition();
    };
    // The camera stays put while the screen saver runs or a narration records, plays or restores
    // its state. An absent saver or narration player does not prevent the reset.
    s.resetCameraForOpening = [&core] {
        const ScreenSaver* saver = core.GetScreenSaver();
        const NarrationPlayer* narration = core.GetNarrationPlayer();
        if (saver && saver->GetIsScreenSaverOn()) return;
        if (narration && (narration->GetState() == NarrationPlayer::Recording ||
                          narration->GetState() == NarrationPlayer::Playing || narration->GetIsRestoringState()))
            return;
        if (KeyFrameManager* keyFrames = core.GetKeyFrameManager()) keyFrames->ResetCameraTransformation();
    };
    // Only the sign of `step` counts: -3 goes back one frame, and 0 goes forward one.
    s.stepFrame = [&core](int32_t step) {
        VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
        if (!project) return;
        if (step < 0)
            project->LoadPreviousFrame();
        else
            project->LoadNextFrame();
    };
    // On false, `rotation` is left as the caller passed it.
    s.getRotation = [&core](glm::mat4& rotation) {
        BaseProject* project = core.GetProject();
        if (!project || !project->GetTransformation()) return false;
        rotation = project->GetTransformation()->GetRotation();
        return true;
    };
    s.setRotation = [&core](const glm::mat4& rotation) {
        if (BaseProject* project = core.GetProject(); project && project->GetTransformation())
            project->GetTransformation()->SetRotation(rotation);
    };
    s.closeProjects = [&core] { core.CloseProjects(); };
    s.openHelpMenu = [&core] {
        if (MenuStateMachine* menus = core.GetMenuStateMachine()) menus->PushState<HelpMenuState>(1);
    };
    return s;
}
