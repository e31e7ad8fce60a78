#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"

#include "kzframework/kzassert.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"

MeshCorrectorToolMenuHandler::MeshCorrectorToolMenuHandler(Toolchain* toolchain)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()) {}

MeshCorrectorToolLogic* MeshCorrectorToolMenuHandler::GetLogic() const {
    return m_toolchain ? m_toolchain->GetComponent<MeshCorrectorToolLogic>() : nullptr;
}

void MeshCorrectorToolMenuHandler::Reset() {
    ToolMenuHandler::Reset();
    if (MeshCorrectorToolLogic* logic = GetLogic()) logic->Reset();
}

void MeshCorrectorToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    if (event.action == "mesh_bounded_slice") return;  // its box has no effect
    if (event.action == "wrist_selection_action") {
        if (MeshCorrectorToolLogic* logic = GetLogic()) logic->OnProjectSelectionChanged();
        return;
    }
    Print(LogInfo, "Unexpected event %s", event.action.c_str());
}
