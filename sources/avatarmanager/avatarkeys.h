#pragma once
// The key of the local user's own avatar model, shared by the manager and its drawing.
namespace AvatarKeys {
inline constexpr const char* k_localKey = "avatar";
}  // namespace AvatarKeys
