// A recording stream as a narration file may carry it, replayed by the narration player into a
// world state. The first byte picks the steps: bit 0 plays at speed 4, bit 1 redubs with a
// microphone block each step, bit 2 pauses half-way and trims. Whatever the frames say, the
// replay ends (or keeps waiting for a frame not yet due) within its steps, reads nothing past
// the recording and writes only what it replayed.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "narration/narrationplayer.h"
#include "statesync/worldstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    StateSync::WorldState world;
    world.Reset();
    std::string rewritten;
    NarrationPlayer::Services services;
    services.worldState = &world;
    services.updateNarrationFile = [&](const NarrationFile& record, const std::string&) {
        const KZ::FileHandle& recording = record.narration.recording;
        rewritten.assign(static_cast<const char*>(recording.GetPointerConst()), recording.GetSize());
        return true;
    };
    NarrationPlayer player(services);
    KZ::FileHandle recording(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (size > 1) recording.Write(data + 1, size - 1);
    recording.Seek(0);
    if (!player.PlayPresentation("Fuzzed", recording)) return 0;
    if (mode & 1) player.SetNextTimeMultiplier(4.0f);
    if (mode & 2) player.SetIsRedubbingAudio(true);
    std::vector<int16_t> voice(1354, 1000);
    // The presentation's two-second fade-out first, then 120 steps of replay.
    for (int step = 0; step < 150 && player.GetState() != NarrationPlayer::Idle; ++step) {
        if (mode & 2) player.UpdateAudioBuffer(voice.data(), 2708, double(step));
        player.Update(0.1f);
        if ((mode & 4) && step == 75 && player.PausePlaying()) player.TrimRemaining();
    }
    const uint64_t position = player.GetRecording().Valid() ? player.GetRecording().Tell() : 0;
    if (player.GetRecording().Valid() && position > player.GetRecording().GetSize()) abort();
    // A trim keeps at most what the recording held.
    if ((mode & 6) == 4 && rewritten.size() > size - 1) abort();
    if (world.GetGlobal().GetSize() != StateSync::Global::k_size) abort();
    return 0;
}
