// Stored key-frame tracks as a project database may hold them after damage or tampering. The
// first byte picks the track (bit 0: the world-state track, else the camera track); the rest
// is the stored value. Whatever arrives is read or refused whole, a track that was read
// writes and reads back to the same bytes, and blending its neighbouring key frames stays
// within the blocks.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>

#include "fuzzsupport.h"
#include "keyframes/cameratrack.h"
#include "keyframes/worldstatetrack.h"

namespace {

template <typename Track>
void RoundTrip(const std::string& bytes) {
    std::map<int, typename Track::KeyFrame> frames;
    if (!Track::Deserialize(bytes, frames)) return;
    const std::string written = Track::Serialize(frames);
    std::map<int, typename Track::KeyFrame> again;
    if (!Track::Deserialize(written, again) || Track::Serialize(again) != written) std::abort();
    if constexpr (std::is_same_v<Track, WorldStateTrack>) {
        for (auto it = frames.begin(); it != frames.end() && std::next(it) != frames.end(); ++it) {
            const auto next = std::next(it);
            const int a = it->first, b = next->first;
            if (int64_t(b) - a < 2) continue;
            WorldStateTrack::BlendStates(it->second.state, a, next->second.state, b, a + (b - a) / 2);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        RoundTrip<WorldStateTrack>(bytes);
    else
        RoundTrip<CameraTrack>(bytes);
    return 0;
}
