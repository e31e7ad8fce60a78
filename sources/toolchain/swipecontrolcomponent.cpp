/*
 * Passes touches and frame ticks to one of two swipe recognisers, both built with the component.
 * Update picks the one in use from the headset's kind and model; until then touches go unconsumed
 * and CancelSwipe does nothing.
 */
#include "toolchain/swipecontrolcomponent.h"

#include "toolchain/locomotionservices.h"
#include "toolchain/toolchain.h"

SwipeControlComponent::SwipeControlComponent(Toolchain* toolchain)
    : ToolComponent(toolchain),
      m_thumbstickHandler(std::make_shared<ThumbstickSwipeHandler>(toolchain)),
      m_trackpadHandler(std::make_shared<TrackpadSwipeHandler>(toolchain)) {}

bool SwipeControlComponent::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    return m_handler ? m_handler->OnButtonTouch(controller, other, button) : false;
}

bool SwipeControlComponent::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    return m_handler ? m_handler->OnButtonUntouch(controller, other, button) : false;
}

void SwipeControlComponent::Update(float seconds) {
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    const LocomotionServices* services = GetLocomotionServices(m_toolchain);
    if (!services || !services->headsetActive || !services->headsetActive()) return;
    // Without a headset callback the kind stays -1 and the model empty, which selects the
    // touch-pad recogniser.
    int kind = -1;
    std::string model;
    if (context->headset) context->headset(m_toolchain->IsRightHand(), kind, model);
    // The model is looked at only when the kind has changed; a new model name alone does not
    // switch recognisers.
    if (kind != m_lastVrKind) {
        m_lastVrKind = kind;
        const bool thumbstick = kind == 1 || model == k_strideModels[0] || model == k_strideModels[1];
        if (thumbstick)
            m_handler = m_thumbstickHandler;
        else
            m_handler = m_trackpadHandler;
    }
    m_handler->Update(seconds);
}

void SwipeControlComponent::CancelSwipe() {
    if (m_handler) m_handler->Cancel();
}
