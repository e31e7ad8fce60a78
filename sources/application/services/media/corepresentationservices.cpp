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
    const SessionObjects live = core.Objects();
    HUD* const hud = HandedIn(core, live.hud, "HUD");
    PresentationManager::Services services;
    Core* session = &core;
    services.narrationPlayer = [narrationPlayer = live.narrationPlayer] { return narrationPlayer; };
    services.library = [presentationLibrary = live.presentationLibrary] { return presentationLibrary; };
    services.volumes = [volumeLibrary = live.volumeLibrary] { return volumeLibrary; };
    services.buildNumber = [session] { return session->GetBuildNumber(); };
    services.showWarning = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    services.showNarrationPreview = [podiumObject = core.HandLater(&SessionObjects::podium), session = &core.Live()] {
        if (Podium* podium = podiumObject) podium->SetMode(PodiumMode::Viewer);
        if (Preview* preview = session->preview) preview->SetRefreshPending(true);
    };
    services.setSlideIndex = [supplementalFiles = live.supplementalFiles](int index) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetSlideIndex(index);
    };
    services.setDisplayImage = [supplementalFiles = live.supplementalFiles](const std::string& path) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetDisplayImage(path);
    };
    services.isCapturing = [keyFramesObject = live.keyFrames] {
        KeyFrameManager* keyFrames = keyFramesObject;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.endVideo = [captureObject = live.capture] {
        CaptureManager* capture = captureObject;
        if (const std::shared_ptr<CaptureReciever> receiver = capture ? capture->GetCaptureReceiver() : nullptr)
            receiver->SetEndTime(0);
    };
    services.startVideo = [video = HandKeyFrameVideoObjects(core)](const std::string& fileName, glm::ivec2 size,
                                                                   const std::string& title) {
        return StartKeyFrameVideo(video, fileName, size, title);
    };
    return services;
}

SlidePreview::Services MakeSlidePreviewServices(Core& core) {
    const SessionObjects live = core.Objects();
    SupplementalFileManager* const supplementalFiles =
        HandedIn(core, live.supplementalFiles, "supplemental file manager");
    SlidePreview::Services services;
    services.images = live.imageRender;
    services.objects = live.objectScene;
    services.activeFiles = [library = live.supplementalLibrary] { return ActiveSlideFiles(library); };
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
    const SessionObjects live = core.Objects();
    ProjectPreview::Services services;
    services.images = live.imageRender;
    services.objects = live.objectScene;
    services.presentations = [presentations = live.presentations] { return presentations; };
    services.narrationPlayer = [narrationPlayer = live.narrationPlayer] { return narrationPlayer; };
    return services;
}
