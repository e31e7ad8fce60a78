/*
 * Keeps a list of column items in step with the current plot. Menu events change the project or
 * plot through StepSource and OnAxis, which reload the plot and mark the menus dirty; Update later
 * sees the mark and either rebuilds the list or only resets its check boxes. The element pointers
 * in m_menu and m_items point into a tree that LoadMenu hands to its caller, so they must be
 * dropped whenever that tree is replaced or the tool is disabled.
 */
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"

#include "regions/multivariatedata/mvddatasource.h"
#include "scene/scatterplot/visualization.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/multivariatetool/multivariatedatatoollogic.h"
#include "toolchain/components/multivariatetool/mvdaxes.h"

namespace {

constexpr const char* k_checkBoxes[4] = {"x_checkbox", "y_checkbox", "z_checkbox", "color_checkbox"};
constexpr const char* k_itemRoot = "item_root";

// A missing element or one that is no label is skipped, since the cast then gives null.
void SetText(KZ::GUIElement* element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) label->m_text = text;
}

}  // namespace

MultivariateDataToolMenuHandler::MultivariateDataToolMenuHandler(const ToolDescription& tool, bool rightHand,
                                                                 std::shared_ptr<const ProjectToolServices> services)
    : ToolComponent(nullptr), ToolMenuHandler(tool, rightHand), m_services(std::move(services)), m_rightHand(rightHand) {}

MultivariateDataToolMenuHandler::~MultivariateDataToolMenuHandler() = default;

VoxelProject* MultivariateDataToolMenuHandler::Project() const {
    return m_services->project ? m_services->project() : nullptr;
}

KZ::GUIElement* MultivariateDataToolMenuHandler::FindItem(const std::string& column) const {
    const auto found = m_items.find(column);
    return found == m_items.end() ? nullptr : found->second;
}

void MultivariateDataToolMenuHandler::SetSourceLabel(const std::string& text) {
    if (m_menu) SetText(m_menu->FindElement("label_source"), text);
}

std::unique_ptr<KZ::GUIElement> MultivariateDataToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    CheckLayoutActions(menu.get(), k_layout, Actions());
    // The template is loaded once and kept across menu loads, because list items are clones of it.
    if (!m_template) {
        m_template = KZ::GUILoader::GetInstance().LoadDOC(k_itemLayout);
        CheckLayoutActions(m_template.get(), k_itemLayout, Actions());
    }
    // Must be set before the calls below, as SetSourceLabel and RebuildList both search from it.
    // Ownership leaves with the return value.
    m_menu = menu.get();
    // The old pointers belong to the previous tree. Without a project RebuildList does not run, so
    // they have to be forgotten here.
    m_items.clear();
    VoxelProject* project = Project();
    if (project) {
        m_shownSource = project->GetCurrentMultivariateDataSource();
        SetSourceLabel(MVD::DataSourceLabel(m_shownSource));
        RebuildList(false);
    } else {
        SetSourceLabel("");
    }
    return menu;
}

void MultivariateDataToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // Enabling restores nothing here: the pointers stay null until LoadMenu runs again, and the
    // methods that use them do nothing meanwhile.
    if (!disabled) return;
    m_menu = nullptr;
    m_items.clear();
}

void MultivariateDataToolMenuHandler::ClearList() {
    KZ::GUIElement* scroll = m_menu ? m_menu->FindElement("variables_scrollwindow") : nullptr;
    m_items.clear();
    if (!scroll) return;
    // Runs from the last child to the first, so that a removal does not shift those still to be
    // visited. Events are unregistered while the child is still in the list and its pointer valid.
    for (size_t i = scroll->GetChildCount(); i-- > 0;) {
        KZ::GUIElement* child = scroll->GetChild(i);
        child->UnregisterEvents();
        scroll->RemoveChild(child);
    }
}

void MultivariateDataToolMenuHandler::RebuildList(bool registerItems) {
    // Clears before any check, so a source without a plot leaves an empty list and not the former
    // source's columns.
    ClearList();
    KZ::GUIElement* scroll = m_menu ? m_menu->FindElement("variables_scrollwindow") : nullptr;
    const std::shared_ptr<MVD::Visualization> plot = MultivariateDataToolLogic::CurrentPlot(Project());
    if (!scroll || !plot || !m_template) return;
    const std::vector<std::string> names = MvdAxes::ColumnNames(*plot);
    const glm::ivec4 axes = plot->GetAxisIndex();
    // A null manager also serves as the sign not to register the items.
    KZ::EventManager* events = registerItems && m_services->events ? m_services->events() : nullptr;
    const int n = int(names.size());
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<KZ::GUIElement> item = m_template->Clone();
        SetText(item->FindElement("var_name"), names[size_t(i)]);
        SetText(item->FindElement("var_number"), std::to_string(i + 1) + "/" + std::to_string(n));
        for (int axis = 0; axis < 4; ++axis) {
            // The column name travels with the check box and comes back as the event's argument,
            // from which OnAxis finds the column.
            if (auto* input = dynamic_cast<KZ::GUIInputElement*>(item->FindElement(k_checkBoxes[axis])))
                input->SetArgument(names[size_t(i)]);
            // With axes (2, 0, -1, -1), the first item has only its Y box checked and the third
            // only its X box.
            if (auto* box = dynamic_cast<KZ::GUICheckBox*>(item->FindElement(k_checkBoxes[axis])))
                box->SetChecked(axes[axis] == i);
        }
        // Items are stacked by index: the third starts at 2 * 175 = 350, and five of them give an
        // internal length of 875.
        item->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, float(i) * k_itemLength);
        item->SetName(k_itemRoot);
        // A later column of the same name cannot take an earlier one's item.
        m_items.emplace(names[size_t(i)], item.get());
        // Has to come before the move below, which leaves the pointer empty. The address stored in
        // m_items stays good, since only ownership moves.
        if (events) item->RegisterEvents(*events, m_rightHand ? MenuMask::k_rightTool : MenuMask::k_leftTool);
        scroll->AddChild(std::move(item));
    }
    if (auto* window = dynamic_cast<KZ::GUIScrollWindow*>(scroll)) {
        window->SetInternalLength(float(n) * k_itemLength);
    }
}

