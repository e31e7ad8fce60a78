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
    Core* session = &core;
    services.library = core.GetSupplementalLibrary();
    services.cards = core.GetCardManager();
    services.displayRaster = [session](const Raster& picture) {
        if (RoomManager* room = session->GetRoom()) room->DisplayRaster(picture, true);
    };
    services.setDisplayState = [session](int state) {
        if (RoomManager* room = session->GetRoom()) room->SetDisplayState(state);
    };
    services.isNarrationPlaying = [session] {
        const NarrationPlayer* player = session->GetNarrationPlayer();
        return player && (player->GetState() == 2 || player->GetState() == 3);
    };
    services.refreshPreview = [session] {
        if (Preview* preview = session->GetPreview()) preview->SetRefreshPending(true);
    };
    services.presentationFile = [session](const std::string& name) {
        const PresentationManager* presentations = session->GetPresentationManager();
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
