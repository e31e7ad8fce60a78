// Reads arbitrary bytes as the WAV file that stands in for the microphone of the voice
// commands: chunk sizes are checked before anything is read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "sphinxvoicecontroller/wavfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    VoiceCmd::WavAudio audio;
    std::string why;
    if (!VoiceCmd::ParseWav(data, size, audio, why)) {
        if (why.empty() || !audio.samples.empty()) abort();
        return 0;
    }
    // Whole frames only, never more bytes than the file has.
    if (audio.channels == 0 || audio.sampleRate == 0 || audio.samples.size() % audio.channels != 0 ||
        audio.samples.size() * 2 > size)
        abort();
    volatile int64_t sum = 0;
    for (int16_t sample : VoiceCmd::FirstChannel(audio)) sum = sum + sample;
    return 0;
}
