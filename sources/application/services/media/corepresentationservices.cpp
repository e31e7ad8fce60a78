/*
 * Builds the callback tables for the presentation manager and for the two kinds of podium preview,
 * slides and projects. The presentation manager reaches narration, libraries, slides and video
 * capture through its table, and showNarrationPreview lets it switch the podium's mode. The
 * previews receive the image renderer and object scene directly, and look up slide files,
 * narration player or presentations through callbacks.
 */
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
    const SessionObjects objects = core.Objects();
    HUD* const hud = HandedIn(core, objects.hud, "HUD");
    PresentationManager::Services services;
    Core* session = &core;
    services.narrationPlayer = [narrationPlayer = objects.narrationPlayer] { return narrationPlayer; };
    services.library = [presentationLibrary = objects.presentationLibrary] { return presentationLibrary; };
    services.volumes = [volumeLibrary = core.HandCell(&SessionObjects::volumeLibrary)] { return volumeLibrary; };
    services.buildNumber = [session] { return session->GetBuildNumber(); };
    services.showWarning = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    // The two steps are independent, so a missing podium does not stop the refresh. The preview is
    // read after SetMode; if the mode change replaces it, the new one gets the refresh mark.
    services.showNarrationPreview = [podiumObject = core.HandLater(&SessionObjects::podium), session = &core.Live()] {
        if (Podium* podium = podiumObject) podium->SetMode(PodiumMode::Viewer);
        if (Preview* preview = session->preview) preview->SetRefreshPending(true);
    };
    services.setSlideIndex = [supplementalFiles = objects.supplementalFiles](int index) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetSlideIndex(index);
    };
    services.setDisplayImage = [supplementalFiles = objects.supplementalFiles](const std::string& path) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetDisplayImage(path);
    };
    services.isCapturing = [keyFramesObject = objects.keyFrames] {
        KeyFrameManager* keyFrames = keyFramesObject;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    // Moving the end time to 0 makes the installed receiver's video due to end; with no capture
    // manager or no receiver nothing happens.
    services.endVideo = [captureObject = objects.capture] {
        CaptureManager* capture = captureObject;
        if (const std::shared_ptr<CaptureReciever> receiver = capture ? capture->GetCaptureReceiver() : nullptr)
            receiver->SetEndTime(0);
    };
    // Unlike the narration player's version, the caller chooses the progress bar's title. The end
    // time keeps its default, the largest int, so the video lasts until endVideo is called.
    services.startVideo = [video = HandKeyFrameVideoObjects(core)](const std::string& fileName, glm::ivec2 size,
                                                                   const std::string& title) {
        return StartKeyFrameVideo(video, fileName, size, title);
    };
    return services;
}

SlidePreview::Services MakeSlidePreviewServices(Core& core) {
    const SessionObjects objects = core.Objects();
    SupplementalFileManager* const supplementalFiles =
        HandedIn(core, objects.supplementalFiles, "supplemental file manager");
    SlidePreview::Services services;
    services.images = objects.imageRender;
    services.objects = objects.objectScene;
    // The library pointer is fixed here, but the files are asked for at each call, so the preview
    // is not tied to the list as it was when the table was built.
    services.activeFiles = [library = objects.supplementalLibrary] { return ActiveSlideFiles(library); };
    services.slideIndex = [supplementalFiles] {
        SupplementalFileManager* files = supplementalFiles;
        // Without a manager the first index, 0, is reported, and setting an index has no effect.
        return files ? files->GetSlideIndex() : 0;
    };
    services.setSlideIndex = [supplementalFiles](int index) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetSlideIndex(index);
    };
    // Uses a static function, so it needs no session object. The thumbnail member is returned by
    // value, which avoids handing out a reference into a card that may be temporary.
    services.cardThumbnail = [](const std::filesystem::path& path) {
        return CardManager::GetSupplementalCard(path.string()).m_imageDataThumbnail;
    };
    return services;
}

// The objects are read afresh at each call, and the podium calls this whenever it creates a
// project preview, so a new preview gets the presentation manager and narration player of that
// moment.
ProjectPreview::Services MakeProjectPreviewServices(Core& core) {
    const SessionObjects objects = core.Objects();
    ProjectPreview::Services services;
    services.images = objects.imageRender;
    services.objects = objects.objectScene;
    services.presentations = [presentations = objects.presentations] { return presentations; };
    services.narrationPlayer = [narrationPlayer = objects.narrationPlayer] { return narrationPlayer; };
    return services;
}
