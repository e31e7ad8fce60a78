/*
 * Turns a held push-to-talk key into listening periods and recognised phrases into events. Init
 * has the recogniser made on another thread, and Update adopts it once it is ready. From then on
 * each Update measures the hold, switches listening, polls one phrase and sends an event for every
 * command expression that matches it. The rule stack and the grammar contributions are kept even
 * without a recogniser and are applied when one arrives.
 */
#include "sphinxvoicecontroller/voicecommandmanager.h"

#include <atomic>
#include <chrono>
#include <regex>

#include "inputmanager/inputmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzeventmanager.h"
#include "sphinxvoicecontroller/voicecommandevent.h"
#include "sphinxvoicecontroller/voicecontrollerloader.h"

namespace VoiceCmd {

namespace {

uint64_t SteadyMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::atomic<bool> s_recogniserWanted{true};
// The rule "DenseVoxelViewer", active while a volume is shown.
constexpr int k_volumeRule = 2;

}  // namespace

// Only Init reads this flag, so it has to be set before Init runs: an Init that finds it false
// still uses up the one attempt.
void VoiceCommandManager::SetRecogniserWanted(bool wanted) { s_recogniserWanted.store(wanted); }

// Keyed by command type: a type has one expression, and a phrase is tried against them in
// ascending type order.
struct VoiceCommandManager::CommandExpressions {
    std::map<int, std::regex> byType;
};

VoiceCommandManager::VoiceCommandManager()
    : m_commandExpressions(std::make_unique<CommandExpressions>()),
      m_grammarRules(std::make_unique<GrammarRuleRegistry>()), m_clock(&SteadyMilliseconds) {
    // Each pattern has a capture group because receivers ignore events with fewer than two
    // entries: "red" gives {"red", "red"}.
    SetCommandRegex(0, "(transform|slicer|skeleton|tracing|counting|camera)");
    SetCommandRegex(1,
                    "(show|hide) (computed tomography|confocal|light sheet|magnetic resonance imaging|two photon|electron "
                    "microscopy|other|CT|CM|LLS|MRI|2P|EM)");
    SetCommandRegex(2, "(red|green|blue)");
    SetCommandRegex(k_closeMenuCommand, "(close menu)");
    // The volume's rule is rebuilt from its contributions: the menu words are one of them.
    m_menuWords = std::make_shared<RuleExpression>(RuleExpression::Alternatives, true);
    m_menuWords->AddPhrase("close menu");
    // The registry holds only a weak pointer; the member keeps the menu words alive.
    m_grammarRules->AddListener(k_volumeRule, m_menuWords);
}

VoiceCommandManager::~VoiceCommandManager() {
    // A recogniser still being made is waited for (its model load is bounded) and dropped.
    if (m_pending.valid()) m_pending.wait();
    if (m_controller) m_controller->Stop();
    m_controller.reset();
    m_grammarRules.reset();
}

void VoiceCommandManager::Init() {
    // One attempt per run: a machine without a microphone or model says so once.
    if (m_controller || m_initCalled) return;
    m_initCalled = true;
    if (!s_recogniserWanted.load()) return;
    // The settings are read on the calling thread and moved into the task, which touches no member
    // of the manager.
    m_pending = std::async(std::launch::async, [settings = ReadVoiceSettings()] {
        return CreateSphinxVoiceController(settings);
    });
}

// The zero wait only asks whether the result is there, so a frame is not held up by the model
// load. Taking the result invalidates the future, so adoption is tried once even when it yields
// null.
void VoiceCommandManager::TakeReadyRecogniser() {
    if (m_controller || !m_pending.valid() ||
        m_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    Init(m_pending.get());
    if (!m_controller) return;
    // The rules projects built while there was no recogniser.
    for (int ruleId : m_grammarRules->GetRuleIds())
        if (!m_grammarRules->BuildRule(ruleId)->IsEmpty()) UpdateGrammarRule(ruleId);
}

bool VoiceCommandManager::WaitForRecogniser() {
    if (m_pending.valid()) m_pending.wait();
    TakeReadyRecogniser();
    return m_controller != nullptr;
}

void VoiceCommandManager::Init(std::unique_ptr<IVoiceController> controller) {
    if (m_controller || !controller) return;
    m_initCalled = true;
    m_controller = std::move(controller);
    m_controller->Start();
    // Rules pushed before the recogniser existed only changed the stack; its top is selected now.
    m_controller->SwitchState(m_ruleStack.back());
}

void VoiceCommandManager::BindInputs(InputManager* input) {
    if (!input) return;
    input->BindInput(k_pushToTalkKey, InputManager::Pressed, this, &VoiceCommandManager::OnPushToTalkPressed);
    input->BindInput(k_pushToTalkKey, InputManager::Released, this, &VoiceCommandManager::OnPushToTalkReleased);
}

void VoiceCommandManager::OnPushToTalkPressed() {
    // Auto-repeat of a held key arrives as repeats, not presses: the timer starts once.
    m_pushToTalkHeld = true;
    m_heldMilliseconds = 0.0f;
    m_pressedAt = m_clock();
}

void VoiceCommandManager::OnPushToTalkReleased() { m_pushToTalkHeld = false; }

void VoiceCommandManager::Update(float, KZ::EventManager* events) {
    TakeReadyRecogniser();
    if (!m_controller) return;
    // The hold is measured on the clock, not summed from frame times: a slow or stalled frame
    // neither shortens nor stretches it.
    if (m_pushToTalkHeld) m_heldMilliseconds = float(m_clock() - m_pressedAt);
    // A press no longer than the threshold never turns listening on.
    if (!m_controller->IsOn() && m_pushToTalkHeld && m_heldMilliseconds > k_holdMilliseconds) {
        Print(LogInfo, "TurnOnVoiceRecog!\n");
        m_controller->TurnOn();
    }
    if (m_controller->IsOn() && !m_pushToTalkHeld) {
        Print(LogInfo, "TurnOffVoiceRecog!\n");
        m_controller->TurnOff();
        m_heldMilliseconds = 0.0f;
    }
    // Polled even when listening is off: in SphinxVoiceController the poll also paces the worker
    // and discards phrases left from an ended period.
    m_controller->PollPhrase(m_phrase);
    if (!m_phrase.empty() && events) DispatchPhrase(m_phrase, *events);
}

void VoiceCommandManager::PushGrammarRule(int ruleId) {
    if (m_controller) m_controller->SwitchState(ruleId);
    // Pushed even if the controller refuses the rule, so that every push can be paired with a pop.
    m_ruleStack.push_back(ruleId);
}

void VoiceCommandManager::PopGrammarRule() {
    // The bottom entry stays, which keeps back() valid here and when a recogniser is adopted.
    if (m_ruleStack.size() <= 1) return;
    m_ruleStack.pop_back();
    if (m_controller) m_controller->SwitchState(m_ruleStack.back());
}

void VoiceCommandManager::ResetGrammarRules() {
    while (m_ruleStack.size() > 1) {
        m_ruleStack.pop_back();
        if (m_controller) m_controller->SwitchState(m_ruleStack.back());
    }
}

void VoiceCommandManager::SetCommandRegex(int type, const std::string& pattern) {
    try {
        // The pattern is compiled before the map is touched, so a refused one leaves the type's
        // previous expression in place.
        m_commandExpressions->byType[type] = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        Print(LogError, "Voice command type %d: expression \"%s\" refused (%s)", type, pattern.c_str(), error.what());
    }
}

// The rule is built and kept even without a recogniser, though the result is then false. True
// means the controller accepted it; SphinxVoiceController only queues it while its worker runs.
bool VoiceCommandManager::UpdateGrammarRule(int ruleId) {
    m_lastRule = m_grammarRules->BuildRule(ruleId);
    return m_controller && m_controller->SetGrammarRule(ruleId, m_lastRule);
}

std::vector<VoiceCommandEvent> VoiceCommandManager::MatchPhrase(const std::string& phrase) const {
    std::vector<VoiceCommandEvent> events;
    for (const auto& [type, expression] : m_commandExpressions->byType) {
        std::smatch match;
        // The whole phrase has to match: "hide confocal" gives type 1 with {"hide confocal",
        // "hide", "confocal"}, while "please hide confocal" gives nothing.
        if (!std::regex_match(phrase, match, expression)) continue;
        VoiceCommandEvent event;
        event.type = type;
        for (const auto& group : match) event.matches.push_back(group.str());
        events.push_back(std::move(event));
    }
    return events;
}

void VoiceCommandManager::DispatchPhrase(const std::string& phrase, KZ::EventManager& events) const {
    for (const VoiceCommandEvent& event : MatchPhrase(phrase)) events.SendEvent(event, 0xFF);
}

}  // namespace VoiceCmd
