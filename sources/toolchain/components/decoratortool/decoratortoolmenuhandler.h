#pragma once
// The decorator tool's menu: the shape (arrows or boxes), the colour (choosing none enters or
// leaves the selection), and clearing all arrows or all boxes. Values that are no number or lie
// past the tables change nothing.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/decoratortool/decoratortoolservices.h"
#include "toolchain/toolmenuhandler.h"

class DecoratorToolLogic;
class DecoratorToolManager;
namespace KZ {
class GUIElement;
}

class DecoratorToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = DecoratorToolMenuHandler;
    DecoratorToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                             std::shared_ptr<const DecoratorToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    // The menu follows the tool's mode: its colour (none while selecting) and its shape.
    void SyncMode(int mode);
    int GetColorIndex() const { return m_colorIndex; }
    int GetShownShape() const { return m_shownShape; }

private:
    using MenuTable = ActionTable<DecoratorToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    DecoratorToolLogic* Logic() const;
    DecoratorToolManager* Decorations() const;
    void OnMode(const MenuEvent& event);
    void OnColour(const MenuEvent& event);

    Toolchain& m_toolchain;
    std::shared_ptr<const DecoratorToolServices> m_services;
    int m_colorIndex = 0;
    int m_shownShape = 0;
    KZ::GUIElement* m_menu = nullptr;  // the menu machine's once loaded
};
