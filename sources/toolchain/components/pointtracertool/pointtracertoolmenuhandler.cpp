#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"

#include "foundation/pointtracemanager/pointtracemanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzgui/kzguibutton.h"
#include "kzframework/kzgui/kzguielement.h"
#include "kzframework/kzgui/kzguiloader.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/toolcolourmenu.h"

PointTracerToolMenuHandler::PointTracerToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain) {}

std::unique_ptr<KZ::GUIElement> PointTracerToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    m_menu = menu.get();
    auto* scene = dynamic_cast<PointTracerToolScene*>(m_toolchain.GetScene());
    FillColourRadio(m_menu, "tracer_color_radio_button", scene ? scene->GetTracerColor() : 0,
                    &PointTraceManager::GetColorNameByID, &PointTraceManager::GetColorByID);
    return menu;
}

void PointTracerToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    if (event.action != "select_tracer_color") return;
    int32_t colour = 0;
    if (!ParseToolColour(event, colour)) return;
    if (auto* scene = dynamic_cast<PointTracerToolScene*>(m_toolchain.GetScene())) scene->SetTracerColor(colour);
}

void PointTracerToolMenuHandler::SelectColor(int index) { SelectColourRadio(m_menu, "tracer_color_radio_button", index); }

void PointTracerToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_menu = nullptr;
}
