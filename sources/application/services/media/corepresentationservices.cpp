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
    HUD* const hud = HandedIn(core, core.GetHUD(), "HUD");
    PresentationManager::Services services;
    Core* session = &core;
    services.narrationPlayer = [session] { return session->GetNarrationPlayer(); };
    services.library = [session] { return session->GetPresentationLibrary(); };
    services.volumes = [session] { return session->GetVolumeLibrary(); };
    services.buildNumber = [session] { return session->GetBuildNumber(); };
    services.showWarning = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    services.showNarrationPreview = [session] {
        if (Podium* podium = session->GetPodium()) podium->SetMode(PodiumMode::Viewer);
        if (Preview* preview = session->GetPreview()) preview->SetRefreshPending(true);
    };
    services.setSlideIndex = [session](int index) {
        if (SupplementalFileManager* files = session->GetSupplementalFileManager()) files->SetSlideIndex(index);
    };
    services.setDisplayImage = [session](const std::string& path) {
        if (SupplementalFileManager* files = session->GetSupplementalFileManager()) files->SetDisplayImage(path);
    };
    services.isCapturing = [session] {
        KeyFrameManager* keyFrames = session->GetKeyFrameManager();
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.endVideo = [session] {
        CaptureManager* capture = session->GetCaptureManager();
        if (const std::shared_ptr<CaptureReciever> receiver = capture ? capture->GetCaptureReceiver() : nullptr)
            receiver->SetEndTime(0);
    };
    services.startVideo = [session](const std::string& fileName, glm::ivec2 size, const std::string& title) {
        return StartKeyFrameVideo(*session, fileName, size, title);
    };
    return services;
}

SlidePreview::Services MakeSlidePreviewServices(Core& core) {
    SupplementalFileManager* const supplementalFiles =
        HandedIn(core, core.GetSupplementalFileManager(), "supplemental file manager");
    SlidePreview::Services services;
    Core* session = &core;
    services.images = core.GetImageRender();
    services.objects = core.GetObjectScene();
    services.activeFiles = [session] { return ActiveSlideFiles(*session); };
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
    ProjectPreview::Services services;
    Core* session = &core;
    services.images = core.GetImageRender();
    services.objects = core.GetObjectScene();
    services.presentations = [session] { return session->GetPresentationManager(); };
    services.narrationPlayer = [session] { return session->GetNarrationPlayer(); };
    return services;
}
