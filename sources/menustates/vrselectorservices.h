#pragma once
// What the VR selector uses of the session, filled by the core. Every function may be empty:
// that part of the session is then absent (no project, no room, no capture).
#include <functional>
#include <memory>
#include <string>

class ConfigSettings;
namespace KZ {
namespace VR {
class IVRBackend;
}
}  // namespace KZ

struct VRSelectorServices {
    // The engine's settings; null reads the process's default ones.
    ConfigSettings* settings = nullptr;
    // A new headset back end for state 2 (Oculus) or 3 (OpenVR), not yet started. Empty: the
    // engine's own back ends over the runtime layers.
    std::function<std::shared_ptr<KZ::VR::IVRBackend>(int state)> makeHeadset;
    // The key-frame intro: whether it plays, stopping it, and the camera it moved.
    std::function<bool()> isIntroPlaying;
    std::function<void()> stopIntro;
    std::function<void()> resetCameraTransformation;
    // A video capture in high data quality runs: the VR switches are ignored meanwhile.
    std::function<bool()> isCapturingHighQuality;
    // Starts the tutorial from its first step; false when it has no steps.
    std::function<bool()> startTutorial;
    std::function<void()> resetProjectSelection;
    std::function<void(bool)> setDroneEnabled;
    // Foveated rendering of the open and the attached project's volumes.
    std::function<void(bool)> setFoveated;
    // The headsets' tools are to be built again (another headset kind came in).
    std::function<void()> resetToolchains;
    std::function<void(int headsetKind)> setHeadsetKind;
    std::function<void()> applyDefaultAudioDevices;
    std::function<bool()> isMuted;
    std::function<void(bool)> setMuted;
    // The open volume project's name and citation; false without one.
    std::function<bool(std::string& name, std::string& citation)> projectTitle;
    // Takes a picture of the view: a card with a project open, else a PNG in the pictures
    // folder. False when no picture can be taken.
    std::function<bool()> takePicture;
};
