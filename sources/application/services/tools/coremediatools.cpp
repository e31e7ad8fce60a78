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

int RadialView(bool rightHand) { return rightHand ? 5 : 4; }

NarratorToolServices MakeNarratorToolServices(Core& core) {
    const SessionObjects& live = core.Live();
    KZ::EventManager* const eventManager = HandedIn(core, live.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, live.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = live.projects;
    VirtualDisplay* const virtualDisplay = HandedIn(core, live.virtualDisplay, "virtual display");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, live.worldTransform, "world transform");
    NarratorToolServices s;
    s.player = [&live] { return live.narrationPlayer; };
    s.library = [&live] { return live.narrationLibrary; };
    s.state = [&live] {
        const NarrationPlayer* player = live.narrationPlayer;
        return player ? player->GetState() : 0;
    };
    s.presentationState = [&live] {
        const PresentationManager* presentations = live.presentations;
        return presentations ? presentations->GetState() : 0;
    };
    s.playPresentation = [&live](const std::string& name, int index) {
        if (PresentationManager* presentations = live.presentations)
            presentations->PlayPresentation(name, index);
    };
    s.stopPresentation = [&live] {
        if (PresentationManager* presentations = live.presentations) presentations->StopPlaying();
    };
    s.checkProjects = [&live](const std::string& name) {
        if (PresentationManager* presentations = live.presentations) presentations->CheckProjects(name);
    };
    s.recordPresentationVideo = [&live] {
        if (PresentationManager* presentations = live.presentations) presentations->RecordVideo();
    };
    s.presentationFiles = [&live] {
        const PresentationLibrary* library = live.presentationLibrary;
        return library ? library->GetFiles() : std::vector<std::filesystem::path>();
    };
    s.presentationProjects = [&live](const std::filesystem::path& file) {
        std::vector<std::string> names;
        const PresentationManager* presentations = live.presentations;
        const VolumeLibrary* volumes = live.volumeLibrary;
        if (!presentations || !volumes) return names;
        for (const auto& project : presentations->ReadPresentationFile(file).projects)
            names.push_back(volumes->GetProjectByHashOrName(project.hash, project.name).name);
        return names;
    };
    s.elapsedPresentationSeconds = [&live](const std::string& name) -> double {
        const PresentationManager* presentations = live.presentations;
        return presentations ? presentations->GetElapsedPresentationTime(name) : 0.0;
    };
    s.presentationSeconds = [&live] {
        const PresentationManager* presentations = live.presentations;
        return presentations ? presentations->GetCurrentPlayingPresentationDuration() : 0;
    };
    s.multiplayerState = [&live] {
        const MultiplayerClient* client = live.multiplayerClient;
        return client ? client->GetState() : 0;
    };
    s.muted = [&live] {
        const MultiplayerClient* client = live.multiplayerClient;
        return client && client->GetIsMuted();
    };
    s.scriptName = [&live] {
        const Teleprompter* teleprompter = live.teleprompter;
        if (!teleprompter || !teleprompter->IsShown() || teleprompter->ListScripts().empty()) return std::string();
        return teleprompter->GetScriptName();
    };
    s.projectName = [projects] {
        const BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    s.attachedProjectName = [projects] {
        const VoxelProject* project = projects->GetAttachedProject();
        return project ? project->GetProjectName() : std::string();
    };
    s.capturing = [&live] {
        KeyFrameManager* keys = live.keyFrames;
        return keys && keys->GetIsCapturing();
    };
    s.endCapture = [&live] {
        // A capture that already ended has no receiver left to tell.
        if (CaptureManager* capture = live.capture)
            if (std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver()) receiver->SetEndTime(0);
        if (SupplementalFileManager* files = live.supplementalFiles) files->SetDisplayImage({});
    };
    s.stepSlide = [&live](bool forward) {
        if (Podium* podium = live.podium; podium && podium->GetMode() != 1) podium->SetMode(1);
        if (Preview* preview = live.preview) forward ? preview->Next() : preview->Previous();
    };
    s.prompt = [&live] { return live.confirmationPrompt; };
    s.events = [eventManager] { return eventManager; };
    s.amplitude = [&live] {
        const AudioScene* audio = live.audioScene;
        return audio ? int(audio->GetCaptureAmplitude()) : 0;
    };
    s.userGain = [&live](int slot) {
        const AudioScene* audio = live.audioScene;
        return audio ? audio->GetUserGain(slot) : 1.0f;
    };
    s.setUserGain = [&live](int slot, float gain) {
        if (AudioScene* audio = live.audioScene) audio->SetUserGain(slot, gain);
    };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.radialViewShown = [&live, virtualDisplay](bool right) {
        const VRSelector* selector = live.vrSelector;
        const VirtualDisplay* display = virtualDisplay;
        return selector && display && selector->ShouldUseVirtualDisplay() && display->IsViewVisible(RadialView(right));
    };
    s.hideRadialView = [virtualDisplay](bool right) {
        if (VirtualDisplay* display = virtualDisplay) display->SetViewVisible(RadialView(right), false);
    };
    s.timerLabel = [&live](const std::string& text, glm::ivec2& size) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = live.labelTextures;
        if (!factory) return nullptr;
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        const int32_t font = engine.GetFontIndex("Large");
        const std::array<int32_t, 2> extent = engine.MeasureText(text, {255, 255, 255, 255}, font);
        size = {extent[0], extent[1]};
        if (size.x <= 0 || size.y <= 0) return nullptr;
        return factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font, size, true);
    };
    return s;
}

