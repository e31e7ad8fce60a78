/*
 * Builds the tag-opacity panel of one hand and applies what its controls send. The layout is
 * loaded once per opening, and its rows are rebuilt from the MeshManager whenever the project
 * choice or the other hand's panel calls for it. Each slider carries its tag as argument, and that
 * tag leads an event back to the right value label, row and stored opacity. The two hands' panels
 * share no pointers; they signal each other through a pair of refresh flags in the MeshManager,
 * which Update polls. Everything touching the panel depends on m_root, which is null while no menu
 * is loaded.
 */
#include "toolchain/components/meshselectortool/meshselectortoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "configsettings/configsettings.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshselectortool/meshselection.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* k_scrollWindow = "mesh_tags_scrollwindow";

// A null element or one that is not a label is passed over, so callers can hand in the result of a
// lookup unchecked.
void SetText(KZ::GUIElement* element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) label->m_text = text;
}

// Hides every child of `parent` but `keep` (or shows them all again); the parent's own colour
// turns transparent while they are hidden and becomes `colour` when they show.
void ChildrenVisibleExcept(KZ::GUIElement* parent, const std::string& keep, bool hide, const glm::vec4& colour) {
    if (!parent) return;
    parent->ForEachChild([&](KZ::GUIElement& child) { child.SetVisible(!hide || child.GetName() == keep); });
    parent->GetRenderProxy().SetColor(hide ? glm::vec4(0.0f) : colour);
}

}  // namespace

MeshSelectorToolMenuHandler::MeshSelectorToolMenuHandler(Toolchain* toolchain,
                                                         std::shared_ptr<const MeshToolServices> services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(services ? std::move(services) : std::make_shared<MeshToolServices>()) {}

MeshSelectorToolMenuHandler::~MeshSelectorToolMenuHandler() = default;

bool MeshSelectorToolMenuHandler::IsRight() const { return !m_toolchain || m_toolchain->IsRightHand(); }

VoxelProject* MeshSelectorToolMenuHandler::Current() const {
    return m_services->currentProject ? m_services->currentProject() : nullptr;
}

// Adds the wrist menu's bit to the mask, without which the wrist_selection_action entry of the
// table would not be reached by that menu's events.
void MeshSelectorToolMenuHandler::RegisterReceivers(KZ::EventManager& events, uint8_t mask) {
    ToolMenuHandler::RegisterReceivers(events, uint8_t(mask | MenuMask::k_wrist));
}

// The caller receives ownership of the tree, while m_root keeps a plain pointer into it. That
// pointer is good only as long as the caller keeps the tree; SetDisabled drops it.
std::unique_ptr<KZ::GUIElement> MeshSelectorToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("MeshSelectorToolMenu.xml");
    m_root = root.get();
    CheckLayoutActions(m_root, "MeshSelectorToolMenu.xml", Actions());
    if (!m_root) return root;
    // The option's position is its meaning: 0 is lowest and 1 is highest, matching the `option >
    // 0` test in OnOpacityPrecedence. Reordering the texts means changing that test too.
    if (auto* radio = m_root->Find<KZ::GUIRadioButton>("mesh_opacity_radio_button"))
        radio->SetOptions(glm::ivec2(2, 1), Settings().GetBoolVariable("useHighestMeshTagOpacity") ? 1 : 0,
                          {"Use Lowest Tag Opacity", "Use Highest Tag Opacity"},
                          KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid"));
    if (Current()) RebuildTagList();
    return root;
}

void MeshSelectorToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_root = nullptr;
}

