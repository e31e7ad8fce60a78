#pragma once
// The slider family: one value, a lower and an upper value, or one value per handle, picked
// on a horizontal track; the scrubbing variants follow ever more slowly as the pointer moves
// away from the track. Handles are children whose first layout rule (Left, Abs) the slider
// overwrites.
#include <array>
#include <vector>

#include "kzframework/kzbasicevents.h"
#include "rendering/kzgui/kzguiinput.h"

namespace KZ {

// What all sliders share: the scroll receiver, the per-pointer inside flags and the handle
// geometry.
class GUISliderBase : public GUIInputElement, public EventReceiver<BasicEvents::OnScrollEvent> {
public:
    GUISliderBase() = default;
    void RegisterEvents(EventManager& eventManager, uint8_t mask) override;
    void UnregisterEvents() override;
    void EventReceiver_OnEvent(const BasicEvents::GUIPointerMoveEvent& event) override {
        GUIInputElement::EventReceiver_OnEvent(event);
    }
    void EventReceiver_OnEvent(const BasicEvents::GUIPointerButtonEvent& event) override {
        GUIInputElement::EventReceiver_OnEvent(event);
    }
    void EventReceiver_OnEvent(const BasicEvents::OnScrollEvent& event) override;
    // amount > 0 scrolls up; fromPointer: the scroll belongs to pointer `pointer`.
    virtual void OnScroll(float amount, bool fromPointer, int32_t pointer) {}
    // Either pointer rests on the track (or drags a handle of it).
    bool IsPointerOver() const { return m_pointerOver[0] || m_pointerOver[1]; }

protected:
    GUISliderBase(const GUISliderBase& other);
    // Clamps p (from the track's left edge) onto the track for `handle`, writes the handle's
    // first rule and returns the value for it.
    float MoveHandleTo(GUIElement& handle, float& p, float minimum, float maximum);
    // Writes the handle's first rule for value v (not clamped).
    void PlaceHandle(GUIElement& handle, float v, float minimum, float maximum);
    // The handle's centre from the track's left edge.
    static float HandleCenter(GUIElement& handle);
    static float& FirstRule(GUIElement& handle);
    float PointerPosition(float x) const { return x - m_center.x + m_halfSize.x; }
    // Scrubbing: the following factor for a pointer `verticalOffset` from the centre line.
    float ScrubFactor(double verticalOffset) const;
    void ReportFault(uint32_t bit, const char* text);

    bool m_pointerOver[2] = {false, false};
    uint32_t m_sliderFaults = 0;
};

class GUISlider : public GUISliderBase {
public:
    GUISlider() = default;
    std::unique_ptr<GUIElement> Duplicate() const override { return std::unique_ptr<GUIElement>(new GUISlider(*this)); }
    void Update(const GUIScreen& screen, float dt, bool recursive) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;
    void OnScroll(float amount, bool fromPointer, int32_t pointer) override;
    virtual void MoveHandle(int32_t pointer);

    void SetRange(float minimum, float maximum) { m_minimum = minimum, m_maximum = maximum; }
    void SetIncrement(float step) { m_increment = step; }
    void SetMinimum(float minimum) { m_minimum = minimum; }
    void SetMaximum(float maximum) { m_maximum = maximum; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    void SetValue(float value);
    float GetValue() const { return m_value; }
    bool IsDragging() const { return m_dragging; }

protected:
    GUISlider(const GUISlider&) = default;
    // Commits a drag on release (the scrubbing variant keeps where the scrubbing left it).
    virtual void ReleaseHandle(int32_t pointer) { MoveHandle(pointer); }
    virtual void StartDrag(int32_t pointer) {}
    void SendValue(int32_t pointer, bool inProgress) { SendAction(pointer, false, m_value, 0.0f, inProgress); }

    float m_position[2] = {0.0f, 0.0f};
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_increment = -1.0f;
    bool m_dragging = false;
    int32_t m_dragPointer = 0;
};

class GUIScrubbingSlider : public GUISlider {
public:
    GUIScrubbingSlider() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIScrubbingSlider(*this));
    }
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void MoveHandle(int32_t pointer) override;

protected:
    GUIScrubbingSlider(const GUIScrubbingSlider&) = default;
    void ReleaseHandle(int32_t pointer) override;
    void StartDrag(int32_t pointer) override { m_scrubPosition[pointer] = m_position[pointer]; }
    float m_scrubPosition[2] = {0.0f, 0.0f};
    float m_previousPosition[2] = {0.0f, 0.0f};
    double m_verticalOffset[2] = {0.0, 0.0};  // double: the release offset H + 1e-9 must stay beyond H
};

