#pragma once
// The common part of the input widgets: the two pointer receivers, the manager they were
// registered with, the active flag and the senders of the widgets' own events.
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguievents.h"

namespace KZ {

class GUIInputElement : public GUIElement,
                        public EventReceiver<BasicEvents::GUIPointerMoveEvent>,
                        public EventReceiver<BasicEvents::GUIPointerButtonEvent> {
public:
    GUIInputElement() = default;
    ~GUIInputElement() override;

    void RegisterEvents(EventManager& eventManager, uint8_t mask) override;
    void UnregisterEvents() override;
    // Children first, then the own flag.
    void SetActive(bool active) override;
    bool IsActive() const { return m_active; }

    void SetAction(const std::string& action) { m_action = action; }
    void SetArgument(const std::string& argument) { m_argument = argument; }
    const std::string& GetAction() const { return m_action; }
    const std::string& GetArgument() const { return m_argument; }

    virtual void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {}
    virtual void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {}

    void EventReceiver_OnEvent(const BasicEvents::GUIPointerMoveEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::GUIPointerButtonEvent& event) override;

protected:
    // The copy keeps the manager it may later register with, but is not registered.
    GUIInputElement(const GUIInputElement& other);
    // Inside the element and inside its clip rectangle (strict comparisons).
    bool HitTest(float x, float y) const { return InsideOwnRect(x, y) && InsideClipRect(x, y); }
    static bool ValidPointer(int32_t pointer) { return pointer == 0 || pointer == 1; }
    template <class T>
    void Send(const T& event) {
        if (m_eventManager) m_eventManager->SendEvent(event, m_eventMask);
    }
    void SendAction(int32_t pointer, bool checked, float value, float value2, bool inProgress,
                    const std::string* argument = nullptr);

    bool m_active = true;
    std::string m_action;
    std::string m_argument;
    EventManager* m_eventManager = nullptr;
};

}  // namespace KZ
