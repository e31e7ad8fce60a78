/*
 * Fills the skeleton tool's menu from the settings and the tool's state, and turns its events into
 * settings, skeleton or mode changes. LoadMenu builds the tree and keeps a borrowed pointer to it
 * in m_root; events then pass through the Actions table to a handler, which looks up SWCToolLogic
 * and the project afresh. The tracing state itself stays in SWCToolLogic, so the checkboxes mirror
 * its mode and have to be refreshed when that changes. Handlers tolerate a missing menu, tool or
 * project.
 */
#include "toolchain/components/swctool/swctoolmenuhandler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "configsettings/configsettings.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzconstants.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctypes.h"

namespace {

void SetChecked(KZ::GUIElement* root, const char* name, bool checked) {
    // A null root, an unknown name or an element of another class all end in a null pointer and no
    // change, so callers need not test the layout first. SetText and SetSlider work the same way.
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(root ? root->FindElement(name) : nullptr)) box->SetChecked(checked);
}

void SetText(KZ::GUIElement* root, const char* name, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(root ? root->FindElement(name) : nullptr)) label->m_text = text;
}

void SetColour(KZ::GUIElement* element, const char* variable) {
    if (element) element->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
}

void SetShown(KZ::GUIElement* element, bool shown) {
    if (element) element->SetVisible(shown);
}

// A hidden tab's controls hear no pointer either: they lie under the shown tab's.
void SetTabShown(KZ::GUIElement* content, bool shown) {
    if (!content) return;
    content->SetVisible(shown);
    // Visibility alone would leave the controls reacting, so both flags move together.
    content->SetActive(shown);
}

void SetSlider(KZ::GUIElement* root, const char* name, float value) {
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(root ? root->FindElement(name) : nullptr)) slider->SetValue(value);
}

bool IsLinking(SWCToolMode mode) { return mode == SWCToolMode::Linking || mode == SWCToolMode::PathLinking; }

// A whole decimal number and nothing else.
bool ReadIndex(const std::string& text, long& value) {
    // Nine digits are at most 999999999, which fits a 32-bit long, so strtol cannot overflow.
    // Signs and spaces fail the digit test below: "12" passes, "-1" and " 2" do not.
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// The four arrays share one index, 0 for the manual and 1 for the assisted tab; m_currentTab must
// stay within these two values.
const char* const k_tabs[2] = {"manualTab", "assistedTab"};
const char* const k_tabContents[2] = {"manualTabContent", "assistedTabContent"};
const char* const k_tabLabels[2] = {"ManualLabel", "AssistedLabel"};
const char* const k_tabTitles[2] = {"Manual", "Assisted"};

}  // namespace

SWCToolMenuHandler::SWCToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                       std::shared_ptr<const SWCToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)) {}

// Looked up on each use and null when the toolchain has no such component, so callers test it.
SWCToolLogic* SWCToolMenuHandler::GetLogic() const { return m_toolchain.GetComponent<SWCToolLogic>(); }

bool SWCToolMenuHandler::RightHand() const {
    return m_toolchain.m_controller ? m_toolchain.m_controller->IsRightHand() : m_toolchain.IsRightHand();
}

void SWCToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The tree belongs to whoever received it from LoadMenu, so the borrowed pointer is dropped
    // here; until the next LoadMenu the functions that test m_root do nothing.
    if (disabled) m_root = nullptr;
}

