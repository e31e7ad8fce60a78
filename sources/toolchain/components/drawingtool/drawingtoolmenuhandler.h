#pragma once
// The drawing tool's menu: the brush colour (saved as the colour the eraser returns to) and
// the brush type. A colour chosen on one hand marks the other hand's menu, which selects it
// once on its next update and clears its own mark.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/drawingtool/drawingtoolservices.h"
#include "toolchain/toolmenuhandler.h"

class DrawingManager;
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
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    void Update(float dt);
    // The loaded menu is the menu machine's: once disabled the handler forgets it.
    void SetDisabled(bool disabled) override;

    int GetShownBrushType() const { return m_shownBrushType; }
    int GetShownColor() const { return m_shownColor; }
    // How often the colour group was selected anew (a refresh, not a per-frame repeat).
    int GetColorSelections() const { return m_colorSelections; }

private:
    using MenuTable = ActionTable<DrawingToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    template <void (DrawingToolMenuHandler::*Action)(DrawingManager&, const MenuEvent&)>
    void WithDrawings(const MenuEvent& event) {
        if (DrawingManager* drawings = Drawings()) (this->*Action)(*drawings, event);
    }
    DrawingManager* Drawings() const;
    void OnColour(DrawingManager& drawings, const MenuEvent& event);
    void OnBrushType(DrawingManager& drawings, const MenuEvent& event);
    void SelectColorOption(int index);

    Toolchain& m_toolchain;
    std::shared_ptr<const DrawingToolServices> m_services;
    bool m_rightHand;
    int m_shownBrushType = 0;
    int m_shownColor = 0;
    int m_colorSelections = 0;
    KZ::GUIElement* m_menu = nullptr;
};