class GUIDoubleSlider : public GUISliderBase {
public:
    GUIDoubleSlider() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIDoubleSlider(*this));
    }
    void Update(const GUIScreen& screen, float dt, bool recursive) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;
    void OnScroll(float amount, bool fromPointer, int32_t pointer) override;
    virtual void MoveLowerHandle(int32_t pointer);
    virtual void MoveUpperHandle(int32_t pointer);

    void SetRange(float minimum, float maximum) { m_minimum = minimum, m_maximum = maximum; }
    void SetMinIncrement(float step) { m_minIncrement = step; }
    void SetMinDecrement(float step) { m_minDecrement = step; }
    void SetMaxIncrement(float step) { m_maxIncrement = step; }
    void SetMaxDecrement(float step) { m_maxDecrement = step; }
    void SetLowerValue(float value);
    void SetUpperValue(float value);
    float GetLowerValue() const { return m_lower; }
    float GetUpperValue() const { return m_upper; }

protected:
    GUIDoubleSlider(const GUIDoubleSlider&) = default;
    void PlaceHandles();
    virtual void StartDrag(int32_t pointer) {}
    virtual void ReleaseHandles(int32_t pointer);
    void MoveOne(int index, float& p, float& value, int32_t pointer);

    bool m_nearLower[2] = {false, false};
    bool m_nearUpper[2] = {false, false};
    float m_position[2] = {0.0f, 0.0f};
    float m_lower = 0.0f;
    float m_upper = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_minIncrement = -1.0f;
    float m_minDecrement = -1.0f;
    float m_maxIncrement = -1.0f;
    float m_maxDecrement = -1.0f;
    bool m_draggingLower = false;
    bool m_draggingUpper = false;
    int32_t m_lowerPointer = -1;
    int32_t m_upperPointer = -1;
};

class GUIDoubleScrubbingSlider : public GUIDoubleSlider {
public:
    GUIDoubleScrubbingSlider() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIDoubleScrubbingSlider(*this));
    }
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void MoveLowerHandle(int32_t pointer) override;
    void MoveUpperHandle(int32_t pointer) override;

protected:
    GUIDoubleScrubbingSlider(const GUIDoubleScrubbingSlider&) = default;
    void StartDrag(int32_t pointer) override;
    void ReleaseHandles(int32_t pointer) override;
    void Scrub(int index, float& value, int32_t pointer);
    float m_scrubPosition[2] = {0.0f, 0.0f};
    float m_previousPosition[2] = {0.0f, 0.0f};
    double m_verticalOffset[2] = {0.0, 0.0};  // double: the release offset H + 1e-9 must stay beyond H
};

class GUIMultiSlider : public GUIInputElement {
public:
    GUIMultiSlider() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIMultiSlider(*this));
    }
    void Update(const GUIScreen& screen, float dt, bool recursive) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;
    virtual void MoveHandle(int32_t handle, int32_t pointer);

    void SetRange(float minimum, float maximum) { m_minimum = minimum, m_maximum = maximum; }
    void SetIncrement(float step) { m_increment = step; }
    void AddHandle(std::unique_ptr<GUIElement> handle, float value);
    void RemoveHandle(int32_t index);
    int32_t GetHandleCount() const { return m_handleCount; }
    const std::vector<float>& GetValues() const { return m_values; }

protected:
    GUIMultiSlider(const GUIMultiSlider&) = default;
    float MoveHandleTo(GUIElement& handle, float& p);
    int NearestHandle(float p);
    void PlaceHandle(size_t index);
    float ValueAt(size_t index) const { return index < m_values.size() ? m_values[index] : 0.0f; }
    void SendHandleAction(int32_t pointer, int32_t handle, bool inProgress);

    bool m_pointerOver[2] = {false, false};
    int32_t m_handleCount = 0;
    std::vector<std::array<bool, 2>> m_near;
    float m_position[2] = {0.0f, 0.0f};
    std::vector<float> m_values;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_increment = -1.0f;
    std::vector<bool> m_dragging;
    std::vector<int32_t> m_dragPointer;
    uint32_t m_sliderFaults = 0;
    std::string m_handleArgument;
};

class GUIMultiScrubbingSlider : public GUIMultiSlider {
public:
    GUIMultiScrubbingSlider() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIMultiScrubbingSlider(*this));
    }
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;
    void MoveHandle(int32_t handle, int32_t pointer) override;

protected:
    GUIMultiScrubbingSlider(const GUIMultiScrubbingSlider&) = default;
    float m_scrubPosition[2] = {0.0f, 0.0f};
    float m_previousPosition[2] = {0.0f, 0.0f};
    double m_verticalOffset[2] = {0.0, 0.0};  // double: the release offset H + 1e-9 must stay beyond H
};

}  // namespace KZ
