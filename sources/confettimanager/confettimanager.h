#pragma once
// Throws showers of confetti: from the local user's controller while it fires, from the
// hands of the other users as the shared world state reports them, and as a ring of 48
// showers around the room for a party or a finished job. Frame thread only.
//
// The application supplies the shared state, the tracking-to-room mapping and the point
// drawing through `Services`; an unset callback reads as "nothing".
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <glm/mat4x4.hpp>

#include "confettimanager/confettiburst.h"

namespace KZ {
class VRWorldTransform;
namespace VR {
class IController;
using IControllerPtr = std::shared_ptr<IController>;
}  // namespace VR
}  // namespace KZ

// The confetti fields of the shared view record, as the multiplayer session or a playing
// narration hands them over.
struct SharedConfettiState {
    static constexpr int k_slots = 32;
    std::array<double, k_slots> userTimes{};     // non-zero while that user fires
    std::array<uint8_t, k_slots> handFlags{};    // set: fires from the second hand
    double partyTime = 0.0;
    std::array<glm::mat4, k_slots> firstHands{};
    std::array<glm::mat4, k_slots> secondHands{};
    bool connected = false;
    int32_t localUser = -1;
};

class ConfettiManager {
public:
    static constexpr int k_slots = SharedConfettiState::k_slots;
    static constexpr int k_borderBursts = 48;

    struct Services {
        // True, with the record's fields, when a newly received state or a playing narration
        // is to be followed this frame.
        std::function<bool(SharedConfettiState&)> sharedState;
        std::function<const KZ::VRWorldTransform*()> worldTransform;
        ConfettiCanvas canvas;
    };

    // Seeds the generator from the system's entropy; tests give their own seed.
    explicit ConfettiManager(Services services);
    ConfettiManager(Services services, uint32_t seed);
    ~ConfettiManager();
    ConfettiManager(const ConfettiManager&) = delete;
    ConfettiManager& operator=(const ConfettiManager&) = delete;

    void Update(float dt);
    void LaunchBorderBursts();
    void SetLauncher(KZ::VR::IControllerPtr launcher);
    KZ::VR::IControllerPtr GetLauncher() const;

    const std::vector<ConfettiBurst>& GetBursts() const { return m_bursts; }

private:
    // Refused (false) when the origin or the direction is not usable: not finite, or no
    // direction at all.
    bool AddBurst(const glm::vec3& origin, const glm::vec3& direction);
    bool AddBurstFromHand(const glm::mat4& hand);
    void FollowSharedState(const SharedConfettiState& state);

    Services m_services;
    std::vector<ConfettiBurst> m_bursts;
    std::array<double, k_slots> m_lastUserTimes{};
    double m_lastPartyTime = 0.0;
    KZ::VR::IControllerPtr m_launcher;
    std::array<bool, k_slots> m_handZero{};
    std::array<bool, k_slots> m_handOne{};
    std::minstd_rand m_random;
};
