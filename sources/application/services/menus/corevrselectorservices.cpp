/*
 * Builds the callbacks the VR selector uses to reach the intro, tutorial, projects, drone camera,
 * audio devices, microphone state, capture and watch. The session objects are captured one by one,
 * by value, and turned into pointers and tested when a callback runs, so a missing one makes the
 * call do nothing or return false. Taking a picture is the one action that finishes later: the
 * callback installs a receiver, and the arriving frame is then saved by that receiver.
 */
#include "tutorial/tutorial.h"
#include "application/services/menus/corevrselectorservices.h"

#include <memory>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "capture/capturemanager.h"
#include "capture/imageoperations.h"
#include "capture/snapshotcapturereceiver.h"
#include "cards/cardmanager.h"
#include "configsettings/configsettings.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "dronecamera/dronecamera.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/voxelproject.h"
#include "wristwatch/wristwatch.h"

namespace {

// The picture button's size: the desktop's picture is taken at this size whatever the window.
constexpr int k_pictureWidth = 2560;
constexpr int k_pictureHeight = 1440;

// A configured device name is used only when the system lists it, compared exactly.
void UseListed(const std::string& wanted, const std::vector<std::string>& names, const std::function<void()>& use) {
    // Stops at the first match, so a name listed twice is used once. When the name is not listed,
    // the device in use stays as it is.
    for (const std::string& name : names)
        if (name == wanted) {
            use();
            return;
        }
}

}  // namespace

VRSelectorServices MakeVRSelectorServices(Core& core) {
    // This is a local copy that ends with the function, which is why the lambdas capture its
    // members by value and not the struct by reference.
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    Tutorial* const tutorial = HandedIn(core, objects.tutorial, "tutorial");
    VRSelectorServices s;
    ConfigSettings* const settings = objects.settings;
    s.settings = settings;
    s.isIntroPlaying = [keyFrames = objects.keyFrames] {
        KeyFrameManager* keys = keyFrames;
        return keys && keys->GetPlayIntroSequence();
    };
    s.stopIntro = [keyFrames = objects.keyFrames] {
        if (KeyFrameManager* keys = keyFrames) keys->SetPlayIntroSequence(false);
    };
    s.resetCameraTransformation = [keyFrames = objects.keyFrames] {
        if (KeyFrameManager* keys = keyFrames) keys->ResetCameraTransformation();
    };
    s.startTutorial = [tutorial] {
        return tutorial && tutorial->Start();
    };
    s.isCapturingHighQuality = [settings, keyFrames = objects.keyFrames] {
        KeyFrameManager* keys = keyFrames;
        // The setting is read at each call and only while capturing, so changing it takes effect
        // without making the services again.
        return keys && keys->GetIsCapturing() && settings->GetBoolVariable("useHighDataQuality");
    };
    // The open project is the selected one again, not the attached one.
    s.resetProjectSelection = [projects] {
        // The attached project is cleared before the open one is set, so they are not both current
        // in between. Either may be missing.
        if (VoxelProject* attached = projects->GetAttachedProject()) attached->SetIsCurrent(false);
        if (VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject())) open->SetIsCurrent(true);
    };
    s.setDroneEnabled = [droneCamera = core.HandLater(&SessionObjects::droneCamera)](bool on) {
        if (DroneCamera* drone = droneCamera) drone->SetDroneEnabled(on);
    };
    s.setFoveated = [projects](bool on) {
        if (VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject())) open->SetFoveated(on);
        // Switching on reaches both projects; switching off reaches the open one only.
        if (VoxelProject* attached = projects->GetAttachedProject(); attached && on) attached->SetFoveated(on);
    };
    s.applyDefaultAudioDevices = [settings, audioScene = core.HandLater(&SessionObjects::audioScene)] {
        AudioScene* audio = audioScene;
        const std::shared_ptr<AudioDeviceSelector> devices = audio ? audio->GetDeviceSelector() : nullptr;
        if (!devices) return;
        const std::string input = settings->GetStringVariable("defaultAudioInput");
        const std::string output = settings->GetStringVariable("defaultAudioOutput");
        // The lambda may capture by reference because UseListed runs it before returning. Input
        // and output are handled separately, so an unlisted input does not keep the output from
        // being set.
        UseListed(input, devices->GetAvailableInputDeviceNames(), [&] { devices->SetInputDevice(input); });
        UseListed(output, devices->GetAvailableOutputDeviceNames(), [&] { devices->SetOutputDevice(output); });
    };
    s.isMuted = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        return client && client->GetIsMuted();
    };
    s.setMuted = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](bool muted) {
        if (MultiplayerClient* client = multiplayerClient) client->SetIsMuted(muted);
    };
    s.projectTitle = [projects](std::string& name, std::string& citation) {
        const VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject());
        // On false, name and citation keep the values the caller gave them.
        if (!open) return false;
        name = open->GetProjectName();
        citation = open->GetCitation();
        return true;
    };
    // The picture that arrives is saved itself: a card with a project open, else a PNG named
    // by the date and time in the pictures folder.
    s.takePicture = [&core, projects, captureObject = core.HandLater(&SessionObjects::capture), cardsObject = objects.cards] {
        CaptureManager* capture = captureObject;
        // True means only that a receiver was installed, not that a picture has been saved.
        if (!capture || !core.HasGlfw()) return false;
        CardManager* cards = cardsObject;
        // Decided when the button is pressed and kept for the callback, so closing the project
        // before the frame arrives still saves a card.
        const bool withProject = cards && projects->GetProject();
        // The record is created now but filled with its picture later. Holding it through a shared
        // pointer keeps the callback copyable and lets it move the record out although its
        // captures are const; that move makes the callback good for one frame.
        auto card = std::make_shared<CardRecord>(withProject ? cards->CreateCard() : CardRecord());
        capture->SetReciever(std::make_shared<SnapshotCaptureReceiver>(
            glm::ivec2(k_pictureWidth, k_pictureHeight), false, [withProject, card, cards = cardsObject](Raster frame) {
                CardManager* manager = cards;
                if (withProject && manager)
                    manager->SaveCard(std::move(*card), std::move(frame));
                else
                    WritePngFile(frame, KZ::FileSystem::GenDateTimeSecStr() + ".png", KZ::Location::UserPictures);
            }));
        return true;
    };
    s.setHeadsetKind = [wristwatch = objects.wristwatch](int kind) {
        if (Wristwatch* watch = wristwatch) watch->SetHeadsetKind(kind);
    };
    return s;
}
