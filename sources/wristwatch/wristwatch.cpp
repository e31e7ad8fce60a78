#include "wristwatch/wristwatch.h"

#include "configsettings/configmanager.h"

namespace {

// The Windows Mixed Reality controllers that sit closer to the hand than the others.
bool IsCompactWindowsMRController(const std::string& model) {
    return model == "WindowsMR: 0x045E/0x066A/0/1" || model == "WindowsMR: 0x045E/0x066A/0/2";
}

}  // namespace

Wristwatch::Wristwatch(ControllerModel controllerModel) : m_controllerModel(std::move(controllerModel)) {}

glm::vec3 Wristwatch::WatchOffset(int headsetKind, bool primaryWristHand, const std::string& controllerModel) {
    // Not all rows mirror: the other Windows controllers sit lower on the secondary hand.
    switch (headsetKind) {
        case k_htc: return primaryWristHand ? glm::vec3(-0.03f, -0.02f, -0.01f) : glm::vec3(-0.03f, 0.02f, -0.01f);
        case k_oculus: return primaryWristHand ? glm::vec3(-0.02f, -0.02f, 0.0f) : glm::vec3(-0.02f, 0.02f, 0.0f);
        case k_windowsMR:
            if (IsCompactWindowsMRController(controllerModel))
                return primaryWristHand ? glm::vec3(-0.03f, -0.05f, 0.0f) : glm::vec3(-0.03f, 0.05f, 0.0f);
            return primaryWristHand ? glm::vec3(-0.03f, -0.15f, 0.0f) : glm::vec3(-0.03f, 0.15f, -0.03f);
        default: return glm::vec3(0.0f);
    }
}

void Wristwatch::AttachToWrist(const glm::mat4& wrist) {
    const bool primary = ConfigManager::GetBoolVariable("isPrimaryWristHand");
    const std::string model = m_headsetKind == k_windowsMR && m_controllerModel ? m_controllerModel() : std::string();
    m_transform = wrist;
    m_transform[3] = wrist * glm::vec4(WatchOffset(m_headsetKind, primary, model), 1.0f);
}
