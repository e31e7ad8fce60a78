#include "sphinxvoicecontroller/sphinxmodule/sphinxvoicecontroller.h"

#include <pocketsphinx.h>
#include <sphinxbase/ad.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "sphinxvoicecontroller/grammarrule.h"
#include "sphinxvoicecontroller/sphinxentry.h"
#include "sphinxvoicecontroller/wavfile.h"

namespace VoiceCmd {

namespace {

constexpr int32_t k_sampleRate = 16000;
constexpr size_t k_readSamples = 4096;
// Audio heard just before listening starts is decoded with it, so a word begun a moment
// before the key went down keeps its onset; the detector keeps its own short pre-speech too.
constexpr size_t k_leadSamples = 4000;
// An utterance ends at this much speech even while speech goes on, so a hypothesis comes and
// the search stays small.
constexpr size_t k_longestSpeech = 10 * 16000;

// The most recent samples, oldest first on demand: the lead of a listening period.
class RecentAudio {
public:
    explicit RecentAudio(size_t capacity) : m_samples(capacity, 0) {}
    void Append(const int16_t* data, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            m_samples[m_at] = data[i];
            m_at = (m_at + 1) % m_samples.size();
        }
        m_held = std::min(m_samples.size(), m_held + count);
    }
    void Clear() { m_held = 0; }
    // Hands what is held to `use` in order, in at most two contiguous runs.
    template <typename Use>
    void Replay(Use&& use) const {
        const size_t start = (m_at + m_samples.size() - m_held) % m_samples.size();
        const size_t first = std::min(m_held, m_samples.size() - start);
        if (first) use(m_samples.data() + start, first);
        if (m_held > first) use(m_samples.data(), m_held - first);
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_at = 0;
    size_t m_held = 0;
};

uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

SphinxVoiceController::SphinxVoiceController(const Settings& settings) : m_settings(settings) {
    m_grammarFile = m_settings.languageFolder + "Orvane_Grammar.JSGF.gram";
    m_lastWakeMs = NowMs();
    // PocketSphinx's own chatter stays out of the engine's log.
    err_set_logfp(nullptr);
    const std::string hmm = m_settings.languageFolder + "en-us/en-us";
    const std::string dict = m_settings.languageFolder + "en-us/cmudict-en-us.dict";
    const std::string rate = std::to_string(k_sampleRate);
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-input_endian",
                           "little", "-samprate", rate.c_str(), "-vad_threshold", "3.4", nullptr);
    m_decoder = m_config ? ps_init(m_config) : nullptr;
    if (!m_decoder) {
        Warn(("Failed to init sphinx. Voice commands are off: no speech model in " + m_settings.languageFolder).c_str(),
             __LINE__);
        if (m_config) cmd_ln_free_r(m_config);
        m_config = nullptr;
        return;
    }
    std::string why;
    if (!Prepare(why)) {
        Warn(("Failed to prepare all JSGF rules. Voice commands are off: " + why).c_str(), __LINE__);
        return;
    }
    m_audioBuffer.assign(k_readSamples, 0);
    m_initialized = true;
}

bool SphinxVoiceController::Prepare(std::string& why) {
    jsgf_t* grammar = jsgf_parse_file(m_grammarFile.c_str(), nullptr);
    if (!grammar) {
        why = "the grammar file " + m_grammarFile + " is missing or does not parse";
        return false;
    }
    logmath_t* logMath = ps_get_logmath(m_decoder);
    const float weight = float(cmd_ln_float_r(m_config, "-lw"));
    bool all = true;
    for (const auto& [id, name] : m_ruleNames) all = AddNewJsgfRule(m_grammarName, name, grammar, logMath, weight) && all;
    jsgf_grammar_free(grammar);
    if (!all) {
        why = "the grammar file " + m_grammarFile + " lacks a rule (or uses words the dictionary does not know)";
        return false;
    }
    if (ps_set_search(m_decoder, m_ruleNames[0].c_str()) < 0 || ps_start_utt(m_decoder) < 0) {
        why = "the decoder refuses the default rule";
        return false;
    }
    if (!m_settings.wavFile.empty()) {
        WavAudio audio;
        if (!ReadWavFile(m_settings.wavFile, audio, why)) {
            why = "the voice WAV file " + m_settings.wavFile + " can not be used: " + why;
            return false;
        }
        if (audio.sampleRate != uint32_t(k_sampleRate)) {
            why = "the voice WAV file " + m_settings.wavFile + " is not sampled at 16 kHz";
            return false;
        }
        m_wavSource = std::make_unique<WavLoopSource>(FirstChannel(audio), m_settings.realTime);
        return true;
    }
    {
        // The audio layer prints a missing device on standard error itself; the engine says
        // it once, in its own words, below.
        const int saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        m_audioDevice = ad_open_sps(k_sampleRate);
        if (saved >= 0 && null >= 0) dup2(saved, STDERR_FILENO);
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
    }
    if (!m_audioDevice || ad_start_rec(m_audioDevice) < 0) {
        why = "no audio input device can be opened";
        return false;
    }
    return true;
}

SphinxVoiceController::~SphinxVoiceController() {
    if (m_worker) Stop();
    if (m_audioDevice) ad_close(m_audioDevice);
    // The open utterance's active node list belongs to the grammar search, which ps_free does
    // not release: the utterance is ended first (refused harmlessly when none is open).
    if (m_decoder) ps_end_utt(m_decoder);
    if (m_decoder) ps_free(m_decoder);
    if (m_config) cmd_ln_free_r(m_config);
}

void SphinxVoiceController::Warn(const char* text, int line) {
    if (!m_settings.log) return;
    m_settings.log(1, text);
    char location[512];
    std::snprintf(location, sizeof(location), "File:%s\nline:%d\n", __FILE__, line);
    m_settings.log(2, location);
}

void SphinxVoiceController::Info(const char* text) {
    if (m_settings.log) m_settings.log(0, text);
}

void SphinxVoiceController::PollPhrase(std::string& phrase) {
    phrase.clear();
    // The worker holds this lock only to append a text: when it is busy, the phrase waits a
    // frame rather than the frame for it.
    std::unique_lock<std::mutex> lock(m_phraseMutex, std::try_to_lock);
    if (lock.owns_lock()) {
        if (!m_listening) m_phrases.clear();
        if (!m_phrases.empty()) {
            phrase = std::move(m_phrases.front());
            m_phrases.pop_front();
        }
    }
    const uint64_t now = NowMs();
    if (!m_stop && now - m_lastWakeMs > m_wakeIntervalMs) {
        m_lastWakeMs = now;
        m_wakeCondition.notify_all();
    }
}

void SphinxVoiceController::TurnOn() {
    if (m_listening) return;
    ++m_listenPeriod;
    m_listening = true;
}

void SphinxVoiceController::Start() {
    if (m_worker || !m_initialized) return;
    m_stop = false;
    m_worker = new std::thread([this] { Run(); });
}

void SphinxVoiceController::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stop = true;
    }
    if (!m_worker) return;
    Info("SphinxVoiceController. Waiting for worker to finish");
    m_wakeCondition.notify_all();
    m_worker->join();
    delete m_worker;
    m_worker = nullptr;
    Info("SphinxVoiceController. Done, worker is deleted");
    // Changes handed to the worker that it did not reach are made now.
    std::deque<Request> left;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        left.swap(m_requests);
    }
    for (const Request& request : left) Apply(request);
}

