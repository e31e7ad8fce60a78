/*
 * Builds the configuration menu's callbacks over the session. Shared room values are read from the
 * world state in one go, while changes to them are sent through the multiplayer client and not
 * written to that state here. The project callbacks ask for the open projects at each call,
 * because projects come and go while the menu's services live on. Audio has its own group, built
 * by MakeAudioServices around the audio scene's device selector.
 */
#include "application/services/menus/coreconfigmenuservices.h"

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/frame/hud.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "application/core/openprojects.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver/screensaver.h"
#include "application/core/sessionobjects.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

// The session's device selector; null without an audio scene.
std::shared_ptr<AudioDeviceSelector> Selector(AudioScene* scene) { return scene ? scene->GetDeviceSelector() : nullptr; }

// Walks from the current project to its render schemes to the render in use, and gives null at the
// first missing link.
RenderSchemes::Render* CurrentRender(const OpenProjects& projects) {
    VoxelProject* project = projects.GetCurrentProject();
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

// The two listing callbacks share one weak pointer taken here, while the others ask the scene for
// its selector at each call. Without a scene the names are empty, the amplitude is 0 and the
// setters answer false.
ConfigAudioServices MakeAudioServices(AudioScene* const audioScene) {
    ConfigAudioServices a;
    // Called on the lister's thread: the selector is held only while it lists.
    const std::weak_ptr<AudioDeviceSelector> weak = Selector(audioScene);
    a.listInputs = [weak] {
        // The lock keeps the selector alive until the list is complete, even if its owner lets go
        // meanwhile. If it is already gone, the list is empty.
        const auto selector = weak.lock();
        return selector ? selector->GetAvailableInputDeviceNames() : std::vector<std::string>();
    };
    a.listOutputs = [weak] {
        const auto selector = weak.lock();
        return selector ? selector->GetAvailableOutputDeviceNames() : std::vector<std::string>();
    };
    a.currentInput = [audioScene] {
        const auto selector = Selector(audioScene);
        return selector ? selector->GetCurrentInputDeviceName() : std::string();
    };
    a.currentOutput = [audioScene] {
        const auto selector = Selector(audioScene);
        return selector ? selector->GetCurrentOutputDeviceName() : std::string();
    };
    a.setInput = [audioScene](const std::string& name) {
        const auto selector = Selector(audioScene);
        // False covers both a missing selector and a device the selector did not accept.
        return selector && selector->SetInputDevice(name);
    };
    a.setOutput = [audioScene](const std::string& name) {
        const auto selector = Selector(audioScene);
        return selector && selector->SetOutputDevice(name);
    };
    a.captureAmplitude = [audioScene] { return audioScene ? audioScene->GetCaptureAmplitude() : 0; };
    a.queueTone = [audioScene] {
        if (AudioScene* scene = audioScene) scene->QueueTone(true);
    };
    a.setSpatialAudio = [audioScene](bool spatial) {
        if (AudioScene* scene = audioScene) scene->SetUseSpatialAudio(spatial);
    };
    return a;
}

}  // namespace

