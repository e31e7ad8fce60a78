#pragma once
// The coordinate tool's menu: its layout only; it hears no events of its own.
#include "toolchain/toolmenuhandler.h"

class CoordinateToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = CoordinateToolMenuHandler;
    static constexpr const char* k_layout = "CoordinateToolMenu.xml";
    CoordinateToolMenuHandler(const ToolDescription& tool, bool rightHand)
        : ToolComponent(nullptr), ToolMenuHandler(tool, rightHand) {}
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
};
