#pragma once
// A hand controller for headless tool tests: buttons and the pad set by the test, haptic
// pulses recorded, the pointer tip placed where the test wants it.
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "rendering/kzvr/kzvrbackend.h"

class TestHand : public KZ::VR::IHandController {
public:
    explicit TestHand(bool right = true) : IHandController("hand", right ? 1 : 2) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 0, 0, 0};
        SetRightHand(right);
    }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    void SetButton(int button, int state) { *std::next(m_buttons.begin(), button) = state; }
    void SetPad(const glm::vec2& pad) { m_axes.front() = pad; }
    // Puts the pointer tip at `tip`.
    void TipAt(const glm::vec3& tip) {
        m_position = glm::vec3(0.0f);
        m_position = tip - GetTipPosition();
    }
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};