// Replaces all tag rows with fresh ones. Old rows go even when there is no project, which leaves
// the list empty. The build count rises on each call that finds a loaded menu, whether or not rows
// result.
void MeshSelectorToolMenuHandler::RebuildTagList() {
    if (!m_root) return;
    ++m_buildCount;
    auto* list = m_root->Find<KZ::GUIScrollWindow>(k_scrollWindow);
    if (list) {
        // Rows are gathered first and removed afterwards, so the child list is not changed while
        // ForEachChild walks it.
        std::vector<const KZ::GUIElement*> old;
        list->ForEachChild([&](KZ::GUIElement& child) {
            if (child.GetName() == "item_root") old.push_back(&child);
        });
        for (const KZ::GUIElement* row : old) {
            // Events are unregistered before the row leaves the list, while the pointer to it is
            // still good.
            const_cast<KZ::GUIElement*>(row)->UnregisterEvents();
            list->RemoveChild(row);
        }
    }
    VoxelProject* project = Current();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    const std::unique_ptr<KZ::GUIElement> rowTemplate = KZ::GUILoader::GetInstance().LoadDOC("MeshSelectorItemTemplate.xml");
    CheckLayoutActions(rowTemplate.get(), "MeshSelectorItemTemplate.xml", Actions());
    if (meshes && list && rowTemplate) {
        const std::vector<MeshSelection::TagRow> rows =
            MeshSelection::TagRows(meshes->GetTagOpacities(), meshes->GetSurfaceGlobalOpacity());
        for (const MeshSelection::TagRow& row : rows) {
            std::unique_ptr<KZ::GUIElement> item = rowTemplate->Clone();
            // This name marks the row for removal by the next rebuild; a row under another name
            // would stay and pile up.
            item->SetName("item_root");
            SetText(item->FindElement("tag_number"), row.number);
            SetText(item->FindElement("tag_name"), row.label);
            if (KZ::GUIElement* value = item->FindElement("opacity_value")) {
                SetText(value, row.value);
                // The label gets a name of its own per tag, so OnTagOpacity can find it from the
                // event's argument alone.
                value->SetName("opacity_value_" + row.tag);
            }
            if (auto* slider = item->Find<KZ::GUISlider>("mesh_tag_opacity_slider")) {
                slider->SetValue(row.sliderValue);
                // The unescaped tag is used here, as it is the key for storing the opacity and for
                // finding the dragged row; the escaped form is for display only.
                slider->SetArgument(row.tag);
            }
            if (row.top >= 0.0f) item->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, row.top);
            list->AddChild(std::move(item));
        }
        list->SetScrollEasing(0.3f);
        list->SetItemLength(MeshSelection::k_rowPoints);
        // The all-surfaces row counts too: with two tags there are three rows, making 3 x 165 =
        // 495 points.
        list->SetInternalLength(float(rows.size()) * MeshSelection::k_rowPoints);
        if (const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr()) set->ApplyTagOpacities();
    }
    // The new rows are not yet known to the event manager, so registration follows every rebuild,
    // on the mask of this hand's tool menu.
    if (KZ::EventManager* events = m_services->events ? m_services->events() : nullptr)
        m_root->RegisterEvents(*events, IsRight() ? MenuMask::k_rightTool : MenuMask::k_leftTool);
}

// Works down the tree level by level, hiding the siblings of the one branch that leads to the
// dragged slider. Calling it with `inProgress` false undoes all of it, so a drag has to end with
// such a call or the panels and displays stay hidden.
void MeshSelectorToolMenuHandler::SetOpacityFocus(const std::string& tag, bool inProgress) {
    if (VirtualDisplay* display = m_services->display ? m_services->display() : nullptr) {
        display->SetViewVisible(1, !inProgress);
        display->SetViewVisible(0, !inProgress);
    }
    MenuStateMachine* menus = m_services->menus ? m_services->menus() : nullptr;
    if (KZ::GUIElement* panel = menus ? menus->GetToolMenu() : nullptr) {
        // Used as the restored colour as well, so these outer panels are transparent both during
        // and after a drag; only the inner backgrounds get AccentFaint back.
        const glm::vec4 clear(0.0f);
        ChildrenVisibleExcept(panel, "Background", inProgress, clear);
        KZ::GUIElement* background = panel->FindElement("Background");
        const std::string content = IsRight() ? "ContentRight" : "ContentLeft";
        ChildrenVisibleExcept(background, content, inProgress, clear);
        ChildrenVisibleExcept(background ? background->FindElement(content) : nullptr,
                              IsRight() ? "UserContentRight" : "UserContentLeft", inProgress, clear);
    }
    if (!m_root) return;
    const glm::vec4 faint = KZ::GUILoader::GetInstance().GetColorVariable("AccentFaint");
    KZ::GUIElement* background = m_root->FindElement("mesh_selector_background");
    ChildrenVisibleExcept(background, "mesh_tags_background", inProgress, faint);
    ChildrenVisibleExcept(m_root->FindElement("mesh_tags_background"), k_scrollWindow, inProgress, faint);
    if (KZ::GUIElement* list = m_root->FindElement(k_scrollWindow))
        list->ForEachChild([&](KZ::GUIElement& row) {
            // During a drag a row without a slider is hidden like the rows of other tags.
            const auto* slider = row.Find<KZ::GUISlider>("mesh_tag_opacity_slider");
            row.SetVisible(!inProgress || (slider && slider->GetArgument() == tag));
        });
}

