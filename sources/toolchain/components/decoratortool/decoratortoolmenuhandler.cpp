/*
 * Turns the decorator tool's menu events into calls on its logic, its scene and the decoration
 * manager, and keeps the radio buttons in step with the tool's mode. LoadMenu builds the menu and
 * keeps a plain pointer to it, through which SyncMode later moves the checks. Events run through
 * one action table, and the handlers look up their target on each event, so a missing component or
 * project just skips that step.
 */
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"

#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/toolcolourmenu.h"

namespace {

constexpr const char* k_colourRadio = "decorator_color_radio_button";
constexpr const char* k_modeRadio = "decorator_mode_radio_button";

}  // namespace

DecoratorToolMenuHandler::DecoratorToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                   std::shared_ptr<const DecoratorToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)) {}

std::unique_ptr<KZ::GUIElement> DecoratorToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = ToolMenuHandler::LoadMenu();
    // Ownership goes to the caller with the return; this pointer only borrows the menu until
    // SetDisabled(true) drops it.
    m_menu = menu.get();
    CheckLayoutActions(m_menu, GetLayoutName(), Actions());
    FillSharedColourRadio(m_menu, k_colourRadio, m_colorIndex);
    // Without a logic component the radio starts on ARROW, option 0.
    const auto* logic = m_toolchain.GetComponent<DecoratorToolLogic>();
    FillOptionRadio(m_menu, k_modeRadio, glm::ivec2(1, 2), logic && logic->IsBoxChosen() ? 1 : 0, {"ARROW", "BOX"},
                    KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid"));
    return menu;
}

void DecoratorToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_menu = nullptr;
}

// Takes a DecoratorToolLogic mode. Selecting keeps the shape it was entered from: k_selectFromBox
// gives colour 7 and shape 1, while k_arrowEnd gives the scene's colour and shape 0.
void DecoratorToolMenuHandler::SyncMode(int mode) {
    const bool selecting = mode == DecoratorToolLogic::k_selectFromArrow || mode == DecoratorToolLogic::k_selectFromBox;
    if (selecting) {
        m_colorIndex = DecoratorToolScene::k_noColour;
    } else if (auto* scene = dynamic_cast<DecoratorToolScene*>(m_toolchain.GetScene())) {
        m_colorIndex = scene->GetColorIndex();
    }
    m_shownShape = mode == DecoratorToolLogic::k_boxStart || mode == DecoratorToolLogic::k_boxEnd ||
                           mode == DecoratorToolLogic::k_selectFromBox
                       ? 1
                       : 0;
    // 7, no option, leaves the colours unchecked while selecting.
    SelectColourRadio(m_menu, k_colourRadio, m_colorIndex);
    SelectColourRadio(m_menu, k_modeRadio, m_shownShape);
}

const DecoratorToolMenuHandler::MenuTable& DecoratorToolMenuHandler::Actions() {
    using H = DecoratorToolMenuHandler;
    using E = MenuEvent;
    // Built on the first call and shared by the layout check, KnowsAction and the dispatch, so an
    // action added here is known to all three.
    static const MenuTable s_table{
        {"select_decorator_mode", &H::OnMode},
        {"select_decorator_color", &H::OnColour},
        {"arrows_clear", [](H& h, const E&) {
             if (DecoratorToolManager* decorations = h.Decorations()) decorations->ClearArrows();
         }},
        {"boxes_clear", [](H& h, const E&) {
             if (DecoratorToolManager* decorations = h.Decorations()) decorations->ClearBoxes();
         }},
        {"wrist_selection_action", [](H& h, const E&) {
             if (DecoratorToolLogic* logic = h.Logic()) logic->Reset();
             // The shape goes back to arrows at once here, without waiting for a SyncMode call.
             h.m_shownShape = 0;
             SelectColourRadio(h.m_menu, k_modeRadio, 0);
         }},
    };
    return s_table;
}

bool DecoratorToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void DecoratorToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

DecoratorToolLogic* DecoratorToolMenuHandler::Logic() const { return m_toolchain.GetComponent<DecoratorToolLogic>(); }

DecoratorToolManager* DecoratorToolMenuHandler::Decorations() const {
    return m_services->decorations ? m_services->decorations() : nullptr;
}

void DecoratorToolMenuHandler::OnMode(const MenuEvent& event) {
    int32_t v = 0;
    if (!ParseMenuArgument(event, v)) return;
    if (v != 0 && v != 1) return;
    // The logic only records the choice and switches on its next update, while the shown shape
    // changes now.
    if (DecoratorToolLogic* logic = Logic()) logic->ChooseShape(v > 0);
    m_shownShape = v;
}

// Selection is toggled only when the old or the new value is 7. From 0, choosing 7 enters the
// selection and choosing 3 then leaves it with colour 3; going from 0 straight to 3 toggles
// nothing. The early return on an unchanged value matters, since a repeated 7 would otherwise
// toggle the selection off again.
void DecoratorToolMenuHandler::OnColour(const MenuEvent& event) {
    DecoratorToolLogic* logic = Logic();
    int32_t v = 0;
    if (!ParseMenuArgument(event, v)) return;
    // 0 to 6 the colours, 7 none (the selection); nothing else is a colour.
    if (v < 0 || v > DecoratorToolScene::k_noColour || v == m_colorIndex) return;
    // A 7 passes through here without effect, so the scene keeps its last real colour during the
    // selection.
    if (auto* scene = dynamic_cast<DecoratorToolScene*>(m_toolchain.GetScene())) scene->SetColorIndex(v);
    if ((m_colorIndex == DecoratorToolScene::k_noColour || v == DecoratorToolScene::k_noColour) && logic)
        logic->ToggleSelection();
    m_colorIndex = v;
}
