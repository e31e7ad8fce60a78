/*
 * Fills the slide deck's services with two pointers and a set of callbacks that look their session
 * object up when they are called. A callback whose object is missing does nothing, or answers
 * false or an empty file handle, so the deck need not check first. Work handed to runOnWorker
 * becomes a task of the shared task manager.
 */
#include "application/services/media/coreslideservices.h"

#include "application/core/core.h"
#include "voxels/raster.h"
#include "narration/narrationplayer.h"
#include "podium/preview.h"
#include "presentations/presentationmanager.h"
#include "roommanager/roommanager.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

void AddSlideServices(Core& core, SupplementalFileManager::Services& services) {
    const SessionObjects objects = core.Objects();
    services.library = objects.supplementalLibrary;
    services.cards = objects.cards;
    services.displayRaster = [roomObject = core.HandCell(&SessionObjects::room)](const Raster& picture) {
        if (RoomManager* room = roomObject) room->DisplayRaster(picture, true);
    };
    services.setDisplayState = [roomObject = core.HandCell(&SessionObjects::room)](int state) {
        if (RoomManager* room = roomObject) room->SetDisplayState(state);
    };
    services.isNarrationPlaying = [narrationPlayer = objects.narrationPlayer] {
        const NarrationPlayer* player = narrationPlayer;
        return player && (player->GetState() == 2 || player->GetState() == 3);
    };
    // Keeps the session rather than its preview, so a preview made or replaced later is still
    // found.
    services.refreshPreview = [session = &core.Live()] {
        if (Preview* preview = session->preview) preview->SetRefreshPending(true);
    };
    services.presentationFile = [presentationsObject = core.HandLater(&SessionObjects::presentations)](const std::string& name) {
        const PresentationManager* presentations = presentationsObject;
        // Files are looked up in state 1 alone; any other state answers as if the name were
        // unknown.
        if (!presentations || presentations->GetState() != 1) return KZ::FileHandle();
        const PresentationFile presentation = presentations->GetCurrentPresentation();
        // Names compare as paths, so "a//b" matches "a/b", and the first match wins.
        for (const PresentationFile::SupplementaryFile& file : presentation.files)
            if (std::filesystem::path(file.name) == std::filesystem::path(name)) return file.file;
        return KZ::FileHandle();
    };
    services.runOnWorker = [](std::function<void()> work) {
        TaskManager::GetInstance().AddTask(std::make_unique<Task>(std::move(work), std::function<void()>(), "Share slide"));
    };
}
