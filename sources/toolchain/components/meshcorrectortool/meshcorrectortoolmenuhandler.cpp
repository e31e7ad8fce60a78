/*
 * Routes the mesh corrector's menu events to the logic component on the same toolchain. One static
 * action table serves the layout check on loading, the lookup of known names and the dispatch of
 * events, so those three cannot disagree about which actions exist. The logic is looked up at each
 * use; without one, a reset stops at the base handler and a project switch does nothing.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "menustates/layoutactions.h"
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

// Built on the first call and shared by all handlers, so the rows capture nothing and take the
// handler as an argument.
const MeshCorrectorToolMenuHandler::MenuTable& MeshCorrectorToolMenuHandler::Actions() {
    using H = MeshCorrectorToolMenuHandler;
    using E = MenuEvent;
    static const MenuTable s_table{
        // Its box has no effect.
        {"mesh_bounded_slice", [](H&, const E&) {}},
        {"wrist_selection_action", [](H& h, const E&) {
             if (MeshCorrectorToolLogic* logic = h.GetLogic()) logic->OnProjectSelectionChanged();
         }},
    };
    return s_table;
}

bool MeshCorrectorToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

std::unique_ptr<KZ::GUIElement> MeshCorrectorToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = ToolMenuHandler::LoadMenu();
    CheckLayoutActions(menu.get(), GetLayoutName(), Actions());
    return menu;
}

void MeshCorrectorToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    // The base handler gets the event first, whether or not the table has a row for it.
    ToolMenuHandler::EventReceiver_OnEvent(event);
    if (!Actions().Dispatch(*this, event)) Print(LogInfo, "Unexpected event %s", event.action.c_str());
}
