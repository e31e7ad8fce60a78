/*
 * Connects the narrator, voice recorder and key frame tools to the session and registers them.
 * RegisterMediaTools is the way in: it has one struct of callbacks built per tool and passes it to
 * that tool's registration. The tools then act through the callbacks, which look up late objects
 * such as the players, the client and the audio scene when they are called. Until such an object
 * exists, queries give 0, false, an empty value or null, and commands do nothing; the user gain
 * instead reads 1. The open and attached projects are asked of OpenProjects on each call, so that
 * object must outlive the registered tools.
 */
#include "application/services/tools/coremediatools.h"

#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "application/core/corehandedin.h"
#include "application/services/media/corecaptureservices.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "panels/teleprompter.h"
#include "podium/podium.h"
#include "podium/preview.h"
#include "presentations/presentationmanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/keyframetool/keyframetoolregistration.h"
#include "toolchain/components/narratortool/narratortoolregistration.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolregistration.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// Number of the virtual display view for one hand, 5 for the right and 4 for the left. Showing and
// hiding both go through here, so they cannot disagree about the view.
int RadialView(bool rightHand) { return rightHand ? 5 : 4; }

NarratorToolServices MakeNarratorToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    // The objects fetched with HandedIn are held as plain pointers, fixed while the services are
    // built. They must be in place before the tools are registered, and they must stay alive as
    // long as the callbacks can run.
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = objects.projects;
    VirtualDisplay* const virtualDisplay = HandedIn(core, objects.virtualDisplay, "virtual display");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, objects.worldTransform, "world transform");
    NarratorToolServices s;
    // Returns the player itself, which can be null until it is handed over, so the tool has to
    // test it; the state callback below does that test itself and answers 0.
    s.player = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] { return narrationPlayer; };
    s.library = [narrationLibrary = core.HandCell(&SessionObjects::narrationLibrary)] { return narrationLibrary; };
    s.state = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] {
        const NarrationPlayer* player = narrationPlayer;
        return player ? player->GetState() : 0;
    };
    s.presentationState = [presentationsObject = core.HandLater(&SessionObjects::presentations)] {
        const PresentationManager* presentations = presentationsObject;
        return presentations ? presentations->GetState() : 0;
    };
    s.playPresentation = [presentationsObject = core.HandLater(&SessionObjects::presentations)](const std::string& name, int index) {
        if (PresentationManager* presentations = presentationsObject)
            presentations->PlayPresentation(name, index);
    };
    s.stopPresentation = [presentationsObject = core.HandLater(&SessionObjects::presentations)] {
        if (PresentationManager* presentations = presentationsObject) presentations->StopPlaying();
    };
    s.checkProjects = [presentationsObject = core.HandLater(&SessionObjects::presentations)](const std::string& name) {
        if (PresentationManager* presentations = presentationsObject) presentations->CheckProjects(name);
    };
    s.recordPresentationVideo = [presentationsObject = core.HandLater(&SessionObjects::presentations)] {
        if (PresentationManager* presentations = presentationsObject) presentations->RecordVideo();
    };
    // Without a library the list is empty, just as it is for a library without files.
    s.presentationFiles = [presentationLibrary = objects.presentationLibrary] {
        const PresentationLibrary* library = presentationLibrary;
        return library ? library->GetFiles() : std::vector<std::filesystem::path>();
    };
    // Reads the presentation file and resolves its projects against the volume library, by hash or
    // name. The names returned are the library's, in the order of the file, so they can differ
    // from those written in the file. Both the manager and the library are needed; if either is
    // missing the list is empty. The file is read again at each call, so this is not meant for a
    // per-frame path.
    s.presentationProjects = [presentationsObject = core.HandLater(&SessionObjects::presentations), volumeLibrary = core.HandCell(&SessionObjects::volumeLibrary)](const std::filesystem::path& file) {
        std::vector<std::string> names;
        const PresentationManager* presentations = presentationsObject;
        const VolumeLibrary* volumes = volumeLibrary;
        if (!presentations || !volumes) return names;
        for (const auto& project : presentations->ReadPresentationFile(file).projects)
            names.push_back(volumes->GetProjectByHashOrName(project.hash, project.name).name);
        return names;
    };
    s.elapsedPresentationSeconds = [presentationsObject = core.HandLater(&SessionObjects::presentations)](const std::string& name) -> double {
        const PresentationManager* presentations = presentationsObject;
        return presentations ? presentations->GetElapsedPresentationTime(name) : 0.0;
    };
    s.presentationSeconds = [presentationsObject = core.HandLater(&SessionObjects::presentations)] {
        const PresentationManager* presentations = presentationsObject;
        return presentations ? presentations->GetCurrentPlayingPresentationDuration() : 0;
    };
    s.multiplayerState = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetState() : 0;
    };
    // No client reads as not muted.
    s.muted = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        return client && client->GetIsMuted();
    };
    // A name is given only while the teleprompter is shown and lists at least one script;
    // otherwise the string is empty. The tests run in this order, so a hidden teleprompter is not
    // asked for its scripts.
    s.scriptName = [teleprompterObject = core.HandLater(&SessionObjects::teleprompter)] {
        const Teleprompter* teleprompter = teleprompterObject;
        if (!teleprompter || !teleprompter->IsShown() || teleprompter->ListScripts().empty()) return std::string();
        return teleprompter->GetScriptName();
    };
    s.projectName = [projects] {
        const BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    // The attached project is independent of the open one here: its name is returned whether or
    // not the open project is a voxel project.
    s.attachedProjectName = [projects] {
        const VoxelProject* project = projects->GetAttachedProject();
        return project ? project->GetProjectName() : std::string();
    };
    s.capturing = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        KeyFrameManager* keys = keyFrames;
        return keys && keys->GetIsCapturing();
    };
    // Ends a recording by giving the receiver an end time of 0 instead of removing it from the
    // capture manager. The shared pointer keeps the receiver alive during the call.
    s.endCapture = [captureObject = core.HandLater(&SessionObjects::capture), supplementalFiles = core.HandLater(&SessionObjects::supplementalFiles)] {
        // A capture that already ended has no receiver left to tell.
        if (CaptureManager* capture = captureObject)
            if (std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver()) receiver->SetEndTime(0);
        // Runs even when there was no capture or receiver, so the display image is cleared in
        // either case.
        if (SupplementalFileManager* files = supplementalFiles) files->SetDisplayImage({});
    };
    // Steps the presentation by one slide. The podium is put into mode 1 first, and left alone if
    // it is already there, so repeated steps do not set the mode again. The preview is read from
    // the live session after that, so a preview put there by the mode change is the one stepped.
    // The lambda keeps the address of the object Core::Live returns, which must therefore outlive
    // it.
    s.stepSlide = [podiumObject = core.HandLater(&SessionObjects::podium), session = &core.Live()](bool forward) {
        if (Podium* podium = podiumObject; podium && podium->GetMode() != 1) podium->SetMode(1);
        if (Preview* preview = session->preview) forward ? preview->Next() : preview->Previous();
    };
    s.prompt = [confirmationPrompt = core.HandLater(&SessionObjects::confirmationPrompt)] { return confirmationPrompt; };
    s.events = [eventManager] { return eventManager; };
    // The conversion to int drops any fraction of the amplitude.
    s.amplitude = [audioScene = core.HandLater(&SessionObjects::audioScene)] {
        const AudioScene* audio = audioScene;
        return audio ? int(audio->GetCaptureAmplitude()) : 0;
    };
    // A missing audio scene reads as gain 1, meaning unchanged volume, where 0 would look like a
    // silenced user.
    s.userGain = [audioScene = core.HandLater(&SessionObjects::audioScene)](int slot) {
        const AudioScene* audio = audioScene;
        return audio ? audio->GetUserGain(slot) : 1.0f;
    };
    s.setUserGain = [audioScene = core.HandLater(&SessionObjects::audioScene)](int slot, float gain) {
        if (AudioScene* audio = audioScene) audio->SetUserGain(slot, gain);
    };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    // The display being present is not enough: the selector must also choose the virtual display,
    // and then the view of that hand must be visible. The display is fixed at build time while the
    // selector is looked up at each call.
    s.radialViewShown = [virtualDisplay, vrSelector = core.HandLater(&SessionObjects::vrSelector)](bool right) {
        const VRSelector* selector = vrSelector;
        const VirtualDisplay* display = virtualDisplay;
        return selector && display && selector->ShouldUseVirtualDisplay() && display->IsViewVisible(RadialView(right));
    };
    s.hideRadialView = [virtualDisplay](bool right) {
        if (VirtualDisplay* display = virtualDisplay) display->SetViewVisible(RadialView(right), false);
    };
    // Measures the text in the "Large" font and asks the factory for a texture of exactly that
    // size. The size goes back to the caller, who needs it to keep the label's proportions.
    // Without a factory, size is left untouched.
    s.timerLabel = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](const std::string& text, glm::ivec2& size) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = labelTextures;
        if (!factory) return nullptr;
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        const int32_t font = engine.GetFontIndex("Large");
        const std::array<int32_t, 2> extent = engine.MeasureText(text, {255, 255, 255, 255}, font);
        size = {extent[0], extent[1]};
        // A text with no extent in either direction has nothing to draw, so no texture is
        // requested. By now size holds the measured value, so the caller must go by the null
        // result and not by size.
        if (size.x <= 0 || size.y <= 0) return nullptr;
        return factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font, size, true);
    };
    return s;
}

