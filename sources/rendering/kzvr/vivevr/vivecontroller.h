#pragma once
// Hand controllers of the OpenVR back end: the Vive layout, and the Windows Mixed Reality
// layout whose buttons and axes sit elsewhere.
#include <cstdint>
#include <string>

#include "rendering/kzvr/kzvrcontroller.h"
#include "platform/openvrlayer.h"

namespace KZ {
namespace VR {

class ViveController : public IHandController {
public:
    // Longest pulse handed to the runtime in one frame; longer ones continue next frame.
    static constexpr int32_t k_maxPulseMicroseconds = 3999;

    ViveController(std::string name, int32_t deviceIndex, OpenVR::System* system);

    static bool IsWindowsMRController(const std::string& modelNumber);
    // The listener's button index for an OpenVR button id.
    static int ButtonIndex(uint32_t buttonId);

    void Update(float dt) override;
    const std::list<glm::vec2>& GetAxes() override;
    const std::list<int>& GetButtonStates() override;
    // Axis 0 to 4; others are refused.
    void TriggerHapticPulse(float milliseconds, int axis) override;

    // After this the controller no longer asks the runtime and keeps its last axes and buttons.
    void Detach() { m_detached = true; }
    bool IsDetached() const { return m_detached; }
    int32_t GetHapticTimeLeft(int axis) const;

protected:
    virtual void ReadAxes(const OpenVR::ControllerState& state);
    virtual void ReadButtons(const OpenVR::ControllerState& state);
    // False (state unchanged) once detached or when the runtime no longer knows the device.
    bool ReadState(OpenVR::ControllerState& state);
    static int StateOf(const OpenVR::ControllerState& state, uint32_t buttonId);

    int32_t m_buttons[5] = {0, 0, 0, 0, 0};
    OpenVR::System* m_system = nullptr;
    bool m_detached = false;
    std::list<glm::vec2> m_axes;
    int32_t m_hapticLeft[OpenVR::k_axisCount] = {0, 0, 0, 0, 0};
    std::list<int> m_buttonList;
};

class WindowsMRController : public ViveController {
public:
    using ViveController::ViveController;
    static int ButtonIndex(uint32_t buttonId);

protected:
    void ReadAxes(const OpenVR::ControllerState& state) override;
    void ReadButtons(const OpenVR::ControllerState& state) override;
};

}  // namespace VR
}  // namespace KZ
