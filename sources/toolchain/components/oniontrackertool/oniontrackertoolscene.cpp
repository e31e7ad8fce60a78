/*
 * Turns finger movement on the touch pad into frame changes of the open project and keeps the
 * tool's colour and frame skip. The touch events set the dial's state, and Update advances the
 * dial, compares its detent with the one before and loads a frame when they differ. Init must run
 * first, as it sets the dial's detent count and listener.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"

#include <cstdio>

#include <glm/geometric.hpp>

#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/controllerinput.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

bool OnionTrackerToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other,
                                          int button) {
    DefaultToolScene::OnButtonTouch(controller, other, button);
    if (button == KZ::VR::ButtonPad) {
        m_dial.touched = true;
        const glm::vec2 pad = controller ? FirstAxis(*controller) : glm::vec2(0.0f);
        const float length = glm::length(pad);
        // Scaled to length 1, so (0.3, 0.4) becomes (0.6, 0.8). A touch at the very centre is kept
        // as it is to avoid dividing by zero.
        m_dial.lastDirection = length > 0.001f ? pad / length : pad;
    }
    return true;
}

bool OnionTrackerToolScene::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other,
                                            int button) {
    DefaultToolScene::OnButtonUntouch(controller, other, button);
    if (button == KZ::VR::ButtonPad) m_dial.touched = false;
    return true;
}

void OnionTrackerToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_dial = TrackpadDial1();
    m_dial.steps[0] = k_dialSteps;
    m_dial.wrap = true;
    m_dial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
    // Both start at the dial's own detent, so the first Update sees no change and loads nothing.
    m_previousStep = m_currentStep = m_dial.step[0];
    m_frameSkip = 1;
    m_color = 0;
    m_previousColor = 0;
}

int OnionTrackerToolScene::SetColor(int id) {
    const int old = m_color;
    // Choosing the eraser twice keeps the drawing colour: from 3, SetColor(7) stores 3 as
    // previous, and a second SetColor(7) leaves it.
    if (old != k_eraser) m_previousColor = old;
    m_color = id;
    return old;
}

int OnionTrackerToolScene::StepDirection(int previous, int current, int steps) {
    if (previous == current) return 0;
    const int last = steps - 1;
    // The wrap cases come before the plain comparison, which would take 7 to 0 for a forward move.
    // With eight steps 7 to 0 gives -1, 0 to 7 gives +1 and 3 to 2 gives +1.
    if (previous == last && current == 0) return -1;
    if (previous == 0 && current == last) return 1;
    return current < previous ? 1 : -1;
}

int OnionTrackerToolScene::WrapFrame(int frame, int delta, int count) {
    if (count <= 0) return 0;
    // The sum is made in 64 bits so it cannot overflow. The remainder can be negative: frame 1
    // moved by -3 in 10 frames gives -2, then 8.
    const int64_t moved = (int64_t(frame) + int64_t(delta)) % count;
    return int(moved < 0 ? moved + count : moved);
}

void OnionTrackerToolScene::Update(float dt) {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    if (!project) return;
    TrackpadDial1::Update(m_dial, m_toolchain ? m_toolchain->m_controller : nullptr, dt);
    m_previousStep = m_currentStep;
    m_currentStep = m_dial.step[0];
    const int direction = StepDirection(m_previousStep, m_currentStep);
    int current = 0;
    int count = 0;
    project->GetTimeFrame(current, count);
    if (direction != 0 && count > 0) project->LoadFrame(WrapFrame(current, direction * m_frameSkip, count), true);
    // Asked again after the load, so the display shows the frame the project now reports.
    project->GetTimeFrame(current, count);
    m_shownFrame = current;
}

std::string OnionTrackerToolScene::DisplayText() const {
    char text[128];
    std::snprintf(text, sizeof(text), "Frame: <c#a0a010ff>%d</c><n>Frame Skip: <c#a0a010ff>%d</c>", m_shownFrame + 1,
                  m_frameSkip);
    return text;
}
