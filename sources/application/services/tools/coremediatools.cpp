#include "application/services/tools/coremediatools.h"

#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/services/media/corecaptureservices.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kztextengine/kztextengine.h"
#include "kzframework/kztextengine/labeltexturefactory.h"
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
    KZ::EventManager* const eventManager = HandedIn(core, core.GetEventManager(), "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, core.GetGeometryRenderer(), "geometry renderer");
    const OpenProjects* const projects = &core.GetOpenProjects();
    VirtualDisplay* const virtualDisplay = HandedIn(core, core.GetVirtualDisplay(), "virtual display");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, core.GetVRWorldTransform(), "world transform");
    NarratorToolServices s;
    s.player = [&core] { return core.GetNarrationPlayer(); };
    s.library = [&core] { return core.GetNarrationLibrary(); };
    s.state = [&core] {
        const NarrationPlayer* player = core.GetNarrationPlayer();
        return player ? player->GetState() : 0;
    };
    s.presentationState = [&core] {
        const PresentationManager* presentations = core.GetPresentationManager();
        return presentations ? presentations->GetState() : 0;
    };
    s.playPresentation = [&core](const std::string& name, int index) {
        if (PresentationManager* presentations = core.GetPresentationManager())
            presentations->PlayPresentation(name, index);
    };
    s.stopPresentation = [&core] {
        if (PresentationManager* presentations = core.GetPresentationManager()) presentations->StopPlaying();
    };
    s.checkProjects = [&core](const std::string& name) {
        if (PresentationManager* presentations = core.GetPresentationManager()) presentations->CheckProjects(name);
    };
    s.recordPresentationVideo = [&core] {
        if (PresentationManager* presentations = core.GetPresentationManager()) presentations->RecordVideo();
    };
    s.presentationFiles = [&core] {
        const PresentationLibrary* library = core.GetPresentationLibrary();
        return library ? library->GetFiles() : std::vector<std::filesystem::path>();
    };
    s.presentationProjects = [&core](const std::filesystem::path& file) {
        std::vector<std::string> names;
        const PresentationManager* presentations = core.GetPresentationManager();
        const VolumeLibrary* volumes = core.GetVolumeLibrary();
        if (!presentations || !volumes) return names;
        for (const auto& project : presentations->ReadPresentationFile(file).projects)
            names.push_back(volumes->GetProjectByHash(project.hash).name);
        return names;
    };
    s.elapsedPresentationSeconds = [&core](const std::string& name) -> double {
        const PresentationManager* presentations = core.GetPresentationManager();
        return presentations ? presentations->GetElapsedPresentationTime(name) : 0.0;
    };
    s.presentationSeconds = [&core] {
        const PresentationManager* presentations = core.GetPresentationManager();
        return presentations ? presentations->GetCurrentPlayingPresentationDuration() : 0;
    };
    s.multiplayerState = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client ? client->GetState() : 0;
    };
    s.muted = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client && client->GetIsMuted();
    };
    s.scriptName = [&core] {
        const Teleprompter* teleprompter = core.GetTeleprompter();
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
    s.capturing = [&core] {
        KeyFrameManager* keys = core.GetKeyFrameManager();
        return keys && keys->GetIsCapturing();
    };
    s.endCapture = [&core] {
        // A capture that already ended has no receiver left to tell.
        if (CaptureManager* capture = core.GetCaptureManager())
            if (std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver()) receiver->SetEndTime(0);
        if (SupplementalFileManager* files = core.GetSupplementalFileManager()) files->SetDisplayImage({});
    };
    s.stepSlide = [&core](bool forward) {
        if (Podium* podium = core.GetPodium(); podium && podium->GetMode() != 1) podium->SetMode(1);
        if (Preview* preview = core.GetPreview()) forward ? preview->Next() : preview->Previous();
    };
    s.prompt = [&core] { return core.GetConfirmationPrompt(); };
    s.events = [eventManager] { return eventManager; };
    s.amplitude = [&core] {
        const AudioScene* audio = core.GetAudioScene();
        return audio ? int(audio->GetCaptureAmplitude()) : 0;
    };
    s.userGain = [&core](int slot) {
        const AudioScene* audio = core.GetAudioScene();
        return audio ? audio->GetUserGain(slot) : 1.0f;
    };
    s.setUserGain = [&core](int slot, float gain) {
        if (AudioScene* audio = core.GetAudioScene()) audio->SetUserGain(slot, gain);
    };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.radialViewShown = [&core, virtualDisplay](bool right) {
        const VRSelector* selector = core.GetVRSelector();
        const VirtualDisplay* display = virtualDisplay;
        return selector && display && selector->ShouldUseVirtualDisplay() && display->IsViewVisible(RadialView(right));
    };
    s.hideRadialView = [virtualDisplay](bool right) {
        if (VirtualDisplay* display = virtualDisplay) display->SetViewVisible(RadialView(right), false);
    };
    s.timerLabel = [&core](const std::string& text, glm::ivec2& size) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = core.GetLabelTextureFactory();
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
    AudioRecorder* const audioRecorder = HandedIn(core, core.GetAudioRecorder(), "audio recorder");
    KZ::EventManager* const eventManager = HandedIn(core, core.GetEventManager(), "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, core.GetGeometryRenderer(), "geometry renderer");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, core.GetVRWorldTransform(), "world transform");
    VoiceRecorderToolServices s;
    s.recorder = [audioRecorder] { return audioRecorder; };
    s.amplitude = [&core] {
        const AudioScene* audio = core.GetAudioScene();
        return audio ? int(audio->GetCaptureAmplitude()) : 0;
    };
    s.events = [eventManager] { return eventManager; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    return s;
}

KeyFrameToolServices MakeKeyFrameToolServices(Core& core) {
    KZ::EventManager* const eventManager = HandedIn(core, core.GetEventManager(), "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, core.GetGeometryRenderer(), "geometry renderer");
    const OpenProjects* const projects = &core.GetOpenProjects();
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, core.GetVRWorldTransform(), "world transform");
    KeyFrameToolServices s;
    s.keys = [&core] { return core.GetKeyFrameManager(); };
    s.client = [&core] { return core.GetMultiplayerClient(); };
    s.worldState = [&core]() -> const StateSync::WorldState* { return core.GetWorldState(); };
    s.projectName = [projects] {
        const BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    s.shareProjectSettings = [projects] {
        if (VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject())) project->ShareProjectSettings();
        if (VoxelProject* attached = projects->GetAttachedProject()) attached->ShareProjectSettings();
    };
    s.startVideo = [&core](const std::string& name, glm::ivec2 size) {
        // The video ends with the animation: a receiver without an end would only be dropped
        // when the user switches the capture off, and no file would be left.
        KeyFrameManager* keys = core.GetKeyFrameManager();
        return keys && StartKeyFrameVideo(core, name, size, "Recording Keyframe Video", keys->GetEndTime());
    };
    s.endVideo = [&core] {
        if (CaptureManager* capture = core.GetCaptureManager()) capture->SetReciever(nullptr);
        if (KeyFrameManager* keys = core.GetKeyFrameManager()) keys->SetIsCapturing(false);
    };
    s.events = [eventManager] { return eventManager; };
    s.drawDisplay = [&core](KZ::TexturePtr reuse, const std::string& text, glm::ivec2 size) -> KZ::TexturePtr {
        LabelTextureFactory* factory = core.GetLabelTextureFactory();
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
