/*
 * Makes narration players, passes audio blocks and size queries on to the engine, and exports a
 * narration through a temporary library object. Unusable audio arguments are thrown as exceptions
 * before the player is called.
 */
#include "bindings/narrationexports.h"

#include "bindings/coreadapters.h"
#include "application/core/core.h"
#include "application/services/media/corenarrationservices.h"
#include <stdexcept>

#include "bindings/nullargument.h"
#include "datalibraries/narrationlibrary.h"
#include "narration/narrationplayer.h"

namespace QvBindings {

NarrationPlayer* NewNarrationPlayer(Core* core) {
    auto* player = core ? new NarrationPlayer(MakeNarrationServices(*core)) : new NarrationPlayer();
    NoteMadeOverCore(player, core);
    return player;
}

void UpdateAudioBuffer(NarrationPlayer& player, const void* bytes, size_t count, double time) {
    // A null address with a count of 0 passes this test and reaches the player as an empty block.
    if (!bytes && count > 0) throw NullArgument("bytes");
    // The count is compared as size_t, before it is narrowed to int below; a huge value could
    // otherwise turn negative or small and slip under the limit.
    if (count > size_t(NarrationPlayer::k_audioBlockBytes)) throw std::out_of_range("count");
    player.UpdateAudioBuffer(bytes, int(count), time);
}

uint64_t SerializedSize(const std::vector<std::string>& list) { return NarrationPlayer::GetSerializedSize(list); }

uint64_t SerializedSize(const std::string& text) { return NarrationPlayer::GetSerializedSize(text); }

bool ExportNarration(const std::filesystem::path& path, const std::filesystem::path& destination) {
    // The library's copy needs no index: a library object of the same folder does it.
    NarrationLibrary library;
    return library.ExportNarration(path, destination);
}

}  // namespace QvBindings
