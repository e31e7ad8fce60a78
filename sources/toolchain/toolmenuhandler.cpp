/*
 * Loads a tool's menu from its layout and listens for menu events and button commands under one
 * mask. A handler starts disabled and hears events only once it is enabled. Both kinds of event
 * are logged, but only menu events change the recorded state.
 */
#include "toolchain/toolmenuhandler.h"

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"

ToolMenuHandler::ToolMenuHandler(const ToolDescription& tool, bool rightHand)
    : m_tool(tool.name), m_layout(tool.menu), m_rightHand(rightHand) {
    // Not in a hand yet.
    SetEventsDisabled(true);
}

// The receivers leave their manager as they go.
ToolMenuHandler::~ToolMenuHandler() = default;

std::unique_ptr<KZ::GUIElement> ToolMenuHandler::LoadMenu() { return KZ::GUILoader::GetInstance().LoadDOC(m_layout); }

void ToolMenuHandler::RegisterReceivers(KZ::EventManager& events, uint8_t mask) {
    events.AddReceiver<MenuEvent>(this, mask);
    events.AddReceiver<ToolCommandEvent>(this, mask);
}

// Reset zeroes the count but leaves the last action, so that text can be older than the count.
void ToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ++m_eventCount;
    m_lastAction = event.action;
    Print(LogInfo, "Tool %s (%s hand) menu event: %s %s", m_tool.c_str(), m_rightHand ? "right" : "left",
          event.action.c_str(), event.argument.c_str());
}

void ToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    Print(LogInfo, "Tool %s (%s hand) button: %s %s", m_tool.c_str(), m_rightHand ? "right" : "left",
          event.action.c_str(), event.argument.c_str());
}