// Returns ownership of the tree and keeps only a plain pointer to it. The controls are set from
// current state on each load, as a new tree knows nothing of earlier choices.
std::unique_ptr<KZ::GUIElement> SWCToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    m_root = root.get();
    CheckLayoutActions(m_root, k_layout, Actions());
    // Without a controller the tree is handed back with the layout's own values, none of the state
    // below filled in.
    if (!m_root || !m_toolchain.m_controller) return root;
    const bool right = RightHand();
    SWCToolLogic* logic = GetLogic();
    const SWCToolMode mode = logic ? logic->GetMode() : SWCToolMode::Place;
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    SetChecked(m_root, "trace_cut_checkbox", Settings().GetBoolVariable(right ? "swcCutR" : "swcCutL"));
    SetChecked(m_root, "edit_node_type_checkbox", mode == SWCToolMode::EditType);
    SetChecked(m_root, "linker_type_checkbox", IsLinking(mode));
    if (project && project->GetCountingPointManager())
        SetChecked(m_root, "show_counting_points_checkbox", project->GetCountingPointManager()->GetShowCount());
    SetChecked(m_root, "sholl_analysis_checkbox", mode == SWCToolMode::Sholl);
    SetChecked(m_root, "swctool_lockRadius", Settings().GetBoolVariable(right ? "lockRadiusR" : "lockRadiusL"));
    SetChecked(m_root, "assisted_tracing_checkbox",
               Settings().GetIntVariable(right ? "assistedTracingCh.R" : "assistedTracingCh.L") != 0);

    // The type list: one option per entry, tinted with the type's colour.
    const std::vector<SWCTypeEntry> types = SWCTypesFromSettings(Settings());
    std::vector<std::string> names;
    std::vector<glm::vec4> colours;
    // Stays at the first option when the tool's type is not in the list.
    int selected = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        names.push_back(types[i].name);
        // Colour channels are brought from 0..255 to 0..1.
        colours.push_back(GetIndexedColorRGBA(types[i].number) / 255.0f);
        if (logic && types[i].number == logic->GetSWCType()) selected = int(i);
    }
    // Each option takes 70 points, so five types need 350. The scroll range and the radio button's
    // height use the same length, or the last options could not be reached.
    const float length = float(types.size()) * 70.0f;
    if (auto* scroll = dynamic_cast<KZ::GUIScrollWindow*>(m_root->FindElement("swc_types_scrollwindow"))) {
        scroll->SetInternalLength(length);
        scroll->SetScrollEasing(0.3f);
    }
    if (auto* radio = dynamic_cast<KZ::GUIRadioButton*>(m_root->FindElement("swc_color_radio_button"))) {
        radio->SetLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, length);
        radio->SetOptionsWithColors(glm::ivec2(int(types.size()), 1), selected, names, colours);
    }
    // Both tabs are first put in the unselected state, then the current one is highlighted and
    // shown. The other order would wipe the highlight.
    ResetTabs();
    SetText(m_root, k_tabLabels[m_currentTab],
            std::string("<b><c#e89c38ff>") + k_tabTitles[m_currentTab] + "</c></b>");
    ShowTab();
    return root;
}

// Leaves neither tab selected: contents hidden and inactive, titles without markup. A caller
// follows it with ShowTab, otherwise the menu stays empty.
void SWCToolMenuHandler::ResetTabs() {
    if (!m_root) return;
    for (int tab = 0; tab < 2; ++tab) {
        KZ::GUIElement* header = m_root->FindElement(k_tabs[tab]);
        SetColour(header, "FaintBackground");
        // The line is visible on an unselected header and hidden on the selected one, which
        // ShowTab takes care of.
        SetShown(header ? header->FindElement("ActiveLine") : nullptr, true);
        SetTabShown(m_root->FindElement(k_tabContents[tab]), false);
        SetText(m_root, k_tabLabels[tab], k_tabTitles[tab]);
    }
}

void SWCToolMenuHandler::ShowTab() {
    if (!m_root) return;
    KZ::GUIElement* header = m_root->FindElement(k_tabs[m_currentTab]);
    SetColour(header, "Background");
    SetShown(header ? header->FindElement("ActiveLine") : nullptr, false);
    SetTabShown(m_root->FindElement(k_tabContents[m_currentTab]), true);
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    if (m_currentTab == 1 && project && project->GetSWCManager()) {
        // The cast drops the fraction, so a radius of 2.7 appears as 2 on both the label and the
        // slider.
        const int radius = int(project->GetSWCManager()->GetHelperGraphRadius());
        SetText(m_root, "knn_value", std::to_string(radius));
        SetSlider(m_root, "knn_slider", float(radius));
    }
    const SWCToolLogic* logic = GetLogic();
    // Has to follow every tab change, because which controls lie in the hidden tab depends on
    // m_currentTab.
    SetCalculationControlsEnabled(!(logic && logic->IsCalculating()));
}

