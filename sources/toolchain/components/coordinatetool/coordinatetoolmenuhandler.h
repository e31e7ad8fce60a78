#pragma once
// The coordinate tool's menu: its layout only; it hears no events of its own.
#include "toolchain/toolmenuhandler.h"

class CoordinateToolMenuHandler : public ToolMenuHandler {
public:
    static constexpr const char* k_layout = "CoordinateToolMenu.xml";
    using ToolMenuHandler::ToolMenuHandler;
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
};
