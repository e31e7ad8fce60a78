#pragma once
// The speech recogniser as the voice command manager sees it: listening on and off
// (push-to-talk), one recognised phrase per poll, the active grammar rule and installing
// regenerated rules. Frame thread only; an implementation's own threads stay inside it.
#include <memory>
#include <string>

namespace VoiceCmd {

class GrammarRule;

class IVoiceController {
public:
    virtual ~IVoiceController() = default;
    // Empties `phrase`, then moves the oldest recognised phrase into it, if any. Never waits
    // for the recogniser's worker.
    virtual void PollPhrase(std::string& phrase) = 0;
    virtual void TurnOn() = 0;
    virtual void TurnOff() = 0;
    virtual bool IsOn() = 0;
    virtual void Start() = 0;
    // Ends and joins the worker, in bounded time.
    virtual void Stop() = 0;
    // Selects the rule (0 "DefaultCommands", 1 "MainMenuFilter", 2 "DenseVoxelViewer").
    virtual bool SwitchState(int ruleId) = 0;
    // Compiles a regenerated rule into the search of its name; false for an empty rule.
    virtual bool SetGrammarRule(int ruleId, std::shared_ptr<GrammarRule> rule) = 0;
};

}  // namespace VoiceCmd
