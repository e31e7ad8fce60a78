// The microphone recorder's MP3 encoding against the `lame` command on the same samples in the
// same run: ten minutes of a generated voice-like signal (12,000 Hz mono, 16-bit), fed to
// AudioRecorder::EncodeAudio in the scene's 2,708-byte blocks, and the same samples as a raw
// file to `lame` at the same bit rate, mono, 12 kHz. Prints the real-time factor (seconds of
// audio per second of work) of both and their ratio. `lame` comes from scripts/bench-deps.sh.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "audio/audiorecorder.h"
#include "kzframework/kzassert.h"
#include "benchconditions.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int k_rate = 12000;
constexpr int k_seconds = 600;

// Voiced stretches (a buzzing fundamental with formant-like partials that glide) and pauses,
// with a little noise everywhere, as a microphone hears a talker.
std::vector<int16_t> Signal() {
    std::vector<int16_t> samples(size_t(k_rate) * k_seconds);
    uint32_t noise = 12345;
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / k_rate;
        const double f0 = 120.0 + 30.0 * std::sin(2.0 * M_PI * 0.7 * t);
        phase += 2.0 * M_PI * f0 / k_rate;
        const double voiced = std::fmod(t, 2.3) < 1.6 ? 1.0 : 0.0;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h * (1.0 + std::sin(0.5 * t * h));
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 300.0;
        samples[i] = int16_t(std::lround(voiced * 2500.0 * v + hiss));
    }
    return samples;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    LoggingFunc = nullptr;
    const fs::path work = fs::temp_directory_path() / ("qvistor-audioencode-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::vector<int16_t> samples = Signal();
    const fs::path raw = work / "signal.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    }

    AudioRecorder recorder;
    recorder.SetRecordingsFolder((work / "ours").string());
    // The module and FFmpeg are opened before the clock starts, as in a running engine.
    recorder.StartRecording();
    recorder.StopRecording();
    if (!recorder.StartRecording()) {
        fprintf(stderr, "the recorder could not start\n");
        return 1;
    }
    const auto ourStart = Clock::now();
    constexpr int k_block = 1354;
    for (size_t at = 0; at + k_block <= samples.size(); at += k_block) recorder.EncodeAudio(samples.data() + at, 2 * k_block);
    recorder.StopRecording();
    const double ours = Seconds(Clock::now() - ourStart);
    const double ourSeconds = double(recorder.GetSamplesEncoded()) / k_rate;

    const fs::path lameOut = work / "lame.mp3";
    const std::string command = "lame --quiet -r -s 12 --bitwidth 16 --signed --little-endian -m m -b " +
                                std::to_string(recorder.GetBitRate() / 1000) + " '" + raw.string() + "' '" +
                                lameOut.string() + "'";
    const auto lameStart = Clock::now();
    const int status = std::system(command.c_str());
    const double lame = Seconds(Clock::now() - lameStart);
    if (status != 0 || !fs::exists(lameOut)) {
        fprintf(stderr, "lame failed (install it with scripts/bench-deps.sh)\n");
        fs::remove_all(work);
        return 1;
    }
    const double ourFactor = ourSeconds / ours, lameFactor = double(k_seconds) / lame;
    printf("MP3 encoding of %d s of 12 kHz mono at %lld b/s\n", k_seconds, static_cast<long long>(recorder.GetBitRate()));
    printf("  AudioRecorder::EncodeAudio: %.3f s, %.0fx real time, %llu bytes\n", ours, ourFactor,
           static_cast<unsigned long long>(fs::file_size(recorder.GetCurrentFile())));
    printf("  lame command:               %.3f s, %.0fx real time, %llu bytes\n", lame, lameFactor,
           static_cast<unsigned long long>(fs::file_size(lameOut)));
    printf("  ratio (ours / lame, speed): %.2f\n", ourFactor / lameFactor);
    fs::remove_all(work);
    BenchConditions::Print(1, "timed encode");
    return 0;
}