bool SphinxVoiceController::Apply(const Request& request) {
    const char* context = request.install ? "@Sphinx.SetGrammarRule" : "@Sphinx.SwitchState";
    auto fail = [&](const char* what, int line) {
        Warn((std::string(context) + ": " + what).c_str(), line);
        // The decoder is left with an utterance open on whichever search it has, so that the
        // next change or read finds it usable.
        ps_start_utt(m_decoder);
        return false;
    };
    if (ps_end_utt(m_decoder) < 0) return fail("Failed to end utterance!", __LINE__);
    if (request.install) {
        jsgf_t* grammar = jsgf_parse_string(request.jsgf.c_str(), nullptr);
        if (!grammar) return fail("The generated grammar does not parse!", __LINE__);
        AddNewJsgfRule(m_grammarName, request.name, grammar, ps_get_logmath(m_decoder),
                       float(cmd_ln_float_r(m_config, "-lw")));
        jsgf_grammar_free(grammar);
    }
    const int rule = request.install ? m_currentRule.load() : request.ruleId;
    const auto name = m_ruleNames.find(rule);
    if (name == m_ruleNames.end() || ps_set_search(m_decoder, name->second.c_str()) < 0) {
        // The search that was selected stays selected: voice goes on with the previous rule.
        const auto previous = m_ruleNames.find(m_currentRule.load());
        if (previous != m_ruleNames.end()) ps_set_search(m_decoder, previous->second.c_str());
        return fail("Failed to set search!", __LINE__);
    }
    m_currentRule = rule;
    if (ps_start_utt(m_decoder) < 0) return fail("Failed to start utterance!", __LINE__);
    return true;
}