void SWCToolMenuHandler::SetCalculationControlsEnabled(bool enabled) {
    if (!m_root) return;
    // The hidden tab's controls stay inactive whatever the calculation does.
    KZ::GUIElement* hidden = m_root->FindElement(k_tabContents[1 - m_currentTab]);
    // These controls start, clear or disturb the calculation, or change the mode, so they are
    // switched off while it runs. Enabling turns on just those outside the hidden tab.
    for (const char* name : {"edit_node_type_checkbox", "sholl_analysis_checkbox", "knn_slider", "calculate_nodes",
                             "clear_nodes", "linker_type_checkbox"})
        if (KZ::GUIElement* element = m_root->FindElement(name))
            element->SetActive(enabled && !(hidden && hidden->FindElement(name)));
}

// Brings the three mode checkboxes in line with the tool's mode, of which at most one can match.
// Without the tool the mode counts as Place and the boxes it sets are cleared.
void SWCToolMenuHandler::RefreshModeCheckboxes() {
    if (!m_root) return;
    const SWCToolLogic* logic = GetLogic();
    const SWCToolMode mode = logic ? logic->GetMode() : SWCToolMode::Place;
    if (m_services->project && m_services->project())
        SetChecked(m_root, "edit_node_type_checkbox", mode == SWCToolMode::EditType);
    SetChecked(m_root, "sholl_analysis_checkbox", mode == SWCToolMode::Sholl);
    SetChecked(m_root, "linker_type_checkbox", IsLinking(mode));
}

void SWCToolMenuHandler::Reset() {
    ToolMenuHandler::Reset();
    // The snap is switched off for both hands, not just for the one this menu belongs to.
    for (const char* channel : {"assistedTracingCh.L", "assistedTracingCh.R"}) {
        Settings().SetIntVariable(channel, 0);
        Settings().SaveConfig();
    }
    if (SWCToolLogic* logic = GetLogic()) logic->ResetHelperGraph();
}

// Picks up a change of the counting points' visibility made elsewhere, such as through the other
// hand's menu.
void SWCToolMenuHandler::Update(float) {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    CountingPointManager* points = project ? project->GetCountingPointManager() : nullptr;
    if (!points) return;
    // The first flag is for the right hand's menu, the second for the left's.
    std::pair<bool, bool> dirty = points->GetAreMenusDirty();
    // Refers into the local copy, so clearing it has no effect on the manager until the pair is
    // written back below.
    bool& mine = RightHand() ? dirty.first : dirty.second;
    if (!mine) return;
    SetChecked(m_root, "show_counting_points_checkbox", points->GetShowCount());
    // Only this hand's flag is cleared: (true, true) becomes (false, true) on the right hand, and
    // the left menu still gets its refresh.
    mine = false;
    points->SetAreMenusDirty(dirty);
}

// ResetTabs restores the plain titles, so the highlighted one is set after it, and m_currentTab
// must change before ShowTab, which reads it. The tab must be 0 or 1.
void SWCToolMenuHandler::SelectTab(int tab) {
    ResetTabs();
    SetText(m_root, k_tabLabels[tab], std::string("<b><c#e89c38ff>") + k_tabTitles[tab] + "</c></b>");
    m_currentTab = tab;
    ShowTab();
}

const SWCToolMenuHandler::MenuTable& SWCToolMenuHandler::Actions() {
    using H = SWCToolMenuHandler;
    using E = MenuEvent;
    // Built once on first use and shared by all handlers of this class; the entries hold no
    // instance and receive the handler as an argument. The names must match the action names used
    // in the layout.
    static const MenuTable s_table{
        {"swctool_cut", [](H& h, const E& e) { h.SetHandSetting("swcCutR", "swcCutL", e.checked); }},
        {"swctool_lockRadius", [](H& h, const E& e) { h.SetHandSetting("lockRadiusR", "lockRadiusL", e.checked); }},
        {"assisted_tracing", &H::OnAssistedTracing},
        {"select_swc_color", &H::OnSelectType},
        {"wrist_selection_action", [](H& h, const E&) {
             if (SWCToolLogic* logic = h.GetLogic()) logic->ResetHelperGraph();
         }},
        {"edit_node_type", [](H& h, const E& e) { h.SetModeFromBox(e, SWCToolMode::EditType); }},
        {"linker_type", [](H& h, const E& e) { h.SetModeFromBox(e, SWCToolMode::Linking); }},
        {"sholl_analysis", [](H& h, const E& e) { h.SetModeFromBox(e, SWCToolMode::Sholl); }},
        {"show_counting_points", &H::OnShowCountingPoints},
        {"manualTab", [](H& h, const E&) { h.SelectTab(0); }},
        {"assistedTab", [](H& h, const E&) { h.SelectTab(1); }},
        {"clear_nodes", &H::OnClearNodes},
        {"calculate_nodes", &H::OnCalculateNodes},
        {"set_knn_radius", &H::OnHelperGraphRadius},
    };
    return s_table;
}

