#pragma once
// The drawing tool's menu: the brush colour (saved as the colour the eraser returns to) and
// the brush type. A colour chosen on one hand marks the other hand's menu, which selects it
// once on its next update and clears its own mark.
#include <memory>

#include "toolchain/components/drawingtool/drawingtoolservices.h"
#include "toolchain/toolmenuhandler.h"

namespace KZ {
class GUIElement;
}

class DrawingToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = DrawingToolMenuHandler;
    DrawingToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                           std::shared_ptr<const DrawingToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    void Update(float dt);
    // The loaded menu is the menu machine's: once disabled the handler forgets it.
    void SetDisabled(bool disabled) override;

    int GetShownBrushType() const { return m_shownBrushType; }
    int GetShownColor() const { return m_shownColor; }
    // How often the colour group was selected anew (a refresh, not a per-frame repeat).
    int GetColorSelections() const { return m_colorSelections; }

private:
    void SelectColorOption(int index);

    Toolchain& m_toolchain;
    std::shared_ptr<const DrawingToolServices> m_services;
    bool m_rightHand;
    int m_shownBrushType = 0;
    int m_shownColor = 0;
    int m_colorSelections = 0;
    KZ::GUIElement* m_menu = nullptr;
};
