#include "application/services/menus/corehelpmenuservices.h"

#include "application/core/core.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"

HelpMenuServices MakeHelpMenuServices(Core& core) {
    HelpMenuServices services;
    // Looked up per call: the players are made after the menu machine.
    services.stopPresentation = [&core] {
        if (PresentationManager* presentations = core.GetPresentationManager()) presentations->StopPlaying();
    };
    services.stopNarration = [&core] {
        NarrationPlayer* player = core.GetNarrationPlayer();
        if (player && player->GetState() != NarrationPlayer::Idle) player->StopPlaying();
    };
    services.playPresentation = [&core](const std::filesystem::path& path) {
        PresentationManager* presentations = core.GetPresentationManager();
        if (!presentations) return false;
        // A tutorial folder in the working folder wins; the shipped tutorials otherwise.
        if (KZ::FileSystem::IsFile(path, KZ::Location::WorkingDir)) return presentations->PlayPresentation(path);
        return presentations->PlayPresentation(path, KZ::Location::Resources);
    };
    return services;
}
