#pragma once
// The PocketSphinx recogniser behind voice commands. A worker thread reads 16 kHz audio and,
// while listening, feeds it to the decoder as it arrives: the decoder's voice-activity
// detection passes speech on to the search of the selected grammar rule (compiled from JSGF),
// and the silence after it ends the utterance with its hypothesis. Recognised texts
// wait in a queue for the frame thread. The worker alone uses the decoder while it runs:
// rule changes made meanwhile are handed to it, so the frame thread never waits for a decode.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sphinxvoicecontroller/ivoicecontroller.h"
#include "sphinxvoicecontroller/sphinxmodule/audiosource.h"

typedef struct ps_decoder_s ps_decoder_t;
typedef struct cmd_ln_s cmd_ln_t;
typedef struct ad_rec_s ad_rec_t;
typedef struct jsgf_s jsgf_t;
typedef struct logmath_s logmath_t;

namespace VoiceCmd {

class SphinxVoiceController final : public IVoiceController {
public:
    struct Settings {
        std::string languageFolder = "../data/Sphinx_Language/";
        std::string wavFile;
        bool realTime = true;
        void (*log)(int level, const char* text) = nullptr;
    };

    explicit SphinxVoiceController(const Settings& settings);
    ~SphinxVoiceController() override;

    void PollPhrase(std::string& phrase) override;
    void TurnOn() override;
    void TurnOff() override { m_listening = false; }
    bool IsOn() override { return m_listening; }
    void Start() override;
    void Stop() override;
    bool SwitchState(int ruleId) override;
    bool SetGrammarRule(int ruleId, std::shared_ptr<GrammarRule> rule) override;

    bool AddNewJsgfRule(const std::string& grammarName, const std::string& ruleName, jsgf_t* grammar,
                        logmath_t* logMath, float languageWeight);
    bool IsInitialized() const { return m_initialized; }

private:
    // A rule change for the decoder: a selection, or a grammar to compile (then selection of
    // the current rule).
    struct Request {
        int ruleId = 0;
        bool install = false;
        std::string jsgf;
        std::string name;
    };

    void Run();
    bool Prepare(std::string& why);
    // Decoder work of a request; the caller owns the decoder (no worker, or the worker).
    bool Apply(const Request& request);
    void Warn(const char* text, int line);
    void Info(const char* text);

    uint32_t m_wakeIntervalMs = 20;
    std::string m_grammarFile;
    std::string m_grammarName = "Orvane_Grammar";
    std::atomic<bool> m_listening{false};
    // Counts listening periods, so that the worker sees a new one even when it slept through
    // the short pause between two.
    std::atomic<uint32_t> m_listenPeriod{0};
    bool m_initialized = false;
    ps_decoder_t* m_decoder = nullptr;
    cmd_ln_t* m_config = nullptr;
    ad_rec_t* m_audioDevice = nullptr;
    std::unique_ptr<AudioSource> m_wavSource;
    std::vector<int16_t> m_audioBuffer;
    std::map<int, std::string> m_ruleNames{{0, "DefaultCommands"}, {1, "MainMenuFilter"}, {2, "DenseVoxelViewer"}};
    std::atomic<bool> m_stop{false};
    std::thread* m_worker = nullptr;
    std::list<std::string> m_phrases;
    std::mutex m_phraseMutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    uint64_t m_lastWakeMs = 0;
    std::atomic<int> m_currentRule{0};
    std::mutex m_requestMutex;
    std::deque<Request> m_requests;
    Settings m_settings;
};

}  // namespace VoiceCmd
