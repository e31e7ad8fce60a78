#pragma once
// RIFF WAVE files of 16-bit PCM samples: the recogniser's stand-in for a microphone. Any
// bytes are read safely; a file that is not such a WAVE file is refused with the reason.
#include <cstdint>
#include <string>
#include <vector>

namespace VoiceCmd {

struct WavAudio {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    // Interleaved samples of every channel.
    std::vector<int16_t> samples;
};

// False with `why` filled when the bytes are no 16-bit PCM WAVE file (or a damaged one).
bool ParseWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& why);
// Reads and parses a file; refuses files over 64 MiB.
bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& why);
// The first channel of each frame: the mono samples the recogniser takes.
std::vector<int16_t> FirstChannel(const WavAudio& audio);

}  // namespace VoiceCmd
