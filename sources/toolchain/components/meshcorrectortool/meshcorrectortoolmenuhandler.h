#pragma once
// The mesh corrector's menu ("MeshCorrectorToolMenu.xml"). It also hears the wrist menu, whose
// switch of the current project ends the operation of the project left; a new project resets
// the logic. Frame thread only.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/toolmenuhandler.h"

class MeshCorrectorToolLogic;

class MeshCorrectorToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MeshCorrectorToolMenuHandler;

    explicit MeshCorrectorToolMenuHandler(Toolchain* toolchain);

    // The tool list's layout, checked against the menu's actions.
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    bool ListensToWristMenu() const override { return true; }
    void Reset() override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);

    // The logic of the same tool; null when absent.
    MeshCorrectorToolLogic* GetLogic() const;

private:
    using MenuTable = ActionTable<MeshCorrectorToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
};
