#pragma once
// Reading binary glTF avatars. The reader lives in the module libqvistor-gltf.so, opened on
// the first avatar, so that tinygltf and its image decoders stay out of every program's start.
#include <cstddef>
#include <cstdint>
#include <string>

#include "avatarmanager/avatarmodel.h"

// Files larger than this are not read: a head with its textures is a few megabytes.
constexpr size_t k_maxAvatarFileBytes = size_t(64) << 20;
// Textures larger than this on either side are refused before they are decoded.
constexpr int k_maxAvatarImageSide = 8192;

#define QV_AVATAR_GLB_ENTRY "QvReadAvatarGlb"
// The module's entry: parses `size` bytes of a .glb file (asset version required, no files
// outside it) into `model`. False with the reason in `err`; warnings in `warn`.
extern "C" bool QvReadAvatarGlb(const uint8_t* bytes, size_t size, Avatar::Model* model, std::string* warn,
                                std::string* err);

namespace Avatar {

// The same through the module; false with a reason when the module cannot be opened.
bool ReadGlb(const uint8_t* bytes, size_t size, Model& model, std::string& warn, std::string& err);

}  // namespace Avatar
