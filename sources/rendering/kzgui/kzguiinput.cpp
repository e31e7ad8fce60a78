/*
 * Connects the input widgets to the event manager. Pointer events arrive through two receivers,
 * are filtered by pointer number and go on to the virtual OnPointerMove and OnPointerButton;
 * results leave through SendAction and Send. RegisterEvents stores the manager and mask that Send
 * uses, so a widget without a manager sends nothing.
 */
#include "rendering/kzgui/kzguiinput.h"

namespace KZ {

// The receiver bases are built new rather than copied, so no registration is carried over from the
// source.
GUIInputElement::GUIInputElement(const GUIInputElement& other)
    : EventReceiverBase(),
      GUIElement(other),
      EventReceiver<BasicEvents::GUIPointerMoveEvent>(),
      EventReceiver<BasicEvents::GUIPointerButtonEvent>(),
      m_active(other.m_active),
      m_action(other.m_action),
      m_argument(other.m_argument),
      m_eventManager(other.m_eventManager) {}

GUIInputElement::~GUIInputElement() = default;

void GUIInputElement::RegisterEvents(EventManager& eventManager, uint8_t mask) {
    GUIElement::RegisterEvents(eventManager, mask);
    eventManager.AddReceiver<BasicEvents::GUIPointerMoveEvent>(this, mask);
    eventManager.AddReceiver<BasicEvents::GUIPointerButtonEvent>(this, mask);
    m_eventManager = &eventManager;
    m_eventMask = mask;
}

// The manager pointer is kept, so the widget can still send events afterwards.
void GUIInputElement::UnregisterEvents() {
    GUIElement::UnregisterEvents();
    if (!m_eventManager) return;
    m_eventManager->RemoveReceiver<BasicEvents::GUIPointerMoveEvent>(this);
    m_eventManager->RemoveReceiver<BasicEvents::GUIPointerButtonEvent>(this);
}

void GUIInputElement::SetActive(bool active) {
    GUIElement::SetActive(active);
    m_active = active;
}

void GUIInputElement::EventReceiver_OnEvent(const BasicEvents::GUIPointerMoveEvent& event) {
    if (ValidPointer(event.pointer)) OnPointerMove(event);
}

void GUIInputElement::EventReceiver_OnEvent(const BasicEvents::GUIPointerButtonEvent& event) {
    if (ValidPointer(event.pointer)) OnPointerButton(event);
}

void GUIInputElement::SendAction(int32_t pointer, bool checked, float value, float value2, bool inProgress,
                                 const std::string* argument) {
    BasicEvents::GUIAction action;
    action.action = m_action;
    // A given argument replaces the stored one for this event only; m_argument is unchanged.
    action.argument = argument ? *argument : m_argument;
    action.checked = checked;
    action.value = value;
    action.value2 = value2;
    action.inProgress = inProgress;
    action.pointer = pointer;
    Send(action);
}

}  // namespace KZ
