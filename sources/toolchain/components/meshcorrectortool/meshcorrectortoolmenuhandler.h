#pragma once
// The mesh corrector's menu ("MeshCorrectorToolMenu.xml"). It also hears the wrist menu, whose
// switch of the current project ends the operation of the project left; a new project resets
// the logic. Frame thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class MeshCorrectorToolLogic;

class MeshCorrectorToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MeshCorrectorToolMenuHandler;

    explicit MeshCorrectorToolMenuHandler(Toolchain* toolchain);

    bool ListensToWristMenu() const override { return true; }
    void Reset() override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;

    // The logic of the same tool; null when absent.
    MeshCorrectorToolLogic* GetLogic() const;
};
