/*
 * Turns the launcher, the party time and the users' firing times into confetti bursts. New bursts
 * pass through AddBurst, which refuses unusable input and appends to one list. Update first
 * collects bursts from the launcher and the shared record, then advances and draws the whole list
 * and drops the finished ones. The remembered times carry over between frames, so that a time
 * published once is acted on once.
 */
#include "confettimanager/confettimanager.h"

#include <cmath>
#include <cstddef>

#include <glm/geometric.hpp>

#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Far above any celebration: a flood of peer records cannot grow the list without end.
constexpr size_t k_maxBursts = 4096;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A time from a peer: anything that is not a finite number counts as "not firing".
double Usable(double time) { return std::isfinite(time) ? time : 0.0; }

}  // namespace

ConfettiManager::ConfettiManager(Services services) : ConfettiManager(std::move(services), std::random_device{}()) {}

ConfettiManager::ConfettiManager(Services services, uint32_t seed) : m_services(std::move(services)), m_random(seed) {}

ConfettiManager::~ConfettiManager() = default;

void ConfettiManager::SetLauncher(KZ::VR::IControllerPtr launcher) { m_launcher = std::move(launcher); }

KZ::VR::IControllerPtr ConfettiManager::GetLauncher() const { return m_launcher; }

bool ConfettiManager::AddBurst(const glm::vec3& origin, const glm::vec3& direction) {
    if (!Finite(origin) || !Finite(direction) || glm::length(direction) <= 0.0f || m_bursts.size() >= k_maxBursts)
        return false;
    ConfettiBurst burst(origin, direction, m_random);
    // A zero step draws the new particles at once without moving the burst clock.
    burst.Update(m_services.canvas, 0.0f);
    m_bursts.push_back(std::move(burst));
    return true;
}

// In glm's column order, column 3 is the hand's position and column 2 its z axis; the burst flies
// along negative z.
bool ConfettiManager::AddBurstFromHand(const glm::mat4& hand) {
    return AddBurst(glm::vec3(hand[3]), -glm::vec3(hand[2]));
}

void ConfettiManager::LaunchBorderBursts() {
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            // Skips the inner 5 by 5 cells, leaving 49 - 25 = 24 border points; two bursts at each
            // make 48. For i = 6, x is 6 * 0.6666667 - 2 = 2.
            if (i >= 1 && i <= 5 && j >= 1 && j <= 5) continue;
            const glm::vec3 origin(static_cast<float>(i) * 0.6666667f - 2.0f, static_cast<float>(j) * 0.67f - 2.0f, 0.0f);
            AddBurst(origin, glm::vec3(0.0f, 0.0f, 1.0f));
            AddBurst(origin, glm::vec3(0.0f, 0.0f, 1.0f));
        }
}

void ConfettiManager::FollowSharedState(const SharedConfettiState& state) {
    const double party = Usable(state.partyTime);
    // Zero is not remembered here, so the times 5, 0, 5 launch one ring; in the user slots below
    // the zero is stored and the second 5 fires again.
    if (party != m_lastPartyTime && party != 0.0) {
        m_lastPartyTime = party;
        LaunchBorderBursts();
    }
    for (int i = 0; i < k_slots; ++i) {
        const size_t slot = static_cast<size_t>(i);
        // A NaN differs even from itself and would look new every frame; Usable turns it into 0.
        const double time = Usable(state.userTimes[slot]);
        if (time == m_lastUserTimes[slot]) continue;
        // A burst for each newly published time only: a record that stays set (a peer that
        // stopped sending while firing) throws one burst, not one every frame.
        m_lastUserTimes[slot] = time;
        const bool firing = time != 0.0;
        if (state.handFlags[slot])
            m_handOne[slot] = firing;
        else
            m_handZero[slot] = firing;
        // While connected, the local user's slot is skipped after its state is recorded; Update
        // throws the local bursts from the launcher.
        if (!firing || (state.connected && i == state.localUser)) continue;
        if (m_handOne[slot] && state.handFlags[slot])
            AddBurstFromHand(state.secondHands[slot]);
        else if (m_handZero[slot] && !state.handFlags[slot])
            AddBurstFromHand(state.firstHands[slot]);
    }
}

void ConfettiManager::Update(float dt) {
    if (m_launcher) {
        const glm::vec3 position = m_launcher->GetPosition();
        const glm::mat4 pose = m_launcher->GetPoseMatrix();
        const KZ::VRWorldTransform* world = m_services.worldTransform ? m_services.worldTransform() : nullptr;
        if (world)
            AddBurst(world->TransformPoint(position), -glm::vec3(world->TransformMatrix(pose)[2]));
        else
            AddBurst(position, -glm::vec3(pose[2]));
    }
    SharedConfettiState state;
    if (m_services.sharedState && m_services.sharedState(state)) FollowSharedState(state);

    // Finished bursts leave at once; the others keep their order.
    size_t kept = 0;
    // With bursts 1 and 3 of five finished, 2 moves to 1, 4 moves to 2 and the last two places are
    // erased.
    for (size_t i = 0; i < m_bursts.size(); ++i) {
        if (m_bursts[i].Update(m_services.canvas, dt)) continue;
        if (kept != i) m_bursts[kept] = std::move(m_bursts[i]);
        ++kept;
    }
    m_bursts.erase(m_bursts.begin() + static_cast<std::ptrdiff_t>(kept), m_bursts.end());
}
