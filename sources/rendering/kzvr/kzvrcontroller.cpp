#include "rendering/kzvr/kzvrcontroller.h"

#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"

namespace KZ {
namespace VR {

namespace {
constexpr float k_cos30 = 0.8660254f;
}

const glm::mat4 k_gripTilt{glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, k_cos30, -0.5f, 0.0f),
                           glm::vec4(0.0f, 0.5f, k_cos30, 0.0f), glm::vec4(0.0f)};
const glm::mat3 k_gripTilt3{glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, k_cos30, -0.5f),
                            glm::vec3(0.0f, 0.5f, k_cos30)};
const glm::vec3 k_tipOffset{0.0f, -0.038041360676288605f, 0.07037651538848877f};

IController::IController(std::string name, int32_t deviceIndex, int32_t deviceType)
    : m_name(std::move(name)), m_deviceIndex(deviceIndex), m_deviceType(deviceType) {}

IController::~IController() = default;

float IController::SmoothingStep() {
    const float smoothing = ConfigManager::GetFloatVariable("controllerSmoothing");
    if (!std::isfinite(smoothing) || smoothing < 1.0f) return 1.0f;
    return 1.0f / smoothing;
}

void IController::SetPosition(const glm::vec3& position) {
    const float step = SmoothingStep();
    // An exact comparison works because SmoothingStep returns the literal 1 when smoothing is off.
    if (step == 1.0f) {
        m_position = position;
        return;
    }
    // A kept position of exactly zero counts as unset. Otherwise, with smoothing 4, a kept x of 2
    // and a sample of 6 give 2 + 4 / 4 = 3.
    if (m_position == glm::vec3(0.0f)) m_position = position;
    m_position = m_position + (position - m_position) * step;
}

void IController::SetRotation(const glm::mat4& rotation) {
    const float step = SmoothingStep();
    if (step == 1.0f) {
        m_orientation = rotation;
        return;
    }
    if (m_orientation == glm::mat4(1.0f)) m_orientation = rotation;
    // Blended as quaternions, since mixing matrix elements would not keep a pure rotation.
    const glm::quat from = glm::quat_cast(m_orientation);
    const glm::quat to = glm::quat_cast(rotation);
    m_orientation = glm::mat4_cast(glm::slerp(from, to, step));
}

glm::mat4 IController::GetPoseMatrix() const { return m_orientation * k_gripTilt; }

glm::vec3 IController::GetTipPosition() const {
    // Read from the right: the offset is tilted, turned with the controller, then moved to its
    // position.
    return glm::mat3(m_orientation) * k_gripTilt3 * k_tipOffset + m_position;
}

DesktopController::DesktopController(std::string name) : IHandController(std::move(name), 0, DeviceHandController) {}

const std::list<glm::vec2>& DesktopController::GetAxes() {
    static const std::list<glm::vec2> s_axes{glm::vec2(0.0f), glm::vec2(0.0f)};
    return s_axes;
}

const std::list<int>& DesktopController::GetButtonStates() {
    static const std::list<int> s_buttons{0, 0, 0, 0, 0};
    return s_buttons;
}

int32_t HapticMicroseconds(float milliseconds) {
    if (!std::isfinite(milliseconds) || milliseconds <= 0.0f) return 0;
    // Computed in double and compared before the cast, because converting an out-of-range value to
    // an integer is undefined. 2.5 ms gives 2500; fractions of a microsecond are cut off.
    const double micros = static_cast<double>(milliseconds) * 1000.0;
    if (micros >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(micros);
}

}  // namespace VR
}  // namespace KZ