void MultivariateDataToolMenuHandler::RefreshChecks(const MVD::Visualization& plot) {
    const std::vector<std::string> names = MvdAxes::ColumnNames(plot);
    const glm::ivec4 axes = plot.GetAxisIndex();
    for (const auto& [name, item] : m_items) {
        // A name the plot no longer has gives -1. The test for it below is needed because an empty
        // axis also holds -1, and the two would otherwise match and check the box.
        const int column = MvdAxes::ColumnNamed(names, name);
        for (int axis = 0; axis < 4; ++axis)
            if (auto* box = dynamic_cast<KZ::GUICheckBox*>(item->FindElement(k_checkBoxes[axis])))
                box->SetChecked(column >= 0 && axes[axis] == column);
    }
}

void MultivariateDataToolMenuHandler::Refresh(MVD::Visualization& plot) {
    plot.Reload();
    plot.SetAreMenusDirty(true, true);
}

void MultivariateDataToolMenuHandler::StepSource(int step) {
    VoxelProject* project = Project();
    if (!project) return;
    int source = project->GetCurrentMultivariateDataSource();
    // A shared source outside the three counts as none.
    if (!MVD::IsDataSource(source)) source = MVD::k_sourceNone;
    // Adding the count keeps a step back from going negative: from 0, (0 - 1 + 3) % 3 = 2.
    source = (source + step + MVD::k_sourceCount) % MVD::k_sourceCount;
    // A refused switch leaves label, list and plot as they were.
    if (!project->SwitchMultivariateDataSource(source)) return;
    SetSourceLabel(MVD::DataSourceLabel(source));
    if (source == MVD::k_sourceMaskStatistics) project->GetOctree().SetCountVolume(true);
    // Only noted here; Update does the rebuild, once the refresh below has marked the plot dirty.
    m_rebuildList = true;
    const auto& plots = project->GetMultivariateDataMap();
    const auto found = plots.find(source);
    if (found != plots.end() && found->second) Refresh(*found->second);
}

// One table, built at the first call, serves dispatch, KnowsAction and the layout checks, so an
// action added here is known to all three.
const MultivariateDataToolMenuHandler::MenuTable& MultivariateDataToolMenuHandler::Actions() {
    using H = MultivariateDataToolMenuHandler;
    using E = MenuEvent;
    static const MenuTable s_table{
        {"next_source", [](H& h, const E&) { h.StepSource(1); }},
        {"previous_source", [](H& h, const E&) { h.StepSource(-1); }},
        // An item's check box of one axis (MvdAxes).
        {"var_x", &H::OnAxis},
        {"var_y", &H::OnAxis},
        {"var_z", &H::OnAxis},
        {"var_color", &H::OnAxis},
    };
    return s_table;
}

bool MultivariateDataToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void MultivariateDataToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    // Every action works on the project's plots.
    if (!Project()) return;
    Actions().Dispatch(*this, event);
}

void MultivariateDataToolMenuHandler::OnAxis(const MenuEvent& event) {
    const int axis = MvdAxes::AxisOfEvent(event.action);
    if (axis < 0) return;
    const std::shared_ptr<MVD::Visualization> plot = MultivariateDataToolLogic::CurrentPlot(Project());
    // CurrentPlot gives null without a project, so past this line Project() can be dereferenced.
    if (!plot) return;
    MvdAxes::Edit(*plot, event.argument, axis, event.checked);
    // The imported table's mapping is kept with the project, so that it opens (and renders)
    // with the axes the user chose.
    if (Project()->GetCurrentMultivariateDataSource() == MVD::k_sourceAnnotations) Project()->SaveAnnotationMVDAxisIndex();
    // One event can clear other boxes too: the column's former axis in the same item, or the item
    // that held this axis before. So all items are reset.
    RefreshChecks(*plot);
    Refresh(*plot);
}

void MultivariateDataToolMenuHandler::Update(float) {
    VoxelProject* project = Project();
    if (!project) {
        ClearList();
        SetSourceLabel("");
        return;
    }
    const std::shared_ptr<MVD::Visualization> plot = MultivariateDataToolLogic::CurrentPlot(project);
    if (!plot) return;
    const std::pair<bool, bool> dirty = plot->GetAreMenusDirty();
    // The first flag belongs to the right hand's menu, the second to the left's.
    if (!(m_rightHand ? dirty.first : dirty.second)) return;
    const int source = project->GetCurrentMultivariateDataSource();
    // The comparison also catches a source that was switched elsewhere, where this handler's
    // StepSource never set the flag.
    if (m_rebuildList || m_shownSource != source) {
        // The menu is already in use by now, so new items must register their own events.
        RebuildList(true);
        m_rebuildList = false;
        m_shownSource = source;
    } else {
        RefreshChecks(*plot);
    }
    plot->SetAreMenusDirty(false, false);
}