bool SphinxVoiceController::SwitchState(int ruleId) {
    if (!m_initialized) {
        Warn("@Sphinx.SwitchState: Sphinx had not been initialized!", __LINE__);
        return false;
    }
    if (m_ruleNames.find(ruleId) == m_ruleNames.end()) {
        Warn("@Sphinx.SwitchState: no such rule", __LINE__);
        return false;
    }
    Request request;
    request.ruleId = ruleId;
    if (m_worker) {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.push_back(std::move(request));
        return true;
    }
    return Apply(request);
}

bool SphinxVoiceController::SetGrammarRule(int, std::shared_ptr<GrammarRule> rule) {
    if (!rule || rule->IsEmpty()) {
        Warn("@Sphinx.SetGrammarRule: Tried to set a empty grammar rule!", __LINE__);
        return false;
    }
    if (!m_initialized) {
        Warn("@Sphinx.SetGrammarRule: Sphinx had not been initialized!", __LINE__);
        return false;
    }
    Request request;
    request.install = true;
    request.name = rule->GetName();
    request.jsgf = rule->MakeJsgfGrammar(m_grammarName);
    if (m_worker) {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.push_back(std::move(request));
        return true;
    }
    return Apply(request);
}

bool SphinxVoiceController::AddNewJsgfRule(const std::string& grammarName, const std::string& ruleName,
                                           jsgf_t* grammar, logmath_t* logMath, float languageWeight) {
    const std::string qualified = grammarName + "." + ruleName;
    jsgf_rule_t* rule = jsgf_get_rule(grammar, qualified.c_str());
    fsg_model_t* fsg = rule ? jsgf_build_fsg(grammar, rule, logMath, languageWeight) : nullptr;
    const bool set = fsg && ps_set_fsg(m_decoder, ruleName.c_str(), fsg) >= 0;
    if (fsg) fsg_model_free(fsg);
    if (!set) Warn("@Sphinx.AddNewJsgfRule: Failed to set fsg!", __LINE__);
    return set;
}

