/*
 * Plays a recording in a loop as if it were a 16 kHz input; in real time mode Read hands out no
 * more samples than the clock has made due since Restart.
 */
#include "audiosource.h"

#include <algorithm>

namespace VoiceCmd {

namespace {
constexpr uint32_t k_sampleRate = 16000;
}

WavLoopSource::WavLoopSource(std::vector<int16_t> samples, bool realTime)
    : m_loop(std::move(samples)), m_realTime(realTime), m_start(std::chrono::steady_clock::now()) {
    // The added second of zeros also keeps the loop from being empty, so the modulo in Read has a
    // nonzero divisor.
    m_loop.resize(m_loop.size() + k_sampleRate, 0);
}

void WavLoopSource::Restart() {
    m_start = std::chrono::steady_clock::now();
    m_delivered = 0;
}

int32_t WavLoopSource::Read(int16_t* out, int32_t count) {
    if (count <= 0) return 0;
    uint64_t wanted = uint64_t(count);
    if (m_realTime) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start);
        // With 250 ms elapsed, 4000 samples are due; if 3000 were delivered, a request for 4096
        // gets 1000.
        const uint64_t due = uint64_t(elapsed.count()) * k_sampleRate / 1000000;
        wanted = std::min<uint64_t>(wanted, due > m_delivered ? due - m_delivered : 0);
    }
    for (uint64_t i = 0; i < wanted; ++i) out[i] = m_loop[(m_delivered + i) % m_loop.size()];
    m_delivered += wanted;
    return int32_t(wanted);
}

}  // namespace VoiceCmd
