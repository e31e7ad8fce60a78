#pragma once
// The avatar exports' own work: drawing through a bare view-projection matrix, the frame time
// of an update that the host calls without one, and the range of the 64-bit download values.
#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>

#include "avatarmanager/avatarexpression.h"

class AvatarManager;

namespace QvBindings {

// The voice level 0..16384 opens the mouth fully at half scale, as the session's own draw.
void DrawAvatar(AvatarManager& avatars, const glm::mat4& viewProjection, int32_t slot, const glm::mat4& transform,
                int amplitude, Avatar::Emotion emotion);
// The time since this manager's previous update (at most a quarter second; 0 the first time).
void UpdateAvatars(AvatarManager& avatars);
// A version outside 0..255 or a slot outside -1..31 is refused (std::out_of_range naming it).
bool DownloadAvatar(AvatarManager& avatars, const std::string& url, int64_t version, int64_t slot, bool remote);

}  // namespace QvBindings
