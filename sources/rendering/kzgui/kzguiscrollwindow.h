#pragma once
// A scrolling list: children laid out in a content area longer than the window, shifted by
// an offset along one axis and clipped to the window. Dragged or wheeled, with springs that
// pull the content back inside its range and snap it to item boundaries.
#include <cfloat>

#include "kzframework/kzbasicevents.h"
#include "rendering/kzgui/kzguiinput.h"

namespace KZ {

class GUIScrollWindow : public GUIInputElement, public EventReceiver<BasicEvents::OnScrollEvent> {
public:
    enum Axis : int32_t { k_axisX = 0, k_axisY = 1 };

    GUIScrollWindow() = default;
    void Draw(const glm::mat4& viewProjection, bool recursive) override;
    void AddOwnState(DrawSignature& signature) const override;
    void RegisterEvents(EventManager& eventManager, uint8_t mask) override;
    void UnregisterEvents() override;
    void Update(const GUIScreen& screen, float dt, bool recursive) override;
    // Children only: the window's own input follows the freeze and hold state instead.
    void SetActive(bool active) override { GUIElement::SetActive(active); }

    void EventReceiver_OnEvent(const BasicEvents::GUIPointerMoveEvent& event) override {
        GUIInputElement::EventReceiver_OnEvent(event);
    }
    void EventReceiver_OnEvent(const BasicEvents::GUIPointerButtonEvent& event) override {
        GUIInputElement::EventReceiver_OnEvent(event);
    }
    void EventReceiver_OnEvent(const BasicEvents::OnScrollEvent& event) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;
    void OnScroll(float amount, bool fromPointer, int32_t pointer);

    void SetInternalLength(float points) { m_internalLength = points; }
    float GetInternalLength() const { return m_internalLength; }
    void SetItemLength(float points);
    void SetDragThreshold(float fraction) { m_dragThreshold = fraction; }
    // The list owners' easing factor. The settling motion keeps its fixed springs; the factor
    // is kept so that a menu that rebuilds its list can hand it on.
    void SetScrollEasing(float factor) { m_scrollEasing = factor; }
    float GetScrollEasing() const { return m_scrollEasing; }
    void SetScrollPosition(float offset) { m_offset = offset; }
    float GetScrollPosition() const { return m_offset; }
    float GetVelocity() const { return m_velocity; }
    void SetVelocity(float velocity) { m_velocity = velocity; }
    void SetFrozen(bool frozen) { m_frozen = frozen; }
    bool IsFrozen() const { return m_frozen; }
    bool IsHeld() const { return m_held; }
    void SetAxis(Axis axis) { m_axis = axis; }
    Axis GetAxis() const { return m_axis; }

private:
    float AxisOf(const glm::vec2& v) const { return m_axis == k_axisX ? v.x : v.y; }
    // GUI units per point along the axis.
    float UnitsPerPoint() const;

    float m_dragThreshold = 0.1f;
    float m_scrollEasing = 0.0f;
    float m_internalLength = 1.0f;
    float m_offset = 0.0f;
    float m_coordinate[2] = {0.0f, 0.0f};
    float m_previousCoordinate[2] = {0.0f, 0.0f};
    float m_pressCoordinate[2] = {0.0f, 0.0f};
    float m_velocity = 0.0f;
    float m_lastMoveTime = 0.0f;
    float m_clock = 0.0f;
    bool m_held = false;
    int32_t m_dragPointer = 0;
    bool m_pointerOver[2] = {false, false};
    float m_itemLength = -FLT_MAX;
    float m_wheelHold = 0.0f;
    bool m_frozen = false;
    bool m_dragStarted = false;
    Axis m_axis = k_axisY;
    bool m_itemFaultReported = false;
};

}  // namespace KZ