ConfigMenuServices MakeConfigMenuServices(const SessionObjects& objects) {
    // The pointers are copied out of objects because the callbacks outlive this call and must not
    // refer to the parameter.
    HUD* const hud = objects.hud;
    KeyFrameManager* const keyFrames = objects.keyFrames;
    MultiplayerClient* const multiplayerClient = objects.multiplayerClient;
    const NarrationPlayer* const player = objects.narrationPlayer;
    // The project callbacks use this without a null test, so it must be set and must outlive the
    // services.
    const OpenProjects* const projects = objects.projects;
    ScreenSaver* const screenSaver = objects.screenSaver;
    StateSync::WorldState* const worldState = objects.worldState;
    ConfigMenuServices s;
    s.clientState = [multiplayerClient] { return multiplayerClient ? multiplayerClient->GetState() : 0; };
    s.narrationPlaying = [player] { return player && player->GetState() == NarrationPlayer::Playing; };
    // Returns false and leaves v untouched when there is no world state; otherwise it fills the
    // fields below and returns true.
    s.sharedValues = [worldState](ConfigSharedValues& v) {
        const StateSync::WorldState* state = worldState;
        if (!state) return false;
        namespace G = StateSync::Global;
        v.cutMeshes = state->GetCutMeshes();
        v.meshCutDistance = state->Read<float>(G::k_meshCutDistance);
        v.roomOn = state->ReadBool(G::k_isRoomOn);
        v.skybox = state->Read<int32_t>(G::k_skyboxID);
        v.roomBrightness = state->Read<float>(G::k_roomBrightness);
        v.autoBrightness = state->ReadBool(G::k_useAutoBrightness);
        // Table and chairs are read as single bytes, the same type their two update callbacks
        // send. Changing one side's type means changing the other.
        v.tableId = state->Read<uint8_t>(G::k_furnitureSettingID);
        v.chairCount = state->Read<uint8_t>(G::k_chairCount);
        v.mirrorMode = state->GetIsMirrorModeEnabled();
        v.changed = state->GetChanged();
        return true;
    };
    // Each update callback keeps its own copy of this getter. Without a client the change is
    // dropped silently.
    auto client = [multiplayerClient] { return multiplayerClient; };
    s.updateCutMeshes = [client](bool cut) {
        if (MultiplayerClient* c = client()) c->UpdateCutMeshes(cut);
    };
    s.updateMeshCutDistance = [client](float distance) {
        if (MultiplayerClient* c = client()) c->UpdateMeshCutDistance(distance);
    };
    s.updateSkyboxID = [client](int32_t id) {
        if (MultiplayerClient* c = client()) c->UpdateSkyboxID(id);
    };
    s.updateIsRoomOn = [client](bool on) {
        if (MultiplayerClient* c = client()) c->UpdateIsRoomOn(on);
    };
    s.updateAutoBrightness = [client](bool automatic) {
        if (MultiplayerClient* c = client()) c->UpdateAutoBrightness(automatic);
    };
    s.updateRoomBrightness = [client](float brightness) {
        if (MultiplayerClient* c = client()) c->UpdateRoomBrightnessValue(brightness);
    };
    s.updateConferenceTableID = [client](uint8_t id) {
        if (MultiplayerClient* c = client()) c->UpdateConferenceTableID(id);
    };
    s.updateChairCount = [client](uint8_t count) {
        if (MultiplayerClient* c = client()) c->UpdateChairCount(count);
    };
    s.room = objects.room;
    s.showWarning = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    s.isKeyFrameCapturing = [keyFrames] { return keyFrames && keyFrames->GetIsCapturing(); };
    s.startExhibitMode = [screenSaver] {
        if (ScreenSaver* saver = screenSaver) saver->SetIsExhibitMode(true);
    };
    // The open project and the attached one are handled separately, and either may be absent. An
    // open project that is not a voxel project is passed over.
    s.clearBlockCaches = [projects] {
        if (VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject())) open->GetOctreeDriver().ClearCache();
        if (VoxelProject* attached = projects->GetAttachedProject()) attached->GetOctreeDriver().ClearCache();
    };
    s.setFoveated = [projects](bool foveated) {
        if (VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject())) open->SetFoveated(foveated);
        if (VoxelProject* attached = projects->GetAttachedProject()) attached->SetFoveated(foveated);
    };
    // Three answers: -1 when there is no current project or its render has COLORRGB on, 1 when
    // DIFF is on, and 0 otherwise. A project without a render therefore gives 0, not -1.
    s.differenceShader = [projects] {
        RenderSchemes::Render* render = CurrentRender(*projects);
        if (!projects->GetCurrentProject() || (render && render->IsOptionEnabled("COLORRGB"))) return -1;
        return render && render->IsOptionEnabled("DIFF") ? 1 : 0;
    };
    s.setDifferenceShader = [projects](bool on) {
        VoxelProject* project = projects->GetCurrentProject();
        RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
        if (RenderSchemes::Render* render = schemes ? schemes->GetRender(schemes->GetCurrentRenderID()) : nullptr)
            render->EnableOption("DIFF", on, true);
    };
    // Returns an empty function when no project is current, so the caller must test the result
    // before calling it. Otherwise the setter stays bound to today's project, even after another
    // becomes current.
    s.channelColorSetter = [projects]() -> std::function<void(bool)> {
        VoxelProject* kept = projects->GetCurrentProject();
        if (!kept) return nullptr;
        // The kept pointer may outlive its project, so it is first compared as an address with the
        // current, attached and open projects and is used only after a match.
        return [kept, projects](bool colorBlind) {
            // The project the tab was built with, only while it is still open.
            if (kept != projects->GetCurrentProject() && kept != projects->GetAttachedProject() &&
                kept != BaseProject::ToVoxelProject(projects->GetProject()))
                return;
            // A project with one channel keeps the colour it has.
            if (kept->GetChannelCount() <= 1) return;
            // Both tables are indexed by channel and hold colour ids: channel 1 gets id 2 with
            // colorBlind set and id 3 without.
            static constexpr int k_colorBlind[4] = {6, 2, 4, 5};
            static constexpr int k_plain[4] = {0, 3, 5, 6};
            for (int channel = 0; channel < 4; ++channel)
                kept->SetColorIdForChannel(channel, colorBlind ? k_colorBlind[channel] : k_plain[channel]);
        };
    };
    s.audio = MakeAudioServices(objects.audioScene);
    return s;
}