VoiceRecorderToolServices MakeVoiceRecorderToolServices(Core& core) {
    const SessionObjects& live = core.Live();
    AudioRecorder* const audioRecorder = HandedIn(core, live.audioRecorder, "audio recorder");
    KZ::EventManager* const eventManager = HandedIn(core, live.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, live.geometryRenderer, "geometry renderer");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, live.worldTransform, "world transform");
    VoiceRecorderToolServices s;
    s.recorder = [audioRecorder] { return audioRecorder; };
    s.amplitude = [&live] {
        const AudioScene* audio = live.audioScene;
        return audio ? int(audio->GetCaptureAmplitude()) : 0;
    };
    s.events = [eventManager] { return eventManager; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    return s;
}

KeyFrameToolServices MakeKeyFrameToolServices(Core& core) {
    const SessionObjects& live = core.Live();
    KZ::EventManager* const eventManager = HandedIn(core, live.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, live.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = live.projects;
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, live.worldTransform, "world transform");
    KeyFrameToolServices s;
    s.keys = [&live] { return live.keyFrames; };
    s.client = [&live] { return live.multiplayerClient; };
    s.worldState = [&live]() -> const StateSync::WorldState* { return live.worldState; };
    s.projectName = [projects] {
        const BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    s.shareProjectSettings = [projects] {
        if (VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject())) project->ShareProjectSettings();
        if (VoxelProject* attached = projects->GetAttachedProject()) attached->ShareProjectSettings();
    };
    s.startVideo = [&core, &live](const std::string& name, glm::ivec2 size) {
        // The video ends with the animation: a receiver without an end would only be dropped
        // when the user switches the capture off, and no file would be left.
        KeyFrameManager* keys = live.keyFrames;
        return keys && StartKeyFrameVideo(core, name, size, "Recording Keyframe Video", keys->GetEndTime());
    };
    s.endVideo = [&live] {
        if (CaptureManager* capture = live.capture) capture->SetReciever(nullptr);
        if (KeyFrameManager* keys = live.keyFrames) keys->SetIsCapturing(false);
    };
    s.events = [eventManager] { return eventManager; };
    s.drawDisplay = [&live](KZ::TexturePtr reuse, const std::string& text, glm::ivec2 size) -> KZ::TexturePtr {
        LabelTextureFactory* factory = live.labelTextures;
        if (!factory) return nullptr;
        return factory->RenderInto(std::move(reuse), text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                   KZ::TextEngine::GetInstance().GetFontIndex("Regular"), size, true);
    };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    return s;
}

}  // namespace

void RegisterMediaTools(ComponentRegistry& registry, Core& core) {
    RegisterNarratorTool(registry, MakeNarratorToolServices(core));
    RegisterVoiceRecorderTool(registry, MakeVoiceRecorderToolServices(core));
    RegisterKeyFrameTool(registry, MakeKeyFrameToolServices(core));
}
