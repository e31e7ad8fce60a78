#pragma once
// What the narration exports add to the engine's calls: a player made by the host, the audio
// block checked against the player's buffer, the serialised sizes, and the library copy the
// host asks for without a library object.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class NarrationPlayer;

class Core;

namespace QvBindings {

// A player serving the Core's session, or one of its own without a Core.
NarrationPlayer* NewNarrationPlayer(Core* core);

// Copies a microphone block into the player. A null address is reported as a null argument;
// a count above the player's buffer (2,708 bytes) is refused as out of range ("count") and
// nothing is copied: cutting it would record a block the host never sent.
void UpdateAudioBuffer(NarrationPlayer& player, const void* bytes, size_t count, double time);

// Bytes a list of texts, or one text, takes in the engine's binary form.
uint64_t SerializedSize(const std::vector<std::string>& list);
uint64_t SerializedSize(const std::string& text);

bool ExportNarration(const std::filesystem::path& path, const std::filesystem::path& destination);

}  // namespace QvBindings
