/*
 * Feeds pad touches into a wrapping dial and turns its detent changes into slice moves. Touch
 * events start and stop the tracking; Update advances the dial after the base scene's update, then
 * compares its detent with the last one handled in dial mode.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoolscene.h"

#include "volume/dvidgrabber/dvidgrabber.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/toolchain.h"

DVIDSliceToolScene::DVIDSliceToolScene(Toolchain* toolchain, DVIDSliceToolServices services)
    : DefaultToolScene(toolchain), m_services(std::move(services)) {
    m_dial.steps[0] = k_detents;
    m_dial.wrap = true;
    m_dial.inertia[0] = false;
}

DVIDSliceToolScene::~DVIDSliceToolScene() = default;

void DVIDSliceToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_dial.steps[0] = k_detents;
    m_dial.inertia[0] = false;
    m_dial.speed[0] = 0.0f;
}

bool DVIDSliceToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return true;
    TrackpadDial1::Touch(m_dial, controller);
    return true;
}

bool DVIDSliceToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) m_dial.touched = false;
    return true;
}

int DVIDSliceToolScene::DialStep(int last, int detent) {
    if (detent == (last + 1) % k_detents) return 1;
    // Adding k_detents keeps the remainder from going negative: from 0, (0 + 5) % 6 is 5, so 0 to
    // 5 is one step back. A jump such as 1 to 3 matches neither test and moves nothing.
    if (detent == (last + k_detents - 1) % k_detents) return -1;
    return 0;
}

void DVIDSliceToolScene::Update(float dt) {
    DefaultToolScene::Update(dt);
    TrackpadDial1::Update(m_dial, m_toolchain ? m_toolchain->m_controller : nullptr, dt);
    const bool open = m_services.projectOpen && m_services.projectOpen();
    DVIDGrabber* grabber = open && m_services.grabber ? m_services.grabber() : nullptr;
    if (!grabber || !grabber->IsDialMode()) return;
    const int detent = m_dial.step[0];
    if (const int step = DialStep(m_lastDetent, detent)) grabber->MoveSlice(step);
    // Stored even when no step was made, so after a jump the next turn is measured from the new
    // detent.
    m_lastDetent = detent;
}
