/*
 * Tracks the touch pad as a dial and offers its detent for this frame and the last, whose
 * difference is the turn. Touch events mark the dial as touched and give its starting direction,
 * and Update then advances it.
 */
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/toolchain.h"

bool CutPlaneToolScene::SlabClipping() const {
    const bool right = m_toolchain ? m_toolchain->IsRightHand() : true;
    return Settings().GetBoolVariable(right ? "useSlabClippingR" : "useSlabClippingL");
}

bool CutPlaneToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    DefaultToolScene::OnButtonTouch(controller, other, button);
    if (!SlabClipping()) return false;
    if (button == KZ::VR::ButtonPad) {
        m_dial.touched = true;
        auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
        if (hand && !hand->GetAxes().empty()) {
            const glm::vec2 pad = hand->GetAxes().front();
            const float length = glm::length(pad);
            // A touch at the pad's centre has no direction, and dividing by its length could give
            // NaN.
            m_dial.lastDirection = length > 0.001f ? pad / length : pad;
        }
    }
    return true;
}

bool CutPlaneToolScene::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    DefaultToolScene::OnButtonUntouch(controller, other, button);
    // Cleared even with slab clipping off, so switching it off during a touch does not leave the
    // dial touched.
    if (button == KZ::VR::ButtonPad) m_dial.touched = false;
    return SlabClipping();
}

void CutPlaneToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_dial = TrackpadDial1();
    m_dial.steps[0] = k_dialSteps;
    m_dial.wrap = true;
    // Both start equal, so no turn is reported before the first Update.
    m_previousStep = m_currentStep = m_dial.step[0];
}

void CutPlaneToolScene::Update(float dt) {
    TrackpadDial1::Update(m_dial, m_toolchain ? m_toolchain->m_controller : nullptr, dt);
    m_previousStep = m_currentStep;
    m_currentStep = m_dial.step[0];
}
