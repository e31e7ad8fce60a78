#include "sphinxvoicecontroller/wavfile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace VoiceCmd {

namespace {

constexpr uint64_t k_largestFile = 64ull * 1024 * 1024;

uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool ParseWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& why) {
    audio = WavAudio{};
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        why = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t format = 0, bits = 0;
    size_t at = 12;
    // Chunks: id, 32-bit size, body padded to an even length. Sizes are checked against what
    // is left before anything is read, so a lying size can only end the walk.
    while (size - at >= 8) {
        const uint8_t* chunk = data + at;
        const uint64_t length = Read32(chunk + 4);
        const size_t left = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > left) {
                why = "the format chunk is cut short";
                return false;
            }
            format = Read16(chunk + 8);
            audio.channels = Read16(chunk + 10);
            audio.sampleRate = Read32(chunk + 12);
            bits = Read16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE names its sub-format in the extension.
            if (format == 0xFFFE && length >= 26) format = Read16(chunk + 32);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                why = "the sample data comes before the format";
                return false;
            }
            if (format != 1 || bits != 16) {
                why = "the samples are not 16-bit PCM";
                return false;
            }
            if (audio.channels == 0 || audio.sampleRate == 0) {
                why = "the format names no channels or no sample rate";
                return false;
            }
            // A data chunk longer than the file (streams written before their length was
            // known) is read as far as the file goes.
            const size_t bytes = size_t(std::min<uint64_t>(length, left)) / (2u * audio.channels) * (2u * audio.channels);
            audio.samples.resize(bytes / 2);
            for (size_t i = 0; i < audio.samples.size(); ++i)
                audio.samples[i] = int16_t(Read16(chunk + 8 + 2 * i));
            return true;
        }
        // The pad byte of an odd last chunk may be missing: the walk ends there rather than
        // past the end.
        if (length + (length & 1) >= left) break;
        at += 8 + size_t(length) + (length & 1);
    }
    why = haveFormat ? "the file has no sample data" : "the file has no format chunk";
    return false;
}

bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& why) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        why = "it cannot be opened";
        return false;
    }
    const std::streamoff length = file.tellg();
    if (length < 0 || uint64_t(length) > k_largestFile) {
        why = "it is larger than 64 MiB";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        why = "it cannot be read";
        return false;
    }
    return ParseWav(bytes.data(), bytes.size(), audio, why);
}

std::vector<int16_t> FirstChannel(const WavAudio& audio) {
    if (audio.channels <= 1) return audio.samples;
    std::vector<int16_t> mono(audio.samples.size() / audio.channels);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = audio.samples[i * audio.channels];
    return mono;
}

}  // namespace VoiceCmd
