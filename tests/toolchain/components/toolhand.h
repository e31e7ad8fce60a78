#pragma once
// A scripted hand controller for the tool tests: the pointer tip where the test puts it, the
// button states it sets, the touch pad position and the haptic pulses it was given.
#include <iterator>
#include <list>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzvr/kzvrbackend.h"

namespace QvTest {

class ToolHand : public KZ::VR::IHandController {
public:
    ToolHand() : IHandController("hand", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 0, 0, 0};
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    void SetButton(int button, int state) { *std::next(m_buttons.begin(), button) = state; }
    void SetPad(const glm::vec2& position) { m_axes.front() = position; }
    void TipAt(const glm::vec3& tip) {
        m_position = glm::vec3(0.0f);
        m_position = tip - GetTipPosition();
    }
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

}  // namespace QvTest
