#pragma once
// A time ruler: a bar whose width grows with a zoom factor, carrying tick marks labelled with
// their time in whole seconds, spaced densely when zoomed in and sparsely when zoomed out.
#include "rendering/kzgui/kzguielement.h"

namespace KZ {

class GUITimeline : public GUIElement {
public:
    // More ticks than this would only cover each other; the spacing widens instead.
    static constexpr int32_t k_maxTicks = 1000;

    GUITimeline() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUITimeline(*this));
    }
    void SetDuration(int32_t milliseconds);
    void SetLength(float length);
    void SetZoom(float zoom);
    int32_t GetDuration() const { return m_duration; }
    float GetLength() const { return m_length; }
    float GetZoom() const { return m_zoom; }
    int32_t GetTickStep() const { return m_tickStep; }
    bool WereTicksRebuilt() const { return m_ticksRebuilt; }
    void SetTicksRebuilt(bool rebuilt) { m_ticksRebuilt = rebuilt; }
    void RebuildTicks(bool force);

protected:
    GUITimeline(const GUITimeline&) = default;
    void AddTick(int32_t seconds);

    int32_t m_duration = 0;
    int32_t m_tickStep = 0;
    float m_length = 0.0f;
    float m_zoom = 1.0f;
    bool m_ticksRebuilt = false;
};

}  // namespace KZ