void SphinxVoiceController::Run() {
    RecentAudio recent(k_leadSamples);
    // Audio of the open utterance reached the decoder / the detector has heard speech in it.
    bool fed = false;
    bool speechSeen = false;
    size_t speechSamples = 0;
    bool listened = false;
    uint32_t heardPeriod = 0;
    // Drops what the open utterance holds: the next audio starts a fresh one.
    auto restart = [&] {
        if (fed) {
            ps_end_utt(m_decoder);
            ps_start_utt(m_decoder);
        }
        fed = false;
        speechSeen = false;
        speechSamples = 0;
    };
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    while (!m_stop) {
        // Paced by the frame thread's polls; a wake-up lost while a read was processed only
        // costs the wait's timeout. A file served as fast as it is read (measurements) is
        // decoded back to back, only letting Stop in between reads.
        if (m_wavSource && !m_settings.realTime) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        } else {
            m_wakeCondition.wait_for(lock, std::chrono::milliseconds(5 * m_wakeIntervalMs));
        }
        if (m_stop) break;
        std::deque<Request> requests;
        {
            std::lock_guard<std::mutex> requestLock(m_requestMutex);
            requests.swap(m_requests);
        }
        for (const Request& request : requests) Apply(request);
        if (!requests.empty()) {
            // A change of rule ended the utterance: what it held is not carried into the new one.
            fed = false;
            speechSeen = false;
            speechSamples = 0;
        }

        const bool listening = m_listening;
        const uint32_t period = m_listenPeriod;
        const bool periodStarts = listening && (!listened || period != heardPeriod);
        if (periodStarts) {
            // A new listening period, even one that followed the last without the worker
            // seeing the pause: nothing of the previous one carries over.
            restart();
            if (m_wavSource) {
                // A recording speaks from the moment listening starts, after silence: no lead
                // may hold the tail of an earlier pass, which would be decoded as a word of
                // its own.
                m_wavSource->Restart();
                recent.Clear();
            }
        }
        listened = listening;
        heardPeriod = period;
        const int32_t read = m_wavSource ? m_wavSource->Read(m_audioBuffer.data(), int32_t(m_audioBuffer.size()))
                                         : ad_read(m_audioDevice, m_audioBuffer.data(), int32_t(m_audioBuffer.size()));
        if (read < 0) {
            Warn("Failed to read audio.\n", __LINE__);
            m_stop = true;
            break;
        }
        if (!listening) {
            // What the decoder heard of an abandoned utterance goes with it.
            restart();
            recent.Append(m_audioBuffer.data(), size_t(read));
            continue;
        }
        // Each sample reaches the decoder once, as it arrives: the detector passes only speech
        // (with its short pre-speech) on to the search, which runs while listening goes on.
        if (periodStarts) {
            recent.Replay([&](const int16_t* data, size_t count) {
                ps_process_raw(m_decoder, data, count, FALSE, FALSE);
                fed = true;
            });
        }
        recent.Append(m_audioBuffer.data(), size_t(read));
        if (read == 0) continue;
        ps_process_raw(m_decoder, m_audioBuffer.data(), size_t(read), FALSE, FALSE);
        fed = true;
        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        if (inSpeech) {
            speechSeen = true;
            speechSamples += size_t(read);
        }
        if (!(speechSeen && !inSpeech) && speechSamples < k_longestSpeech) continue;
        ps_end_utt(m_decoder);
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(m_decoder, &score);
        if (hypothesis && *hypothesis) {
            char line[600];
            std::snprintf(line, sizeof(line), "\nSphinx(ON): %.500s, score %u\n", hypothesis, unsigned(score));
            Info(line);
            std::lock_guard<std::mutex> phraseLock(m_phraseMutex);
            m_phrases.emplace_back(hypothesis);
        }
        fed = false;
        speechSeen = false;
        speechSamples = 0;
        if (ps_start_utt(m_decoder) < 0) {
            Warn("Failed to start utterance.\n", __LINE__);
            m_stop = true;
        }
    }
}

}  // namespace VoiceCmd

extern "C" VoiceCmd::IVoiceController* QvCreateSphinxVoiceController(const QvSphinxSettings* settings) {
    if (!settings) return nullptr;
    VoiceCmd::SphinxVoiceController::Settings own;
    if (settings->languageFolder) own.languageFolder = settings->languageFolder;
    if (settings->wavFile) own.wavFile = settings->wavFile;
    own.realTime = settings->realTime != 0;
    own.log = settings->log;
    auto* controller = new VoiceCmd::SphinxVoiceController(own);
    // One that cannot listen has said why; the caller gets none.
    if (controller->IsInitialized()) return controller;
    delete controller;
    return nullptr;
}
