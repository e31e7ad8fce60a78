// Speech recognition of the voice commands against pocketsphinx_continuous on the same model,
// grammar and audio, in the same run: ten spoken "room"s (espeak-ng, resampled by sox), each
// followed by a second of silence. Prints the decode time per utterance of both and their
// ratio (median of several rounds: usage: voice_bench [ROUNDS, default 5]), and what the frame
// thread's poll costs while the recogniser works.
#include <sys/resource.h>
#include <time.h>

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

// CPU seconds of the children waited for so far, and of this process: unlike wall time they
// hardly change with the machine's load, so they give a usable ratio on a busy machine.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    LoggingFunc = nullptr;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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

    // Reference: pocketsphinx_continuous decodes the file with the same model, grammar and
    // detector threshold; its model load is timed alone, on a fifth of a second of silence.
    const fs::path hypotheses = folder / "reference.txt";
    const std::string reference = "pocketsphinx_continuous -infile '" + ten.string() + "' -hmm '" + model +
                                  "en-us/en-us' -dict '" + model + "en-us/cmudict-en-us.dict' -jsgf '" +
                                  grammar.string() + "' -vad_threshold 3.4 -logfn /dev/null > '" +
                                  hypotheses.string() + "'";
    const fs::path quiet = folder / "quiet.wav";
    WriteWav(quiet, std::vector<int16_t>(3200, 0));
    std::string loadOnly = reference;
    loadOnly.replace(loadOnly.find(ten.string()), ten.string().size(), quiet.string());
    ConfigManager::SetStringVariable("voiceLanguageFolder", model);
    ConfigManager::SetStringVariable("voiceWavFile", word.string());

    // A model load varies more from run to run than ten decodes take, so the reference's
    // decoding is the median whole run less the median load-only run.
    std::vector<double> referenceWhole, referenceLoad, enginePerUtterance;
    std::vector<double> referenceWholeCpu, referenceLoadCpu, engineCpuPerUtterance;
    int referenceRooms = 0, rooms = 0, phrases = 0;
    uint64_t polls = 0;
    Clock::duration pollTime{};
    std::printf("audio: %d utterances, %.1f s; %d rounds, each: the reference, then the engine\n", k_utterances,
                audioSeconds, rounds);
    for (int round = 0; round < rounds; ++round) {
        const double loadOnlyCpu = ChildrenCpuSeconds();
        const auto loadOnlyStart = Clock::now();
        if (std::system(loadOnly.c_str()) != 0) {
            std::fprintf(stderr, "pocketsphinx_continuous failed (package pocketsphinx)\n");
            return 1;
        }
        const double referenceLoadSeconds = Seconds(Clock::now() - loadOnlyStart);
        referenceLoadCpu.push_back(ChildrenCpuSeconds() - loadOnlyCpu);
        const double referenceCpu = ChildrenCpuSeconds();
        const auto referenceStart = Clock::now();
        if (std::system(reference.c_str()) != 0) {
            std::fprintf(stderr, "pocketsphinx_continuous failed (package pocketsphinx)\n");
            return 1;
        }
        const double referenceSeconds = Seconds(Clock::now() - referenceStart);
        referenceWhole.push_back(referenceSeconds);
        referenceWholeCpu.push_back(ChildrenCpuSeconds() - referenceCpu);
        referenceLoad.push_back(referenceLoadSeconds);
        referenceRooms = 0;
        std::ifstream lines(hypotheses);
        for (std::string line; std::getline(lines, line);)
            if (line == "room") ++referenceRooms;

        // The engine's recogniser on the same audio, served as fast as it is decoded, polled
        // as the frames poll it (every millisecond here); its model load is left out too.
        std::unique_ptr<VoiceCmd::IVoiceController> voice = VoiceCmd::CreateSphinxVoiceController(false);
        if (!voice) {
            std::fprintf(stderr, "the recogniser did not start\n");
            return 1;
        }
        voice->SwitchState(2);
        voice->TurnOn();
        rooms = phrases = 0;
        const double engineCpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        voice->Start();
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
        engineCpuPerUtterance.push_back((ProcessCpuSeconds() - engineCpu) * 1000.0 / std::max(phrases, 1));
        voice->Stop();
        const double ours = engineSeconds * 1000.0 / std::max(phrases, 1);
        enginePerUtterance.push_back(ours);
        std::printf("round %d: pocketsphinx_continuous %.3f s in all, %.3f s loading the model (%d of %d \"room\"); "
                    "engine %.1f ms per utterance (%d of %d \"room\")\n",
                    round + 1, referenceSeconds, referenceLoadSeconds, referenceRooms, k_utterances, ours, rooms,
                    phrases);
        std::fflush(stdout);
        if (phrases != k_utterances) break;
    }
    const double theirs = std::max(Median(referenceWhole) - Median(referenceLoad), 1e-3) * 1000.0 / k_utterances;
    const double ours = Median(enginePerUtterance);
    std::printf("medians of %zu rounds: pocketsphinx_continuous %.1f ms, engine %.1f ms of decoding per utterance; "
                "ratio engine / reference %.2f\n",
                enginePerUtterance.size(), theirs, ours, ours / theirs);
    const double theirsCpu = std::max(Median(referenceWholeCpu) - Median(referenceLoadCpu), 1e-3) * 1000.0 / k_utterances;
    const double oursCpu = Median(engineCpuPerUtterance);
    std::printf("CPU time, medians: pocketsphinx_continuous %.1f ms, engine %.1f ms per utterance; ratio engine / "
                "reference %.2f\n",
                theirsCpu, oursCpu, oursCpu / theirsCpu);
    std::printf("frame-thread poll: %.2f us per call over %llu calls\n",
                Seconds(pollTime) * 1e6 / double(std::max<uint64_t>(polls, 1)), (unsigned long long)polls);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return phrases == k_utterances ? 0 : 1;
}