// The pair holds the right hand's flag first and the left hand's second. The right hand therefore
// writes (false, true), which raises the other flag and lowers its own, its panel being up to date
// already.
void MeshSelectorToolMenuHandler::RequestOtherHandRefresh() {
    VoxelProject* project = Current();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (meshes) meshes->SetMenuRefreshFlags(IsRight() ? std::make_pair(false, true) : std::make_pair(true, false));
}

const MeshSelectorToolMenuHandler::MenuTable& MeshSelectorToolMenuHandler::Actions() {
    using H = MeshSelectorToolMenuHandler;
    using E = MenuEvent;
    // Built once, on first use, and shared by both hands' handlers. The layout checks and
    // KnowsAction read the same table that dispatches the events, so an action added here is known
    // to all three.
    static const MenuTable s_table{
        {"mesh_tag_opacity", &H::OnTagOpacity},
        {"opacity_precedence", &H::OnOpacityPrecedence},
        {"wrist_selection_action", [](H& h, const E&) { h.RebuildTagList(); }},
    };
    return s_table;
}

bool MeshSelectorToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void MeshSelectorToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

void MeshSelectorToolMenuHandler::OnTagOpacity(const MenuEvent& event) {
    VoxelProject* project = Current();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (!meshes) return;
    // A slider sends per cent; anything that is not a number changes nothing, and a value
    // beyond the slider's ends is taken as that end.
    if (!std::isfinite(event.value)) return;
    // The finite test has to come first: a NaN compares false with both ends and would pass
    // through clamp unchanged.
    const float percent = std::clamp(event.value, 0.0f, 100.0f);
    const std::string& tag = event.argument;
    // Runs for every slider event, so the final one, with inProgress false, brings the hidden
    // elements back.
    SetOpacityFocus(tag, event.inProgress);
    if (m_root) SetText(m_root->FindElement("opacity_value_" + tag), MeshSelection::PercentText(percent));
    // Opacities are kept as fractions: a slider at 42.4 shows "42%" and stores 0.424. The last
    // argument of SaveTagOpacities is true only for the event that ends the drag.
    if (tag == MeshSelection::k_allSurfaces)
        meshes->SetSurfaceGlobalOpacity(percent * 0.01f);
    else
        meshes->SaveTagOpacities(tag, percent * 0.01f, !event.inProgress);
    if (const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr()) set->ApplyTagOpacities();
    // Up to here the work repeats with each movement, so the meshes follow the slider; the log
    // entry, the other panel's rebuild and the key frame come once per drag.
    if (event.inProgress) return;
    Print(LogInfo, "Tag opacity stored: %s %.3f", tag.c_str(), double(percent * 0.01f));
    RequestOtherHandRefresh();
    KeyFrameManager* keys = m_services->keys ? m_services->keys() : nullptr;
    if (keys && keys->GetKeyFrameTime(1) != std::make_pair(-1, -1)) keys->StoreWorldStateKeyFrame();
}

void MeshSelectorToolMenuHandler::OnOpacityPrecedence(const MenuEvent& event) {
    int32_t option = 0;
    // An argument that does not parse leaves both the setting and the meshes alone.
    if (!ParseMenuArgument(event, option)) return;
    Settings().SetBoolVariable("useHighestMeshTagOpacity", option > 0);
    Settings().SaveConfig();
    VoxelProject* project = Current();
    if (const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr) set->ApplyTagOpacities();
    RequestOtherHandRefresh();
}

// Without a project the list is rebuilt a single time rather than every frame, and
// m_builtWithoutProject is reset as soon as a project is back. With one, a rebuild happens only
// when this hand's refresh flag is up.
void MeshSelectorToolMenuHandler::Update(float) {
    VoxelProject* project = Current();
    if (!project) {
        if (!m_builtWithoutProject) {
            RebuildTagList();
            m_builtWithoutProject = true;
        }
        return;
    }
    m_builtWithoutProject = false;
    MeshManager* meshes = project->GetMeshManager();
    if (!meshes) return;
    std::pair<bool, bool> flags = meshes->GetMenuRefreshFlags();
    bool& own = IsRight() ? flags.first : flags.second;
    // While no menu is loaded the flag is left raised, so the request is still pending when one
    // appears.
    if (!own || !m_root) return;
    RebuildTagList();
    // `own` refers into the local copy of the pair, so the lowered flag takes effect only through
    // the write back below; the other hand's flag is returned as it was read.
    own = false;
    meshes->SetMenuRefreshFlags(flags);
}
