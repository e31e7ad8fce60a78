/*
 * Holds what the decorator tool draws with: a thickness read from the touch pad dial, a colour
 * from a fixed table, and which preview is active. Touch events only note the controller and reset
 * a timer; Update counts the time and hands the touch to the dial once the delay has passed.
 * Untouch clears both the timer and the dial's touch.
 */
#include "toolchain/components/decoratortool/decoratortoolscene.h"

#include <array>

#include <glm/geometric.hpp>

#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/controllerinput.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

namespace {

// Row order is the menu's colour index; the row count must stay equal to k_colourCount, which also
// bounds SetColorIndex.
const std::array<glm::ivec3, DecoratorToolScene::k_colourCount> k_colours = {
    glm::ivec3(240, 0, 15), glm::ivec3(255, 127, 0), glm::ivec3(255, 240, 15), glm::ivec3(0, 240, 15),
    glm::ivec3(0, 255, 255), glm::ivec3(0, 0, 255),  glm::ivec3(139, 0, 139)};

}  // namespace

void DecoratorToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    ClearPreview();
    m_dial = TrackpadDial2();
    m_dial.steps = {4, 50};
    m_dial.inertia = {true, false};
    // Channel 1 carries the thickness; GetThickness reads its step.
    m_dial.value[1] = 160.22124f / 50.0f;
    // The middle of step 25 until the dial's first update says otherwise.
    m_dial.step[1] = 25;
    m_dial.speed = {0.0f, 0.0f};
    m_dial.wrap = false;
    m_dial.selectedChannel = (m_dial.activeChannel + 1) % 2;
    m_dial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
    m_colorIndex = -1;
    SetColorIndex(0);
}

// The added 1 keeps step 0 from giving zero thickness. Step 25, set in Init, gives 26 x 0.0004 =
// 0.0104.
float DecoratorToolScene::GetThickness() const { return float(m_dial.step[1] + 1) * k_thicknessStep; }

void DecoratorToolScene::SetColorIndex(int index) {
    // The menu's value comes from outside: only a row of the table changes the colour.
    if (index < 0 || index >= k_colourCount) return;
    m_colorIndex = index;
    m_color = glm::ivec4(k_colours[size_t(index)], 255);
    // Same colour as the finished shape, but with alpha 100 instead of 255.
    m_previewColor = glm::ivec4(k_colours[size_t(index)], 100);
}

// Starting one preview ends the other, so at most one of the two flags is set.
void DecoratorToolScene::StartArrowPreview(const glm::vec4& start) {
    m_start = start;
    m_arrowPreview = true;
    m_boxPreview = false;
}

void DecoratorToolScene::StartBoxPreview(const glm::vec4& start) {
    m_start = start;
    m_boxPreview = true;
    m_arrowPreview = false;
}

bool DecoratorToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return false;
    m_touching = controller;
    m_touchTime = 0.0f;
    m_touchLatched = false;
    return false;
}

bool DecoratorToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return false;
    m_touching = nullptr;
    m_touchTime = 0.0f;
    m_touchLatched = false;
    m_dial.touched = false;
    return false;
}

void DecoratorToolScene::Update(float dt) {
    DefaultToolScene::Update(dt);
    // A touch shorter than the delay (a click for the radial menu) never turns the dial.
    if (m_touching && !m_touchLatched) {
        // With frames of 0.125 s the sum reaches 0.375 on the third one, which is the first above
        // 0.3, and the dial takes the touch there. The latch then stops the count until the next
        // touch.
        m_touchTime += dt;
        if (m_touchTime > k_touchDelay) {
            m_dial.touched = true;
            const glm::vec2 v = FirstAxis(*m_touching);
            // A finger near the pad's centre gives almost no length, and normalizing a zero vector
            // would divide by zero, so the raw value is kept.
            m_dial.lastDirection = glm::length(v) > 0.001f ? glm::normalize(v) : v;
            m_touchLatched = true;
            m_touchTime = 0.0f;
        }
    }
    TrackpadDial2::Update(m_dial, m_toolchain ? m_toolchain->m_controller : nullptr, dt);
}
