#pragma once
// A tool's own menu: the tree built from its layout, and the receivers of that tree's menu
// events and button presses, which share one disabled flag. While the tool is not in its
// hand the flag is set and the handler hears nothing. The events it hears are logged with
// the tool and hand, so that a session shows what reached which tool.
#include <cstdint>
#include <string>

#include "kzframework/kzeventmanager.h"
#include "menustates/menuevent.h"
#include "menustates/menumachineservices.h"
#include "toolchain/toolchain.h"

class ToolMenuHandler : public MenuToolHandler,
                        public KZ::EventReceiver<MenuEvent>,
                        public KZ::EventReceiver<ToolCommandEvent> {
public:
    ToolMenuHandler(const ToolDescription& tool, bool rightHand);
    ~ToolMenuHandler() override;

    // MenuToolHandler
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void RegisterReceivers(KZ::EventManager& events, uint8_t mask) override;
    void SetDisabled(bool disabled) override { SetEventsDisabled(disabled); }
    void Reset() override { m_eventCount = 0; }

    void EventReceiver_OnEvent(const MenuEvent& event) override;
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    // Menu events heard since the last reset.
    int GetEventCount() const { return m_eventCount; }
    const std::string& GetLastAction() const { return m_lastAction; }
    // The layout the tool list names for the menu.
    const std::string& GetLayoutName() const { return m_layout; }

private:
    std::string m_tool;
    std::string m_layout;
    bool m_rightHand;
    int m_eventCount = 0;
    std::string m_lastAction;
};

// The tool's menu handler of class H: the one it already has (installed by its logic, or named
// by the tool list before), else a new one from `make`, which becomes the tool's menu. A tool
// thus never holds two handlers of one class, whichever of its components asks first.
template <class H, class Make>
H* InstallMenuHandler(Toolchain& tool, Make make) {
    if (H* own = dynamic_cast<H*>(tool.GetMenuHandler())) return own;
    std::unique_ptr<H> handler = make();
    H* raw = handler.get();
    tool.SetMenuHandler(std::move(handler));
    return raw;
}
