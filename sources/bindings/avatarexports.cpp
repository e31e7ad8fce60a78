/*
 * Supplies what the host's avatar calls leave out, then forwards them to AvatarManager: the eye is
 * recovered from the matrix and the frame time is measured between calls. Download numbers are
 * checked before they are narrowed. Only the update keeps state, a table of times keyed by the
 * manager's address.
 */
#include "bindings/avatarexports.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "avatarmanager/avatarmanager.h"
#include "bindings/rangeargument.h"

namespace QvBindings {

namespace {

using Clock = std::chrono::steady_clock;

// The eye is the point the view-projection sends to infinity: the inverse maps the clip-space
// direction (0, 0, 1, 0) back onto it. An orthographic matrix has no such point; its near
// plane's centre stands in.
glm::vec3 EyeOf(const glm::mat4& viewProjection) {
    const glm::mat4 inverse = glm::inverse(viewProjection);
    const glm::vec4 eye = inverse * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    // The inverse yields the eye times some scale, so w must be divided out: (2, 4, 6, 2) is the
    // eye (1, 2, 3).
    if (std::fabs(eye.w) > 1e-6f) return glm::vec3(eye) / eye.w;
    const glm::vec4 near = inverse * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f);
    return std::fabs(near.w) > 1e-6f ? glm::vec3(near) / near.w : glm::vec3(0.0f);
}

}  // namespace

void DrawAvatar(AvatarManager& avatars, const glm::mat4& viewProjection, int32_t slot, const glm::mat4& transform,
                int amplitude, Avatar::Emotion emotion) {
    // A level of 8192 becomes 0.5; it is not clamped here.
    avatars.Draw(viewProjection, EyeOf(viewProjection), slot, transform, float(amplitude) / 16384.0f, int(emotion));
}

void UpdateAvatars(AvatarManager& avatars) {
    static std::mutex s_lock;
    static std::map<const AvatarManager*, Clock::time_point> s_lastUpdate;
    const Clock::time_point now = Clock::now();
    float seconds = 0.0f;
    {
        // The lock covers the table alone; the manager's own Update runs after it is released.
        std::lock_guard<std::mutex> guard(s_lock);
        const auto last = s_lastUpdate.find(&avatars);
        if (last != s_lastUpdate.end()) seconds = std::chrono::duration<float>(now - last->second).count();
        s_lastUpdate[&avatars] = now;
    }
    // After a pause of 3 seconds the avatars advance by 0.25.
    avatars.Update(std::clamp(seconds, 0.0f, 0.25f));
}

bool DownloadAvatar(AvatarManager& avatars, const std::string& url, int64_t version, int64_t slot, bool remote) {
    // Tested at full width, because a cast first would turn 256 into version 0.
    if (version < 0 || version > 255)
        throw RangeArgument("version", "the avatar version " + std::to_string(version) + " is outside 0 to 255");
    if (slot < -1 || slot >= AvatarManager::k_slotCount)
        throw RangeArgument("slot", "the slot " + std::to_string(slot) + " is outside -1 (the local user) to " +
                                        std::to_string(AvatarManager::k_slotCount - 1));
    return avatars.DownloadAvatar(url, uint8_t(version), int(slot), remote);
}

}  // namespace QvBindings
