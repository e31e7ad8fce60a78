#pragma once
// Where the recogniser's 16 kHz mono samples come from: SphinxBase's audio device or a WAV
// file played in a loop.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VoiceCmd {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Up to `count` samples now (0 when none are ready); negative on failure.
    virtual int32_t Read(int16_t* out, int32_t count) = 0;
    // A recording starts over from its beginning; a live device has nothing to do.
    virtual void Restart() {}
};

// The file followed by one second of silence, over and over. It stands in for a speaker who
// starts talking when listening starts (Restart), so what is heard never depends on where the
// loop happened to be when the key went down.
class WavLoopSource final : public AudioSource {
public:
    WavLoopSource(std::vector<int16_t> samples, bool realTime);
    int32_t Read(int16_t* out, int32_t count) override;
    void Restart() override;

private:
    std::vector<int16_t> m_loop;
    bool m_realTime;
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_delivered = 0;
};

}  // namespace VoiceCmd
