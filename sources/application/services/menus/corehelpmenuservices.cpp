/*
 * Lets the help menu stop whatever is playing and start a tutorial presentation. Both stop
 * callbacks do nothing when their object is missing.
 */
#include "application/services/menus/corehelpmenuservices.h"

#include "application/core/core.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "application/core/sessionobjects.h"

HelpMenuServices MakeHelpMenuServices(const SessionObjects& objects) {
    PresentationManager* const presentations = objects.presentations;
    NarrationPlayer* const player = objects.narrationPlayer;
    HelpMenuServices services;
    services.stopPresentation = [presentations] {
        if (presentations) presentations->StopPlaying();
    };
    services.stopNarration = [player] {
        // Tests for not being Idle rather than for Playing, so any other state is stopped too.
        if (player && player->GetState() != NarrationPlayer::Idle) player->StopPlaying();
    };
    services.playPresentation = [presentations](const std::filesystem::path& path) {
        // False tells the menu that nothing was started. Otherwise the same path is looked for in
        // the working folder first, and the player's own result is passed on.
        if (!presentations) return false;
        // A tutorial folder in the working folder wins; the shipped tutorials otherwise.
        if (KZ::FileSystem::IsFile(path, KZ::Location::WorkingDir)) return presentations->PlayPresentation(path);
        return presentations->PlayPresentation(path, KZ::Location::Resources);
    };
    return services;
}
