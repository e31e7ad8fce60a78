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
// One second of audio before listening starts joins the first segment.
constexpr size_t k_ringSamples = 16000;
// Silence kept ahead of speech, so the detector's late start loses no onset.
constexpr size_t k_leadSamples = 8000;
// A segment is decoded at this length even while speech goes on: decoding time, and with it
// how long Stop waits for the worker, stays bounded.
constexpr size_t k_longestSegment = 10 * 16000;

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
    std::vector<int16_t> ring(k_ringSamples, 0);
    size_t ringAt = 0;
    std::vector<int16_t> segment;
    bool speechSeen = false;
    bool listened = false;
    uint32_t heardPeriod = 0;
    uint32_t segments = 0;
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
            segment.clear();
            speechSeen = false;
        }

        const bool listening = m_listening;
        const uint32_t period = m_listenPeriod;
        if (listening && (!listened || period != heardPeriod)) {
            // A new listening period, even one that followed the last without the worker
            // seeing the pause: nothing of the previous one carries over.
            if (!segment.empty()) {
                ps_end_utt(m_decoder);
                ps_start_utt(m_decoder);
            }
            segment.clear();
            speechSeen = false;
            segments = 0;
            if (m_wavSource) {
                // A recording speaks from the moment listening starts, after silence: the
                // lead must not hold the tail of an earlier pass, which would be decoded as a
                // word of its own.
                m_wavSource->Restart();
                std::fill(ring.begin(), ring.end(), int16_t(0));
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
        for (int32_t i = 0; i < read; ++i) {
            ring[ringAt] = m_audioBuffer[size_t(i)];
            ringAt = (ringAt + 1) % ring.size();
        }
        if (listening) {
            if (segments == 0 && segment.empty()) {
                // The first read of a listening period: the last second, oldest first.
                segment.insert(segment.end(), ring.begin() + ptrdiff_t(ringAt), ring.end());
                segment.insert(segment.end(), ring.begin(), ring.begin() + ptrdiff_t(ringAt));
            } else {
                segment.insert(segment.end(), m_audioBuffer.begin(), m_audioBuffer.begin() + read);
            }
            ps_process_raw(m_decoder, m_audioBuffer.data(), size_t(read), TRUE, FALSE);
            const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
            speechSeen = speechSeen || inSpeech;
            if ((speechSeen && !inSpeech) || segment.size() >= k_longestSegment) {
                ps_end_utt(m_decoder);
                ps_start_utt(m_decoder);
                ps_process_raw(m_decoder, segment.data(), segment.size(), FALSE, TRUE);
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
                segment.clear();
                speechSeen = false;
                if (ps_start_utt(m_decoder) < 0) {
                    Warn("Failed to start utterance.\n", __LINE__);
                    m_stop = true;
                }
                ++segments;
            } else if (!speechSeen && segment.size() >= k_ringSamples) {
                // Silence is not decoded: only the lead before a possible onset is kept, and
                // the detector's frames (which pile up while nothing is searched) start anew.
                segment.erase(segment.begin(), segment.end() - ptrdiff_t(k_leadSamples));
                ps_end_utt(m_decoder);
                ps_start_utt(m_decoder);
            }
        }
        if (!listening) {
            // What the detector saw of an abandoned segment goes with it.
            if (!segment.empty()) {
                ps_end_utt(m_decoder);
                ps_start_utt(m_decoder);
            }
            segment.clear();
            speechSeen = false;
            segments = 0;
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
