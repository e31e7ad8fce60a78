/*
 * Shows the tracer colours as a radio button and carries a choice to the tool's scene, which holds
 * the current colour. A menu event goes through the action table to the colour handler and on to
 * the scene; the scene then calls back to check the matching option, so a colour set elsewhere
 * shows here too. The handler keeps a plain pointer into the loaded tree, for use from loading
 * until the tool is disabled.
 */
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"

#include "regions/pointtracemanager/pointtracemanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/toolcolourmenu.h"

PointTracerToolMenuHandler::PointTracerToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain) {}

std::unique_ptr<KZ::GUIElement> PointTracerToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    m_menu = menu.get();
    CheckLayoutActions(m_menu, k_layout, Actions());
    auto* scene = dynamic_cast<PointTracerToolScene*>(m_toolchain.GetScene());
    // Without a scene of this tool the menu opens with option 0 checked.
    FillColourRadio(m_menu, "tracer_color_radio_button", scene ? scene->GetTracerColor() : 0,
                    &PointTraceManager::GetColorNameByID, &PointTraceManager::GetColorByID);
    return menu;
}

const PointTracerToolMenuHandler::MenuTable& PointTracerToolMenuHandler::Actions() {
    static const MenuTable s_table{
        {"select_tracer_color", &PointTracerToolMenuHandler::OnColour},
    };
    return s_table;
}

bool PointTracerToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void PointTracerToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

void PointTracerToolMenuHandler::OnColour(const MenuEvent& event) {
    int32_t colour = 0;
    if (!ParseToolColour(event, colour)) return;
    if (auto* scene = dynamic_cast<PointTracerToolScene*>(m_toolchain.GetScene())) scene->SetTracerColor(colour);
}

void PointTracerToolMenuHandler::SelectColor(int index) { SelectColourRadio(m_menu, "tracer_color_radio_button", index); }

void PointTracerToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // Enabling again does not bring the tree back: the pointer stays null until the next LoadMenu.
    if (disabled) m_menu = nullptr;
}
