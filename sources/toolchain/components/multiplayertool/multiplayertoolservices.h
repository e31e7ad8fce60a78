#pragma once
// What the multiplayer tool reaches of the session. Each getter is asked at each use, since
// the session's objects may come and go after the tools are made; any may be empty or give
// null, and the tool then leaves that part out.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ConfettiManager;
class ConfirmationPrompt;
class MultiplayerClient;
namespace StateSync {
class WorldState;
}
namespace KZ {
class EventManager;
class Texture;
class VRWorldTransform;
}  // namespace KZ

struct MultiplayerToolServices {
    std::function<MultiplayerClient*()> client;
    std::function<StateSync::WorldState*()> worldState;
    // The room as the client sees it: its state, the own slot and the occupied slots.
    std::function<int()> state;
    std::function<int()> ownSlot;
    std::function<uint32_t()> slots;
    std::function<ConfettiManager*()> confetti;
    std::function<ConfirmationPrompt*()> prompt;
    std::function<KZ::VRWorldTransform*()> world;
    // The slide on display (equal to the slide count when none is) and the active slides.
    std::function<int()> slideIndex;
    std::function<std::vector<std::filesystem::path>()> slides;
    // Shows the slides on the podium and steps one forward or back.
    std::function<void(bool forward)> stepSlide;
    // Restores a shared session file (".qvc").
    std::function<void(const std::filesystem::path&)> launchSession;
    std::function<bool()> narrationRecording;
    // Voice gain of a user's slot.
    std::function<float(int slot)> userGain;
    std::function<void(int slot, float gain)> setUserGain;
    // The menu button's press, and the id of the menu on top.
    std::function<void()> menuButton;
    std::function<uint8_t()> menuId;
    std::function<KZ::EventManager*()> events;
    std::function<std::shared_ptr<KZ::Texture>(const std::string& name)> texture;
};
