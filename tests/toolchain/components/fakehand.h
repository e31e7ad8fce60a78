#pragma once
// A scripted hand controller for the tool tests: its pad and trigger axes, button states and
// the haptic pulses it received; the tip is put where a test wants it.
#include <iterator>
#include <list>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

namespace QvTest {

class FakeHand : public KZ::VR::IHandController {
public:
    FakeHand() : IHandController("hand", 1) {
        m_axes = {glm::vec2(0.0f), glm::vec2(0.0f)};
        m_buttons = {0, 0, 0, 0, 0};
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    void SetButton(int button, int state) { *std::next(m_buttons.begin(), button) = state; }
    void SetPad(const glm::vec2& pad) { m_axes.front() = pad; }
    void SetTriggerPull(float pull) { std::next(m_axes.begin())->x = pull; }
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
