// Push-to-talk on the U key, the rule stack as the recogniser sees it, and phrases the
// recogniser hands over raised as voice-command events, with a scripted recogniser and clock.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "inputmanager/inputmanager.h"
#include "kzframework/kzeventmanager.h"
#include "sphinxvoicecontroller/grammarrule.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

using namespace VoiceCmd;

namespace {

// What the manager asked of the recogniser, in order.
struct Script {
    std::vector<std::string> calls;
    std::deque<std::string> phrases;
    // TurnOn() and TurnOff() set this, and the tests read it as the recogniser's state. Some also
    // write it directly, which leaves no entry in calls.
    bool on = false;
    bool refuseSwitch = false;
};

// Holds only a reference to the Script, so a test can still read the log after the manager has
// taken ownership of the controller. The Script must outlive the manager.
class ScriptedController : public IVoiceController {
public:
    explicit ScriptedController(Script& script) : m_script(script) {}
    void PollPhrase(std::string& phrase) override {
        // An empty phrase means nothing was heard, so the caller's old text must not survive the
        // poll.
        phrase.clear();
        // Polling while off empties the queue: a phrase queued before TurnOn() is lost at the next
        // poll.
        if (!m_script.on) m_script.phrases.clear();
        if (m_script.phrases.empty()) return;
        phrase = m_script.phrases.front();
        m_script.phrases.pop_front();
    }
    void TurnOn() override {
        m_script.on = true;
        m_script.calls.push_back("on");
    }
    void TurnOff() override {
        m_script.on = false;
        m_script.calls.push_back("off");
    }
    bool IsOn() override { return m_script.on; }
    void Start() override { m_script.calls.push_back("start"); }
    void Stop() override { m_script.calls.push_back("stop"); }
    // The call is logged before the answer is given, so a refused switch shows in the log like an
    // accepted one.
    bool SwitchState(int ruleId) override {
        m_script.calls.push_back("switch " + std::to_string(ruleId));
        return !m_script.refuseSwitch;
    }
    // Only the rule's name is logged, not its id. An empty rule is logged too, then refused.
    bool SetGrammarRule(int, std::shared_ptr<GrammarRule> rule) override {
        m_script.calls.push_back("install " + rule->GetName());
        return !rule->IsEmpty();
    }

private:
    Script& m_script;
};

class Recorder : public KZ::EventReceiver<VoiceCommandEvent> {
public:
    void EventReceiver_OnEvent(const VoiceCommandEvent& event) override { events.push_back(event); }
    std::vector<VoiceCommandEvent> events;
};

class PushToTalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads `now` at each call, so raising `now` is enough to move the manager's
        // time.
        manager.SetClock([this] { return now; });
        manager.Init(std::make_unique<ScriptedController>(script));
        manager.BindInputs(&input);
        // Init() has already logged its start and first switch; dropping them leaves each test
        // only the calls it causes itself.
        script.calls.clear();
    }
    void Key(int32_t state) { input.Dispatch(VoiceCommandManager::k_pushToTalkKey, state); }
    // One frame `ms` after the previous one.
    void Frame(uint64_t ms) {
        // The clock moves before the update, so the hold includes this frame: a press at 1000 and
        // Frame(501) update at 1501.
        now += ms;
        manager.Update(float(ms) / 1000.0f, &events);
    }

    // Members are destroyed in reverse order, so the manager and its controller go first, while
    // the script, input and events they were given still exist.
    Script script;
    uint64_t now = 1000;
    InputManager input;
    KZ::EventManager events;
    VoiceCommandManager manager;
};

TEST_F(PushToTalkTest, RecognitionStartsOnlyOnceTheHoldPassesHalfASecond) {
    // The limit itself is excluded: 500 ms stays off and 501 ms is the first value that listens.
    const struct {
        uint64_t held;
        bool on;
    } table[] = {{499, false}, {500, false}, {501, true}};
    for (const auto& row : table) {
        script.on = false;
        Key(InputManager::Pressed);
        Frame(row.held);
        EXPECT_EQ(script.on, row.on) << row.held << " ms";
        Key(InputManager::Released);
        Frame(16);
        EXPECT_FALSE(script.on);
    }
}

TEST_F(PushToTalkTest, TheHoldIsTimedByTheClockNotByFrameTimes) {
    Key(InputManager::Pressed);
    // One long frame (a stall) counts as its real length; frame times are not summed.
    Frame(300);
    // `now` stays at 1300 here, so the hold is still 300 ms; the next 201 ms bring it to 501.
    manager.Update(5.0f, &events);  // claims five seconds, none passed
    EXPECT_FALSE(script.on);
    Frame(201);
    EXPECT_TRUE(script.on);
    // Auto-repeat of the held key does not restart the timer.
    Key(InputManager::Repeated);
    Frame(16);
    EXPECT_TRUE(script.on);
}

