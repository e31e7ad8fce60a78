#pragma once
// The root state of an open volume project: no menu is shown; while it is in the stack the
// recogniser listens for the project's words (rule 2, "DenseVoxelViewer"). Its keyboard
// stepping, turning keys and volume-action menu join it with the menus.
#include "menustates/menustate.h"

namespace VoiceCmd {
class VoiceCommandManager;
}

class IdleMenuState : public MenuState {
public:
    static constexpr uint8_t k_menuId = 0;
    static constexpr int k_voiceRule = 2;
    // `voice` may be null (no voice commands in this run).
    IdleMenuState(MenuStateMachine* machine, VoiceCmd::VoiceCommandManager* voice)
        : MenuState(machine, k_menuId), m_voice(voice) {}

    void Init() override;
    void OnExit() override;
    bool IsRootState() const override { return true; }

private:
    VoiceCmd::VoiceCommandManager* m_voice;
    bool m_pushed = false;
};
