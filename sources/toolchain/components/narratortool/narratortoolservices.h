#pragma once
// What the narrator tool reaches of the session; the core fills it. Each getter is asked at
// each use, since the session's objects may come and go after the tools are made; any may be
// empty or give null, and the tool then leaves that part out.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

class ConfirmationPrompt;
class GeometryRenderer;
class NarrationLibrary;
class NarrationPlayer;
namespace KZ {
class EventManager;
class Texture;
class VRWorldTransform;
}  // namespace KZ

// The room's client states in which a new recording would mix with the session.
namespace NarratorRoom {
constexpr int k_connected = 2;
constexpr int k_paused = 4;
}  // namespace NarratorRoom

struct NarratorToolServices {
    int PlayerState() const;
    std::function<NarrationPlayer*()> player;
    // The player's state (0 idle to 4 confirm); unset, the player's own.
    std::function<int()> state;
    std::function<NarrationLibrary*()> library;
    // Presentations: the state (1 while one plays), playing one from a narration index, stopping
    // it, telling the user of missing projects and filming it.
    std::function<int()> presentationState;
    std::function<void(const std::string& name, int index)> playPresentation;
    std::function<void()> stopPresentation;
    std::function<void(const std::string& name)> checkProjects;
    std::function<void()> recordPresentationVideo;
    std::function<std::vector<std::filesystem::path>()> presentationFiles;
    // The library names of the projects a presentation file shows (looked up by their hashes).
    std::function<std::vector<std::string>(const std::filesystem::path& file)> presentationProjects;
    std::function<double(const std::string& narration)> elapsedPresentationSeconds;
    std::function<int()> presentationSeconds;
    // The room: the multiplayer client's state and whether the microphone is muted.
    std::function<int()> multiplayerState;
    std::function<bool()> muted;
    // The teleprompter's script while it is shown and has scripts, else empty; the open and the
    // attached project's names, empty without them.
    std::function<std::string()> scriptName;
    std::function<std::string()> projectName;
    std::function<std::string()> attachedProjectName;
    // Key-frame video capture: whether it runs, and ending it (the receiver's end time 0, when
    // there is one, and the slide display cleared).
    std::function<bool()> capturing;
    std::function<void()> endCapture;
    // Shows the slides on the podium and steps one forward or back.
    std::function<void(bool forward)> stepSlide;
    std::function<ConfirmationPrompt*()> prompt;
    std::function<KZ::EventManager*()> events;
    // Microphone level and the voice gain of a slot (the narration plays in slot 0).
    std::function<int()> amplitude;
    std::function<float(int slot)> userGain;
    std::function<void(int slot, float gain)> setUserGain;
    std::function<GeometryRenderer*()> geometry;
    std::function<const KZ::VRWorldTransform*()> world;
    // The hand's radial view: shown on the desktop-in-VR display, and hiding it.
    std::function<bool(bool rightHand)> radialViewShown;
    std::function<void(bool rightHand)> hideRadialView;
    // A label texture of marked-up text in the large font, with its size in pixels.
    std::function<std::shared_ptr<KZ::Texture>(const std::string& text, glm::ivec2& size)> timerLabel;
};
