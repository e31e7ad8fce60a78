// Speech recognition of the voice commands against pocketsphinx_continuous on the same model,
// grammar and audio, in the same run: spoken "room"s (espeak-ng, resampled by sox), each
// followed by a second of silence. Rounds alternate the reference and the engine; each round
// gives a ratio of decode time per utterance, and the median ratio and its spread are printed,
// with what the frame thread's poll costs while the recogniser works.
// Usage: voice_bench [ROUNDS, default 7] [UTTERANCES, default 150] [POLL_MS, default 16]. Many
// utterances keep the reference's model load (subtracted, measured by runs on silence) small
// beside its decoding; the frame thread polls once a frame, 16 ms at 60 frames a second.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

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
#include "benchconditions.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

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
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int utterances = argc > 2 ? std::max(1, std::atoi(argv[2])) : 150;
    const int pollMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 16;
    const fs::path folder = fs::temp_directory_path() / ("qvistor-voice-bench-" + std::to_string(::getpid()));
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
    // What the engine's looping source plays, over and over, for the reference.
    std::vector<int16_t> once = VoiceCmd::FirstChannel(audio);
    once.resize(once.size() + 16000, 0);
    std::vector<int16_t> all;
    for (int i = 0; i < utterances; ++i) all.insert(all.end(), once.begin(), once.end());
    const fs::path spoken = folder / "spoken.wav";
    WriteWav(spoken, all);
    const fs::path grammar = folder / "rule.gram";
    std::ofstream(grammar) << "#JSGF V1.0;\ngrammar Orvane_Grammar;\n"
                              "public <DenseVoxelViewer> = (annotation | room | red | green | blue);\n";
    const double audioSeconds = double(all.size()) / 16000.0;

    // Reference: pocketsphinx_continuous decodes the file with the same model, grammar and
    // detector threshold; its model load is timed alone, on a fifth of a second of silence.
    const fs::path hypotheses = folder / "reference.txt";
    const std::string reference = "pocketsphinx_continuous -infile '" + spoken.string() + "' -hmm '" + model +
                                  "en-us/en-us' -dict '" + model + "en-us/cmudict-en-us.dict' -jsgf '" +
                                  grammar.string() + "' -vad_threshold 3.4 -logfn /dev/null > '" +
                                  hypotheses.string() + "'";
    const fs::path quiet = folder / "quiet.wav";
    WriteWav(quiet, std::vector<int16_t>(3200, 0));
    std::string loadOnly = reference;
    loadOnly.replace(loadOnly.find(spoken.string()), spoken.string().size(), quiet.string());
    ConfigManager::SetStringVariable("voiceLanguageFolder", model);
    ConfigManager::SetStringVariable("voiceWavFile", word.string());

    // Per round: the reference's decoding is its whole run less the load-only runs around it;
    // CPU time, unlike wall time, hardly changes with the machine's load.
    std::vector<double> wallRatios, cpuRatios, theirsWall, oursWall, theirsCpu, oursCpu;
    int referenceRooms = 0, rooms = 0, phrases = 0;
    uint64_t polls = 0;
    Clock::duration pollTime{};
    std::printf("audio: %d utterances, %.1f s; %d rounds, each: the reference, then the engine (polled every %d ms)\n",
                utterances, audioSeconds, rounds, pollMs);
    for (int round = 0; round < rounds; ++round) {
        // The load-only run goes just before and just after the whole one: their mean follows
        // the machine's load during the whole run.
        double referenceLoadSeconds = 0.0, referenceLoadCpu = 0.0, referenceSeconds = 0.0, referenceWholeCpu = 0.0;
        for (const std::string* command : std::initializer_list<const std::string*>{&loadOnly, &reference, &loadOnly}) {
            const double cpuBefore = ChildrenCpuSeconds();
            const auto wallBefore = Clock::now();
            if (std::system(command->c_str()) != 0) {
                std::fprintf(stderr, "pocketsphinx_continuous failed (package pocketsphinx)\n");
                return 1;
            }
            const double wall = Seconds(Clock::now() - wallBefore), cpu = ChildrenCpuSeconds() - cpuBefore;
            if (command == &reference) {
                referenceSeconds = wall;
                referenceWholeCpu = cpu;
                // Read now: the load-only run after it writes the same file.
                referenceRooms = 0;
                std::ifstream lines(hypotheses);
                for (std::string line; std::getline(lines, line);)
                    if (line == "room") ++referenceRooms;
            } else {
                referenceLoadSeconds += wall / 2.0;
                referenceLoadCpu += cpu / 2.0;
            }
        }

        // The engine's recogniser on the same audio, served as fast as it is decoded, polled
        // as the frames poll it; its model load is left out too.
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
        while (phrases < utterances && Clock::now() - start < std::chrono::seconds(300)) {
            const auto before = Clock::now();
            voice->PollPhrase(phrase);
            pollTime += Clock::now() - before;
            ++polls;
            // The looping file is decoded faster than a frame polls: every phrase waiting is
            // taken, so the time per phrase is the decoder's, not the poll interval's.
            while (!phrase.empty() && phrases < utterances) {
                ++phrases;
                rooms += phrase == "room";
                voice->PollPhrase(phrase);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
        const double engineSeconds = Seconds(Clock::now() - start);
        const double engineCpuMs = (ProcessCpuSeconds() - engineCpu) * 1000.0 / std::max(phrases, 1);
        voice->Stop();
        const double ours = engineSeconds * 1000.0 / std::max(phrases, 1);
        const double theirs = std::max(referenceSeconds - referenceLoadSeconds, 1e-3) * 1000.0 / utterances;
        const double theirsCpuMs = std::max(referenceWholeCpu - referenceLoadCpu, 1e-3) * 1000.0 / utterances;
        theirsWall.push_back(theirs);
        oursWall.push_back(ours);
        theirsCpu.push_back(theirsCpuMs);
        oursCpu.push_back(engineCpuMs);
        wallRatios.push_back(ours / theirs);
        cpuRatios.push_back(engineCpuMs / theirsCpuMs);
        std::printf("round %d: pocketsphinx_continuous %.3f s in all, %.3f s loading the model, %.1f ms (CPU %.1f ms) "
                    "per utterance (%d of %d \"room\"); engine %.1f ms (CPU %.1f ms) per utterance (%d of %d "
                    "\"room\"); ratio %.2f (CPU %.2f)\n",
                    round + 1, referenceSeconds, referenceLoadSeconds, theirs, theirsCpuMs, referenceRooms, utterances,
                    ours, engineCpuMs, rooms, phrases, wallRatios.back(), cpuRatios.back());
        std::fflush(stdout);
        if (phrases != utterances) break;
    }
    auto spread = [](const std::vector<double>& values) {
        return values.empty() ? std::pair<double, double>{0.0, 0.0}
                              : std::pair<double, double>{*std::min_element(values.begin(), values.end()),
                                                          *std::max_element(values.begin(), values.end())};
    };
    const auto [wallLow, wallHigh] = spread(wallRatios);
    const auto [cpuLow, cpuHigh] = spread(cpuRatios);
    std::printf("medians of %zu rounds: pocketsphinx_continuous %.1f ms, engine %.1f ms of decoding per utterance; "
                "ratio engine / reference %.2f (rounds %.2f-%.2f)\n",
                wallRatios.size(), Median(theirsWall), Median(oursWall), Median(wallRatios), wallLow, wallHigh);
    std::printf("CPU time, medians: pocketsphinx_continuous %.1f ms, engine %.1f ms per utterance; ratio engine / "
                "reference %.2f (rounds %.2f-%.2f)\n",
                Median(theirsCpu), Median(oursCpu), Median(cpuRatios), cpuLow, cpuHigh);
    std::printf("frame-thread poll: %.2f us per call over %llu calls\n",
                Seconds(pollTime) * 1e6 / double(std::max<uint64_t>(polls, 1)), (unsigned long long)polls);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    BenchConditions::Print(rounds, "rounds");
    return phrases == utterances ? 0 : 1;
}
