#pragma once
// The point tracer's menu: the tracer colour as a radio button of the seven trace colours.
// A choice that is no whole number from 0 to 7 changes nothing.
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/toolmenuhandler.h"

namespace KZ {
class GUIElement;
}

class PointTracerToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = PointTracerToolMenuHandler;
    static constexpr const char* k_layout = "PointTracerToolMenu.xml";

    PointTracerToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    // Checks the colour's option of the radio button of the loaded menu.
    void SelectColor(int index);
    // The machine drops the tree once the tool leaves the hand.
    void SetDisabled(bool disabled) override;

private:
    using MenuTable = ActionTable<PointTracerToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    void OnColour(const MenuEvent& event);

    Toolchain& m_toolchain;
    KZ::GUIElement* m_menu = nullptr;  // owned by the menu machine once loaded
};