bool SWCToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void SWCToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    // The base class gets each event first, then the table looks for this tool's own action.
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

VoxelProject* SWCToolMenuHandler::Project() const { return m_services->project ? m_services->project() : nullptr; }

// Takes both keys and writes only the one for the hand holding the menu, then saves at once so
// that the choice is kept.
void SWCToolMenuHandler::SetHandSetting(const char* rightKey, const char* leftKey, bool value) {
    Settings().SetBoolVariable(RightHand() ? rightKey : leftKey, value);
    Settings().SaveConfig();
}

void SWCToolMenuHandler::OnAssistedTracing(const MenuEvent& event) {
    // The snap of this hand on the red channel, or off.
    Settings().SetIntVariable(RightHand() ? "assistedTracingCh.R" : "assistedTracingCh.L", event.checked ? 1 : 0);
    Settings().SaveConfig();
}

void SWCToolMenuHandler::OnSelectType(const MenuEvent& event) {
    SWCToolLogic* logic = GetLogic();
    // Only the decimal index of an entry chooses a type; anything else changes nothing.
    const std::vector<SWCTypeEntry> types = SWCTypesFromSettings(Settings());
    long index = 0;
    // ReadIndex accepts no sign, so the conversion to size_t cannot wrap. With five types "4"
    // picks the last and "5" is ignored.
    if (logic && ReadIndex(event.argument, index) && size_t(index) < types.size())
        logic->SetSWCType(types[size_t(index)].number);
}

void SWCToolMenuHandler::SetModeFromBox(const MenuEvent& event, SWCToolMode on) {
    SWCToolLogic* logic = GetLogic();
    // Clearing a box returns to Place, whatever mode was active before it was ticked.
    if (Project() && logic) logic->SetMode(event.checked ? on : SWCToolMode::Place);
}

void SWCToolMenuHandler::OnShowCountingPoints(const MenuEvent& event) {
    VoxelProject* project = Project();
    if (project && project->GetCountingPointManager())
        project->GetCountingPointManager()->SetShowCount(event.checked, {true, true});
}

void SWCToolMenuHandler::OnClearNodes(const MenuEvent&) {
    VoxelProject* project = Project();
    if (project && project->GetSWCManager()) {
        // The graph is hidden first, then the tool's record of it is reset, so that a new one can
        // be calculated.
        project->GetSWCManager()->SetVisualizeHelperGraph(false);
        if (SWCToolLogic* logic = GetLogic()) logic->ResetHelperGraph();
    }
}

void SWCToolMenuHandler::OnCalculateNodes(const MenuEvent&) {
    SWCToolLogic* logic = GetLogic();
    if (Project() && logic) {
        // Read before the reset, so the choice below rests on the mode in force when the button
        // was pressed.
        const SWCToolMode before = logic->GetMode();
        // The graph is calculated once until the next reset, so without this a second press would
        // calculate nothing.
        logic->ResetHelperGraph();
        // Entering the linking mode starts the calculation itself; asked for after the
        // start, the change would be dropped while the calculation holds the tool.
        if (IsLinking(before))
            logic->SetMode(SWCToolMode::Linking);
        else
            logic->StartHelperGraphCalculation();
    }
}

void SWCToolMenuHandler::OnHelperGraphRadius(const MenuEvent& event) {
    VoxelProject* project = Project();
    if (project && project->GetSWCManager()) {
        // The manager receives the full slider value; only the label below is cut to a whole
        // number.
        project->GetSWCManager()->SetHelperGraphRadius(event.value);
        SetText(m_root, "knn_value", std::to_string(int(event.value)));
    } else {
        // With no skeleton to hold the value, the slider goes back to 1 instead of showing a
        // radius that was never stored.
        SetSlider(m_root, "knn_slider", 1.0f);
    }
}
