// Speech recognition of the voice commands against pocketsphinx_continuous on the same model,
// grammar and audio, in the same run: ten spoken "room"s (espeak-ng, resampled by sox), each
// followed by a second of silence. Prints the decode time per utterance of both and their
// ratio, and what the frame thread's poll costs while the recogniser works.
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "sphinxvoicecontroller/voicecontrollerloader.h"
#include "sphinxvoicecontroller/wavfile.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int k_utterances = 10;

void WriteWav(const fs::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(uint32_t(36 + samples.size() * 2));
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(uint32_t(samples.size() * 2));
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    LoggingFunc = nullptr;
    const fs::path folder = fs::temp_directory_path() / "qvistor-voice-bench";
    fs::create_directories(folder);
    const std::string model = QV_SOURCE_DIR "/data/Sphinx_Language/";
    const fs::path raw = folder / "room-22k.wav", word = folder / "room.wav";
    const std::string speak = "espeak-ng -v en-us -w '" + raw.string() + "' room && sox '" + raw.string() +
                              "' -r 16000 -c 1 -b 16 '" + word.string() + "'";
    if (std::system(speak.c_str()) != 0) {
        std::fprintf(stderr, "espeak-ng and sox are needed (scripts/install-deps.sh)\n");
        return 1;
    }
    VoiceCmd::WavAudio audio;
    std::string why;
    if (!VoiceCmd::ReadWavFile(word.string(), audio, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // What the engine's looping source plays, ten times over, for the reference.
    std::vector<int16_t> once = VoiceCmd::FirstChannel(audio);
    once.resize(once.size() + 16000, 0);
    std::vector<int16_t> all;
    for (int i = 0; i < k_utterances; ++i) all.insert(all.end(), once.begin(), once.end());
    const fs::path ten = folder / "ten.wav";
    WriteWav(ten, all);
    const fs::path grammar = folder / "rule.gram";
    std::ofstream(grammar) << "#JSGF V1.0;\ngrammar Orvane_Grammar;\n"
                              "public <DenseVoxelViewer> = (annotation | room | red | green | blue);\n";
    const double audioSeconds = double(all.size()) / 16000.0;

    // Reference: pocketsphinx_continuous decodes the file with the same settings.
    const fs::path hypotheses = folder / "reference.txt";
    const std::string reference = "pocketsphinx_continuous -infile '" + ten.string() + "' -hmm '" + model +
                                  "en-us/en-us' -dict '" + model + "en-us/cmudict-en-us.dict' -jsgf '" +
                                  grammar.string() + "' -vad_threshold 3.4 -logfn /dev/null > '" +
                                  hypotheses.string() + "'";
    // Its model load alone: the same command on a fifth of a second of silence.
    const fs::path quiet = folder / "quiet.wav";
    WriteWav(quiet, std::vector<int16_t>(3200, 0));
    std::string loadOnly = reference;
    loadOnly.replace(loadOnly.find(ten.string()), ten.string().size(), quiet.string());
    const auto loadOnlyStart = Clock::now();
    if (std::system(loadOnly.c_str()) != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous failed (package pocketsphinx)\n");
        return 1;
    }
    const double referenceLoadSeconds = Seconds(Clock::now() - loadOnlyStart);
    const auto referenceStart = Clock::now();
    if (std::system(reference.c_str()) != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous failed (package pocketsphinx)\n");
        return 1;
    }
    const double referenceSeconds = Seconds(Clock::now() - referenceStart);
    const double referenceDecode = std::max(referenceSeconds - referenceLoadSeconds, 1e-3);
    int referenceRooms = 0;
    std::ifstream lines(hypotheses);
    for (std::string line; std::getline(lines, line);)
        if (line == "room") ++referenceRooms;

    // The engine's recogniser on the same audio, served as fast as it reads, polled as the
    // frames poll it (every millisecond here).
    ConfigManager::SetStringVariable("voiceLanguageFolder", model);
    ConfigManager::SetStringVariable("voiceWavFile", word.string());
    const auto loadStart = Clock::now();
    std::unique_ptr<VoiceCmd::IVoiceController> voice = VoiceCmd::CreateSphinxVoiceController(false);
    const double loadSeconds = Seconds(Clock::now() - loadStart);
    if (!voice) {
        std::fprintf(stderr, "the recogniser did not start\n");
        return 1;
    }
    voice->SwitchState(2);
    voice->TurnOn();
    voice->Start();
    int rooms = 0, phrases = 0;
    uint64_t polls = 0;
    Clock::duration pollTime{};
    const auto start = Clock::now();
    std::string phrase;
    while (phrases < k_utterances && Clock::now() - start < std::chrono::seconds(120)) {
        const auto before = Clock::now();
        voice->PollPhrase(phrase);
        pollTime += Clock::now() - before;
        ++polls;
        if (!phrase.empty()) {
            ++phrases;
            rooms += phrase == "room";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double engineSeconds = Seconds(Clock::now() - start);
    voice->Stop();

    std::printf("audio: %d utterances, %.1f s\n", k_utterances, audioSeconds);
    std::printf("pocketsphinx_continuous: %.3f s in all, %.3f s of it loading the model: %.1f ms of decoding per "
                "utterance, %d of %d recognised as \"room\"\n",
                referenceSeconds, referenceLoadSeconds, referenceDecode * 1000.0 / k_utterances, referenceRooms,
                k_utterances);
    std::printf("engine recogniser: %.3f s loading the model (beside the frame thread), %.3f s for %d utterances: "
                "%.1f ms per utterance, %d recognised as \"room\"\n",
                loadSeconds, engineSeconds, phrases, engineSeconds * 1000.0 / std::max(phrases, 1), rooms);
    std::printf("ratio engine / reference per utterance (model loads left out): %.2f\n",
                (engineSeconds / std::max(phrases, 1)) / (referenceDecode / k_utterances));
    std::printf("frame-thread poll: %.2f us per call over %llu calls\n",
                Seconds(pollTime) * 1e6 / double(std::max<uint64_t>(polls, 1)), (unsigned long long)polls);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return phrases == k_utterances ? 0 : 1;
}
