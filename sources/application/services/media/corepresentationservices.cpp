#include "application/services/media/corepresentationservices.h"

#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/services/media/corecaptureservices.h"
#include "application/services/media/coreslidefiles.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "podium/podium.h"
#include "podium/preview.h"

PresentationManager::Services MakePresentationServices(Core& core) {
    const SessionObjects& live = core.Live();
    HUD* const hud = HandedIn(core, live.hud, "HUD");
    PresentationManager::Services services;
    Core* session = &core;
    services.narrationPlayer = [&live] { return live.narrationPlayer; };
    services.library = [&live] { return live.presentationLibrary; };
    services.volumes = [&live] { return live.volumeLibrary; };
    services.buildNumber = [session] { return session->GetBuildNumber(); };
    services.showWarning = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    services.showNarrationPreview = [&live] {
        if (Podium* podium = live.podium) podium->SetMode(PodiumMode::Viewer);
        if (Preview* preview = live.preview) preview->SetRefreshPending(true);
    };
    services.setSlideIndex = [&live](int index) {
        if (SupplementalFileManager* files = live.supplementalFiles) files->SetSlideIndex(index);
    };
    services.setDisplayImage = [&live](const std::string& path) {
        if (SupplementalFileManager* files = live.supplementalFiles) files->SetDisplayImage(path);
    };
    services.isCapturing = [&live] {
        KeyFrameManager* keyFrames = live.keyFrames;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.endVideo = [&live] {
        CaptureManager* capture = live.capture;
        if (const std::shared_ptr<CaptureReciever> receiver = capture ? capture->GetCaptureReceiver() : nullptr)
            receiver->SetEndTime(0);
    };
    services.startVideo = [&live](const std::string& fileName, glm::ivec2 size, const std::string& title) {
        return StartKeyFrameVideo(live, fileName, size, title);
    };
    return services;
}

SlidePreview::Services MakeSlidePreviewServices(Core& core) {
    const SessionObjects& live = core.Live();
    SupplementalFileManager* const supplementalFiles =
        HandedIn(core, live.supplementalFiles, "supplemental file manager");
    SlidePreview::Services services;
    services.images = live.imageRender;
    services.objects = live.objectScene;
    services.activeFiles = [&live] { return ActiveSlideFiles(live); };
    services.slideIndex = [supplementalFiles] {
        SupplementalFileManager* files = supplementalFiles;
        return files ? files->GetSlideIndex() : 0;
    };
    services.setSlideIndex = [supplementalFiles](int index) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetSlideIndex(index);
    };
    services.cardThumbnail = [](const std::filesystem::path& path) {
        return CardManager::GetSupplementalCard(path.string()).m_imageDataThumbnail;
    };
    return services;
}

ProjectPreview::Services MakeProjectPreviewServices(Core& core) {
    const SessionObjects& live = core.Live();
    ProjectPreview::Services services;
    services.images = live.imageRender;
    services.objects = live.objectScene;
    services.presentations = [&live] { return live.presentations; };
    services.narrationPlayer = [&live] { return live.narrationPlayer; };
    return services;
}
