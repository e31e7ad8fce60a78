#pragma once
// The root state of an open volume project: no menu is shown; comma and period step its time
// frames, the keypad turns it (4/6 about X, 2/8 about Y, 1/7 about Z, one radian a second,
// both keys of an axis cancel), and while it is in the stack the recogniser listens for the
// project's words (rule 2, "DenseVoxelViewer"). Its keys do nothing while a menu is above it.
// Deleting it closes the project.
#include <cstdint>

#include "menustates/menustate.h"

namespace VoiceCmd {
class VoiceCommandManager;
}

class IdleMenuState : public MenuState {
public:
    static constexpr uint8_t k_menuId = 0;
    static constexpr int k_voiceRule = 2;
    // Input ids of the application's key mapping.
    static constexpr int32_t k_comma = 39;
    static constexpr int32_t k_period = 40;
    static constexpr int32_t k_keypad1 = 56;
    static constexpr int32_t k_keypad2 = 57;
    static constexpr int32_t k_keypad4 = 59;
    static constexpr int32_t k_keypad6 = 61;
    static constexpr int32_t k_keypad7 = 62;
    static constexpr int32_t k_keypad8 = 63;

    // `voice` may be null: the machine's project-menu services give it then.
    explicit IdleMenuState(MenuStateMachine* machine, VoiceCmd::VoiceCommandManager* voice = nullptr)
        : MenuState(machine, k_menuId), m_voice(voice) {}
    ~IdleMenuState() override;

    // Binds the keys and pushes the voice rule, only on the stack [start-up, main, idle].
    void Init() override;
    void OnExit() override;
    void Update(float seconds, const KZ::Camera* camera) override;
    bool IsRootState() const override { return true; }
    void OnMenuButton() override;
    bool IsBound() const { return m_bound; }
    int32_t GetRotateFlags(int axis) const { return axis == 0 ? m_rotateX : axis == 1 ? m_rotateY : m_rotateZ; }

private:
    void BindRotationKeys(int32_t negative, int32_t positive, int32_t& flags);

    VoiceCmd::VoiceCommandManager* m_voice;
    bool m_pushed = false;
    bool m_bound = false;
    int32_t m_rotateX = 0;
    int32_t m_rotateY = 0;
    int32_t m_rotateZ = 0;
};
