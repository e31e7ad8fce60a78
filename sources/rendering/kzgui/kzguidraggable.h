#pragma once
// An element the user picks up and moves with a pointer, and a drag surface that reports
// where a pointer drags across it.
#include "rendering/kzgui/kzguiinput.h"

namespace KZ {

class GUIDraggable : public GUIInputElement {
public:
    GUIDraggable() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIDraggable(*this));
    }
    // Layout without children; the centre is the dragged position.
    void Update(const GUIScreen& screen, float dt, bool recursive) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;
    const glm::vec2& GetPosition() const { return m_position; }
    void SetPosition(const glm::vec2& position) { m_position = position; }
    void StopDragging() {
        m_dragging = false;
        m_dragPointer = -1;
    }
    bool IsDragging() const { return m_dragging; }

protected:
    GUIDraggable(const GUIDraggable&) = default;
    bool m_dragging = false;
    glm::vec2 m_position{0.0f};
    glm::vec2 m_lastPointer{0.0f};
    // The pointer whose press holds it (-1: none).
    int32_t m_dragPointer = -1;
};

class GUIDraggableWindow : public GUIInputElement {
public:
    GUIDraggableWindow() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIDraggableWindow(*this));
    }
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;

protected:
    GUIDraggableWindow(const GUIDraggableWindow&) = default;
    bool m_dragging[2] = {false, false};
    float m_dragX[2] = {0.0f, 0.0f};
    float m_dragY[2] = {0.0f, 0.0f};
};

}  // namespace KZ
