#pragma once
// A Touch controller of the Oculus back end. The hand flag (set by the input listener)
// chooses which half of the runtime's input record is this hand's.
#include <cstdint>
#include <string>

#include "rendering/kzvr/kzvrcontroller.h"
#include "platform/ovrlayer.h"

namespace KZ {
namespace VR {

class OculusController : public IHandController {
public:
    // Vibration time used up per second of frame time, in microseconds.
    static constexpr double k_hapticMicrosecondsPerSecond = 100000.0;

    OculusController(std::string name, int32_t deviceIndex, Ovr::Session session);

    // Vibrates while axis 0 has time left.
    void Update(float dt) override;
    const std::list<glm::vec2>& GetAxes() override;
    const std::list<int>& GetButtonStates() override;
    // Axis 0 to 4; others are refused.
    void TriggerHapticPulse(float milliseconds, int axis) override;

    void SetInputState(const Ovr::InputState& state) { m_input = state; }
    int32_t GetHapticTimeLeft(int axis) const;

private:
    std::list<glm::vec2> m_axes;
    int32_t m_buttons[5] = {0, 0, 0, 0, 0};
    Ovr::InputState m_input{};
    int32_t m_hapticLeft[5] = {0, 0, 0, 0, 0};
    Ovr::Session m_session;
    std::list<int> m_buttonList;
};

}  // namespace VR
}  // namespace KZ