// Smaller than the narrator's set: the recorder is a fixed pointer that must exist at
// registration, while the audio scene behind the amplitude may come later.
VoiceRecorderToolServices MakeVoiceRecorderToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    AudioRecorder* const audioRecorder = HandedIn(core, objects.audioRecorder, "audio recorder");
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, objects.worldTransform, "world transform");
    VoiceRecorderToolServices s;
    s.recorder = [audioRecorder] { return audioRecorder; };
    s.amplitude = [audioScene = core.HandLater(&SessionObjects::audioScene)] {
        const AudioScene* audio = audioScene;
        return audio ? int(audio->GetCaptureAmplitude()) : 0;
    };
    s.events = [eventManager] { return eventManager; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    // The written return type makes the world transform read-only for the tool, although the
    // captured pointer is not const.
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    return s;
}

KeyFrameToolServices MakeKeyFrameToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = objects.projects;
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, objects.worldTransform, "world transform");
    KeyFrameToolServices s;
    s.keys = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] { return keyFrames; };
    s.client = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] { return multiplayerClient; };
    s.worldState = [worldState = core.HandLater(&SessionObjects::worldState)]() -> const StateSync::WorldState* { return worldState; };
    s.projectName = [projects] {
        const BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    // Shares the settings of both projects that can be on show. The two steps are independent: an
    // open project of another kind skips the first, and the attached project is still shared.
    s.shareProjectSettings = [projects] {
        if (VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject())) project->ShareProjectSettings();
        if (VoxelProject* attached = projects->GetAttachedProject()) attached->ShareProjectSettings();
    };
    // The objects the video needs are gathered once, when the services are built, and travel
    // inside the lambda. Without key frames the && stops before StartKeyFrameVideo and the result
    // is false. The end time is read at the start of the video, so an animation lengthened
    // afterwards does not move the end already passed on.
    s.startVideo = [video = HandKeyFrameVideoObjects(core)](const std::string& name, glm::ivec2 size) {
        // The video ends with the animation: a receiver without an end would only be dropped
        // when the user switches the capture off, and no file would be left.
        KeyFrameManager* keys = video.keyFrames;
        return keys && StartKeyFrameVideo(video, name, size, "Recording Keyframe Video", keys->GetEndTime());
    };
    // Unlike the narrator's endCapture, this detaches the receiver from the capture manager. The
    // capturing flag is lowered separately, so it also falls when no capture manager exists.
    s.endVideo = [captureObject = core.HandLater(&SessionObjects::capture), keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        if (CaptureManager* capture = captureObject) capture->SetReciever(nullptr);
        if (KeyFrameManager* keys = keyFrames) keys->SetIsCapturing(false);
    };
    s.events = [eventManager] { return eventManager; };
    // Draws text at the size the caller asks for, passing in an earlier texture for reuse. The
    // caller gives up its reference by moving it in, and must keep the returned texture in its
    // place. Without a factory the result is null and the texture passed in is released with the
    // parameter.
    s.drawDisplay = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](KZ::TexturePtr reuse, const std::string& text, glm::ivec2 size) -> KZ::TexturePtr {
        LabelTextureFactory* factory = labelTextures;
        if (!factory) return nullptr;
        return factory->RenderInto(std::move(reuse), text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                   KZ::TextEngine::GetInstance().GetFontIndex("Regular"), size, true);
    };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    return s;
}

}  // namespace

// Builds and registers the three tools in turn. The HandedIn objects must be present by this call;
// those taken with HandLater may follow, since the callbacks look them up when used.
void RegisterMediaTools(ComponentRegistry& registry, Core& core) {
    RegisterNarratorTool(registry, MakeNarratorToolServices(core));
    RegisterVoiceRecorderTool(registry, MakeVoiceRecorderToolServices(core));
    RegisterKeyFrameTool(registry, MakeKeyFrameToolServices(core));
}
