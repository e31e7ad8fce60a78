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
    const SessionObjects& live = core.Live();
    services.library = live.supplementalLibrary;
    services.cards = live.cards;
    services.displayRaster = [&live](const Raster& picture) {
        if (RoomManager* room = live.room) room->DisplayRaster(picture, true);
    };
    services.setDisplayState = [&live](int state) {
        if (RoomManager* room = live.room) room->SetDisplayState(state);
    };
    services.isNarrationPlaying = [&live] {
        const NarrationPlayer* player = live.narrationPlayer;
        return player && (player->GetState() == 2 || player->GetState() == 3);
    };
    services.refreshPreview = [&live] {
        if (Preview* preview = live.preview) preview->SetRefreshPending(true);
    };
    services.presentationFile = [&live](const std::string& name) {
        const PresentationManager* presentations = live.presentations;
        if (!presentations || presentations->GetState() != 1) return KZ::FileHandle();
        const PresentationFile presentation = presentations->GetCurrentPresentation();
        for (const PresentationFile::SupplementaryFile& file : presentation.files)
            if (std::filesystem::path(file.name) == std::filesystem::path(name)) return file.file;
        return KZ::FileHandle();
    };
    services.runOnWorker = [](std::function<void()> work) {
        TaskManager::GetInstance().AddTask(std::make_unique<Task>(std::move(work), std::function<void()>(), "Share slide"));
    };
}