TEST_F(PushToTalkTest, AnEarlyReleaseNeverListensAndTheNextPressStartsAgain) {
    Key(InputManager::Pressed);
    Frame(400);
    Key(InputManager::Released);
    Frame(16);
    Key(InputManager::Pressed);
    Frame(400);
    // 816 ms have passed since the first press but only 400 since the second, so a timer kept
    // across the release would already listen here.
    EXPECT_FALSE(script.on);
    Frame(101);
    EXPECT_TRUE(script.on);
    Key(InputManager::Released);
    Frame(16);
    EXPECT_FALSE(script.on);
    EXPECT_FLOAT_EQ(manager.GetHeldMilliseconds(), 0.0f);
    // The early release logs nothing: "off" is sent only after an "on".
    EXPECT_EQ(script.calls, (std::vector<std::string>{"on", "off"}));
}

TEST_F(PushToTalkTest, PolledPhrasesRaiseTheirCommandTypes) {
    Recorder recorder;
    events.AddReceiver<VoiceCommandEvent>(&recorder, 0xFF);
    manager.SetCommandRegex(5, "(annotation|room)");
    Key(InputManager::Pressed);
    Frame(501);
    // Queued only once listening has begun, because a poll while off would drop them.
    script.phrases = {"room", "annotation", "red", "nothing known"};
    // A poll hands over at most one phrase, so four phrases need four frames. The last matches no
    // command and raises no event, which leaves three.
    for (int i = 0; i < 4; ++i) Frame(16);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].type, 5);
    // matches[0] would be the whole match; index 1 is the first group of the expression, so a
    // command's expression needs parentheses for this.
    EXPECT_EQ(recorder.events[0].matches[1], "room");
    EXPECT_EQ(recorder.events[1].type, 5);
    EXPECT_EQ(recorder.events[1].matches[1], "annotation");
    EXPECT_EQ(recorder.events[2].type, 2);
    EXPECT_EQ(recorder.events[2].matches[1], "red");
    // Released: what was still queued is dropped.
    script.phrases = {"room"};
    Key(InputManager::Released);
    Frame(16);
    EXPECT_EQ(recorder.events.size(), 3u);
}

TEST_F(PushToTalkTest, TheRuleStackSelectsWhatIsListenedFor) {
    manager.PopGrammarRule();  // only the bottom: no switch
    script.refuseSwitch = true;
    manager.PushGrammarRule(1);  // switched first, pushed even though refused
    script.refuseSwitch = false;
    manager.PushGrammarRule(2);
    EXPECT_EQ(manager.GetCurrentGrammarRule(), 2);
    // Returns to rule 1, which shows that the refused push above did stay on the stack.
    manager.PopGrammarRule();
    manager.PushGrammarRule(2);
    manager.ResetGrammarRules();  // one switch per removed entry
    EXPECT_EQ(manager.GetCurrentGrammarRule(), 0);
    // The stack goes 0,1 then 0,1,2, back to 0,1 and to 0,1,2 again; the reset then passes through
    // 1 down to 0. The first pop adds no entry.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"switch 1", "switch 2", "switch 1", "switch 2", "switch 1",
                                                      "switch 0"}));
}

TEST_F(PushToTalkTest, RulesAreInstalledFromLiveContributionsOnly) {
    // The recogniser is still asked, hence "install MainMenuFilter" in the log; the false is its
    // own answer passed back.
    EXPECT_FALSE(manager.UpdateGrammarRule(1));  // no contribution: empty, refused
    auto words = std::make_shared<RuleExpression>(RuleExpression::Alternatives, true);
    words->AddPhrase("annotation").AddPhrase("room");
    // The local `words` keeps the contribution alive through the update below.
    manager.GetGrammarRules()->AddListener(2, words);
    EXPECT_TRUE(manager.UpdateGrammarRule(2));
    EXPECT_EQ(script.calls, (std::vector<std::string>{"install MainMenuFilter", "install DenseVoxelViewer"}));
}

TEST(VoiceCommandManagerInit, OneRecogniserStartedOnTheTopRule) {
    Script script;
    VoiceCommandManager manager;
    manager.PushGrammarRule(2);  // before any recogniser: nothing to switch
    manager.Init(std::make_unique<ScriptedController>(script));
    manager.Init(std::make_unique<ScriptedController>(script));
    manager.Init();
    // The early push was remembered, so the one switch goes to 2. Neither the second controller
    // nor the plain Init() adds a start or a switch.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"start", "switch 2"}));
}

TEST(VoiceCommandManagerInit, WithoutARecogniserNothingListens) {
    VoiceCommandManager manager;
    InputManager input;
    manager.BindInputs(&input);
    input.Dispatch(VoiceCommandManager::k_pushToTalkKey, InputManager::Pressed);
    KZ::EventManager events;
    // The key is down and there is no controller to turn on or poll, so the update must cope with
    // null.
    manager.Update(1.0f, &events);
    EXPECT_EQ(manager.GetController(), nullptr);
    EXPECT_FALSE(manager.UpdateGrammarRule(2));
}

}  // namespace
