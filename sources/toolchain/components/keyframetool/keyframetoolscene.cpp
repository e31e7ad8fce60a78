/*
 * Turns touch-pad rotation into movement of the key-frame time and shows that time above the
 * controller. Touch events begin and end the dial's contact; Update then advances the dial, passes
 * its detent to StepTo and draws the display, in that order, so the text already holds the new
 * time. StepTo works on the difference to the detent of the frame before, which Init takes from
 * the dial. The key-frame manager is fetched anew at each use; without one the time stays put and
 * the text reads zero and None.
 */
#include "toolchain/components/keyframetool/keyframetoolscene.h"

#include <cstdio>

#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/components/keyframetool/keyframetimeline.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/controllerdisplay.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

KeyFrameToolScene::KeyFrameToolScene(Toolchain* toolchain, KeyFrameToolServices services)
    : DefaultToolScene(toolchain), m_services(std::move(services)) {
    m_dial.steps[0] = KeyFrameTimeline::k_detents;
    m_dial.wrap = true;
    m_dial.inertia[0] = false;
    // Turning the dial must not also swipe.
    m_dial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
}

KeyFrameToolScene::~KeyFrameToolScene() = default;

void KeyFrameToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    // Taking the dial's present detent as the baseline keeps the first Update from seeing a jump,
    // for instance from 0 to 7.
    m_previousDetent = m_detentBefore = m_dial.step[0];
}

bool KeyFrameToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return true;
    TrackpadDial1::Touch(m_dial, controller);
    return true;
}

bool KeyFrameToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) m_dial.touched = false;
    return true;
}

void KeyFrameToolScene::StepTo(int detent) {
    const int p = m_previousDetent;
    m_detentBefore = p;
    // The baseline moves on before the manager is checked, so turns made without a manager are
    // dropped and not caught up later.
    m_previousDetent = detent;
    const int step = KeyFrameTimeline::DialStep(p, detent);
    KeyFrameManager* keys = m_services.keys ? m_services.keys() : nullptr;
    if (!keys) return;
    const KeyFrameToolLogic* logic = m_toolchain ? m_toolchain->GetComponent<KeyFrameToolLogic>() : nullptr;
    if (logic && logic->GetMoveKeyFrame()) {
        // Move mode makes this call even for a zero step, whereas plain stepping returns early and
        // leaves the time untouched.
        keys->SetTimeAndMoveKeyFrame(KeyFrameTimeline::k_worldStateTrack, keys->GetTime() + step);
    } else if (step == 0) {
        return;
    } else {
        keys->SetTime(keys->GetTime() + step, true);
    }
    if (step != 0)
        if (auto* menu = m_toolchain ? m_toolchain->GetComponent<KeyFrameToolMenuHandler>() : nullptr) menu->RefreshTimeline();
}

void KeyFrameToolScene::Update(float dt) {
    DefaultToolScene::Update(dt);
    TrackpadDial1::Update(m_dial, m_toolchain ? m_toolchain->m_controller : nullptr, dt);
    StepTo(m_dial.step[0]);
    DrawDisplay();
}

void KeyFrameToolScene::DrawDisplay() {
    const std::string text = GetDisplayText();
    // A null texture keeps this condition true, so a failed draw is tried again next frame;
    // otherwise a draw waits for changed text.
    if (!m_display || text != m_displayText) {
        if (m_services.drawDisplay)
            m_display = m_services.drawDisplay(m_display, text, glm::ivec2(k_displayWidth, k_displayHeight));
        m_displayText = text;
    }
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr;
    if (!m_display || !controller || !geometry) return;
    ControllerDisplay::ShowAbove(m_display, *geometry, *controller, m_services.world ? m_services.world() : nullptr);
}

std::string KeyFrameToolScene::GetKeyFrameLabel() const {
    KeyFrameManager* keys = m_services.keys ? m_services.keys() : nullptr;
    if (!keys) return "None";
    const std::pair<int, int> at = keys->GetKeyFrameTime(KeyFrameTimeline::k_worldStateTrack);
    if (at == std::make_pair(-1, -1)) return "None";
    std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack);
    int n = 1;
    // The number is the rank in the map, which runs by ascending start time: with starts 0, 500
    // and 1200 and the covering key frame at 500, the label is " #2 ".
    for (const auto& [start, hold] : track ? track->GetKeyFrameTimes() : std::map<int, int>()) {
        if (start == at.first) return " #" + std::to_string(n) + " ";
        ++n;
    }
    return "None";
}

std::string KeyFrameToolScene::GetDisplayText() const {
    KeyFrameManager* keys = m_services.keys ? m_services.keys() : nullptr;
    char text[160];
    std::snprintf(text, sizeof text, "<b><c#60c060ff>Time (s):  </c></b>%.1f\n<b><c#6060c0ff>Frame:  </c></b>%s",
                  keys ? keys->GetTime() * 0.001 : 0.0, GetKeyFrameLabel().c_str());
    return text;
}
