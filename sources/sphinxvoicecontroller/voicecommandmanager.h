#pragma once
// The application's voice commands: the recogniser, push-to-talk on the U key, the stack of
// grammar rules the menus push and pop (its top is what the recogniser listens for), one
// regular expression per command type, and the matching of each recognised phrase into
// voice-command events. Frame thread only.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sphinxvoicecontroller/grammarruleregistry.h"
#include "sphinxvoicecontroller/ivoicecontroller.h"
#include "sphinxvoicecontroller/voicecommandevent.h"

namespace KZ {
class EventManager;
}
class InputManager;

namespace VoiceCmd {

class VoiceCommandManager {
public:
    // The push-to-talk key (U) and how long it must be held before recognition starts.
    static constexpr int32_t k_pushToTalkKey = 12;
    static constexpr float k_holdMilliseconds = 500.0f;

    VoiceCommandManager();
    ~VoiceCommandManager();
    VoiceCommandManager(const VoiceCommandManager&) = delete;
    VoiceCommandManager& operator=(const VoiceCommandManager&) = delete;

    // Starts making the PocketSphinx recogniser (on the first call only) beside the frame
    // thread: loading its model takes a second. The first Update after it is ready starts it,
    // selects the top rule and installs the rules built meanwhile. Without one (no module,
    // model or audio) voice stays off.
    void Init();
    // Whether Init() starts a recogniser at all: a process that only makes pictures has no
    // one to listen to. Read by every later Init().
    static void SetRecogniserWanted(bool wanted);
    // Blocks until the recogniser of Init() is ready or has failed (tests); true when ready.
    bool WaitForRecogniser();
    // The same with a given recogniser.
    void Init(std::unique_ptr<IVoiceController> controller);
    // Binds push-to-talk: press and release of U.
    void BindInputs(InputManager* input);
    void OnPushToTalkPressed();
    void OnPushToTalkReleased();
    // Push-to-talk, then at most one recognised phrase raised as voice-command events.
    void Update(float dt, KZ::EventManager* events);

    void PushGrammarRule(int ruleId);
    void PopGrammarRule();
    void ResetGrammarRules();
    int GetCurrentGrammarRule() const { return m_ruleStack.back(); }
    size_t GetRuleStackSize() const { return m_ruleStack.size(); }

    // An invalid expression is refused with a log line and the earlier one kept.
    void SetCommandRegex(int type, const std::string& pattern);
    // Builds the rule from its live contributions and installs it; false when the recogniser
    // refuses it (empty rule, no recogniser).
    bool UpdateGrammarRule(int ruleId);
    std::shared_ptr<GrammarRule> GetLastBuiltRule() const { return m_lastRule; }
    GrammarRuleRegistry* GetGrammarRules() { return m_grammarRules.get(); }
    IVoiceController* GetController() const { return m_controller.get(); }

    // The events a phrase raises: one per command type whose expression matches the whole
    // phrase, in ascending type order.
    std::vector<VoiceCommandEvent> MatchPhrase(const std::string& phrase) const;
    // Sends those events to every voice-command receiver (mask 0xFF).
    void DispatchPhrase(const std::string& phrase, KZ::EventManager& events) const;

    // The hold is timed on a monotonic clock in milliseconds (replaceable for tests).
    void SetClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }
    bool IsPushToTalkHeld() const { return m_pushToTalkHeld; }
    float GetHeldMilliseconds() const { return m_heldMilliseconds; }
    const std::string& GetLastPhrase() const { return m_phrase; }

private:
    // The compiled expressions by command type (only this class's own file sees <regex>).
    struct CommandExpressions;

    std::unique_ptr<IVoiceController> m_controller;
    std::unique_ptr<CommandExpressions> m_commandExpressions;
    std::string m_phrase;
    bool m_pushToTalkHeld = false;
    float m_heldMilliseconds = 0.0f;
    uint64_t m_pressedAt = 0;
    std::vector<int> m_ruleStack{0};
    std::unique_ptr<GrammarRuleRegistry> m_grammarRules;
    std::shared_ptr<GrammarRule> m_lastRule;
    // The menu words said while a volume is shown ("close menu"), part of its rule.
    std::shared_ptr<RuleExpression> m_menuWords;
    std::function<uint64_t()> m_clock;
    bool m_initCalled = false;
    std::future<std::unique_ptr<IVoiceController>> m_pending;
    void TakeReadyRecogniser();
};

}  // namespace VoiceCmd
