/*
 * Fills one hand's cut-plane panel from the settings and the project's planes, and writes the
 * user's changes back to them. LoadMenu hands the panel's tree to its caller and keeps a bare
 * pointer, which SetDisabled clears. Menu events run through the Actions table, and the press that
 * starts a delete runs through Commands. Handlers that need the panel redrawn mark it dirty, and
 * the next Update rebuilds the shown tab; Update also times a held delete. Settings stored under a
 * hand's own key stay with that hand, while changes both hands show flag the other menu.
 */
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"

#include <cmath>
#include <cstdio>

#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/layoutactions.h"
#include "menustates/menuevent.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/cutplanetool/cutplanetoollogic.h"
#include "toolchain/toolpanel.h"

namespace {

// A plane index of the event, or -1 when the text is no index of the ten slots.
int PlaneIndex(const std::string& action, const std::string& text) {
    MenuEvent event;
    event.action = action;
    event.argument = text;
    int32_t index = -1;
    if (!ParseMenuArgument(event, index)) return -1;
    // The text "10" parses as a number but is refused here, since the last slot is 9; text that
    // does not parse has already returned -1 without this log line.
    if (index < 0 || index >= CutPlaneToolMenuHandler::k_planeCount) {
        Print(LogWarning, "Cut plane %d refused: the planes are 0 to %d", index, CutPlaneToolMenuHandler::k_planeCount - 1);
        return -1;
    }
    return index;
}

// The four arrays run in parallel: entry 0 is the settings tab and entry 1 the cuts tab.
// SelectTab, RebuildMenu and OnHandSlider use these positions as numbers, so a reordering must
// change them too.
const char* const k_tabs[2] = {"settingsTab", "cutsTab"};
const char* const k_tabContents[2] = {"settingsTabContent", "cutsTabContent"};
const char* const k_tabLabels[2] = {"SettingsLabel", "CutsLabel"};
const char* const k_tabTitles[2] = {"Settings", "Cuts"};
const ToolPanel::Tabs k_panelTabs{k_tabs, k_tabContents, k_tabLabels, k_tabTitles, 2};

using ToolPanel::SetChecked;
using ToolPanel::SetColour;
using ToolPanel::SetText;

// A slider and the value beside it, to three decimals.
void SetSliderValue(KZ::GUIElement* root, const std::string& stem, float value) {
    // No panel is loaded before LoadMenu or after SetDisabled. The stem names both elements:
    // "slab_width" finds "slab_width_slider" and "slab_width_value", and a width of 0.05 is
    // written as "0.050".
    if (!root) return;
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(root->FindElement(stem + "_slider"))) slider->SetValue(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(value));
    SetText(root->FindElement(stem + "_value"), text);
}

// The cast yields null for a missing element as well as for one that takes no argument, so callers
// can pass the result of FindElement unchecked.
void SetArgument(KZ::GUIElement* element, const std::string& argument) {
    if (auto* input = dynamic_cast<KZ::GUIInputElement*>(element)) input->SetArgument(argument);
}

// The bar is looked up below the given element, which is the renamed "item_root_<index>" button of
// a plane row; a row that is not in the list is ignored.
void SetProgress(KZ::GUIElement* row, float percent) {
    if (KZ::GUIElement* bar = row ? row->FindElement("delete_progress") : nullptr)
        bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, percent);
}

}  // namespace

CutPlaneToolMenuHandler::CutPlaneToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                 std::shared_ptr<const CutPlaneToolServices> services)
    : ToolComponent(&toolchain),
      ToolMenuHandler(tool, rightHand),
      m_toolchain(toolchain),
      m_services(std::move(services)),
      m_rightHand(rightHand),
      m_itemTemplate(KZ::GUILoader::GetInstance().LoadDOC(k_itemLayout)) {
    CheckLayoutActions(m_itemTemplate.get(), k_itemLayout, Actions(), Commands());
}

// Defined here because the header itself only declares KZ::GUIElement, and the unique_ptr holding
// the row template needs the full type to delete it.
CutPlaneToolMenuHandler::~CutPlaneToolMenuHandler() = default;

std::unique_ptr<KZ::GUIElement> CutPlaneToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    m_root = root.get();
    CheckLayoutActions(m_root, k_layout, Actions(), Commands());
    // SelectTab marks the panel dirty, but the rebuild follows at once. Restoring the earlier flag
    // saves a second rebuild in the next Update while keeping a change that was already waiting.
    const bool dirty = m_dirty;
    SelectTab(0);
    m_dirty = dirty;
    RebuildMenu();
    return root;
}

// The tree belongs to whoever took it from LoadMenu, so the pointer is dropped here before it can
// dangle; RebuildMenu then does nothing until the next LoadMenu.
void CutPlaneToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_root = nullptr;
}

// Asks for the project's frame only to learn whether there is one; the matrix itself is thrown
// away.
bool CutPlaneToolMenuHandler::HasProject() const {
    glm::mat4 frame(1.0f);
    return m_services->projectFrame && m_services->projectFrame(frame);
}

// Shows the tab's content but does not fill it: the dirty flag leaves that to the next Update, or
// to LoadMenu's own rebuild.
void CutPlaneToolMenuHandler::SelectTab(int tab) {
    m_currentTab = tab;
    m_dirty = true;
    ToolPanel::ShowTab(m_root, k_panelTabs, tab);
}

void CutPlaneToolMenuHandler::RebuildMenu() {
    if (!m_root || !m_toolchain.m_controller) return;
    // The rows go whichever tab is shown, and also when there is no project, which is how the list
    // empties after a project closes. Their events are unregistered first, while the rows still
    // exist.
    if (auto* list = m_root->Find<KZ::GUIScrollWindow>("cut_list_container")) {
        list->UnregisterEvents();
        list->DeleteChildren();
    }
    if (m_currentTab == 1)
        FillPlaneRows();
    else
        FillSettings();
}

void CutPlaneToolMenuHandler::FillPlaneRows() {
    SetChecked(m_root, "show_all_checkbox", Settings().GetBoolVariable("showAllPlanes"));
    auto* list = m_root->Find<KZ::GUIScrollWindow>("cut_list_container");
    if (!list || !HasProject() || !m_services->planes) return;
    // Loaded here again when the menu folder was not set at construction.
    if (!m_itemTemplate) {
        m_itemTemplate = KZ::GUILoader::GetInstance().LoadDOC(k_itemLayout);
        CheckLayoutActions(m_itemTemplate.get(), k_itemLayout, Actions(), Commands());
    }
    // The vector's positions are the slot numbers that selectPlane, removePlane and planeColor
    // take, so the loop skips empty slots without renumbering. With planes in slots 0 and 3, the
    // rows read #0 and #3 and lie at 0 and 270 points.
    const std::vector<glm::vec4> planes = m_services->planes();
    const int current = m_services->planeIndex ? m_services->planeIndex() : 0;
    KZ::EventManager* events = m_services->events ? m_services->events() : nullptr;
    for (size_t i = 0; i < planes.size() && m_itemTemplate; ++i) {
        // An all-zero plane marks an empty slot.
        if (planes[i] == glm::vec4(0.0f)) continue;
        const std::string index = std::to_string(i);
        std::unique_ptr<KZ::GUIElement> row = m_itemTemplate->Clone();
        // Rows keep their list place: an empty plane leaves a gap.
        row->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, k_rowLength * float(i));
        KZ::GUIElement* button = row->FindElement("item_root");
        // The slot number travels as text in the element's argument and comes back in the click or
        // delete event, where PlaneIndex parses it.
        SetArgument(button, index);
        SetArgument(row->FindElement("delete_item"), index);
        SetText(row->FindElement("item_name"), "<b>#" + index + "</b>");
        if (KZ::GUIElement* swatch = row->FindElement("item_color"))
            swatch->m_renderProxy.SetColor(m_services->planeColor ? m_services->planeColor(int(i)) / 255.0f
                                                                   : glm::vec4(1.0f));
        if (int(i) == current) SetColour(button, "Accent");
        // The clone's button is called "item_root" in every row, so it gets a name of its own once
        // the lookup above is done. CancelDelete and Update find the row's progress bar through
        // this name.
        if (button) button->SetName("item_root_" + index);
        if (events) row->ConnectEvents(*events, m_rightHand ? MenuMask::k_rightTool : MenuMask::k_leftTool);
        list->AddChild(std::move(row));
    }
    // The length counts empty slots too, because rows keep their slot's place: ten slots give 900
    // points. Counting only the filled ones would put the last rows beyond the scroll range.
    list->SetInternalLength(float(planes.size()) * k_rowLength);
    list->SetScrollEasing(0.2f);
    list->SetItemLength(k_rowLength);
}

// Keys built with Key() belong to this hand; "snapToAxis" has no suffix and is shared. Its value
// is also passed to this hand's logic, so a change made with the other hand arrives here through
// the rebuild.
void CutPlaneToolMenuHandler::FillSettings() {
    SetChecked(m_root, "slab_clipping_checkbox", Settings().GetBoolVariable(Key("useSlabClipping")));
    SetSliderValue(m_root, "slab_width", Settings().GetFloatVariable(Key("slabWidth")));
    SetChecked(m_root, "show_patch_checkbox", Settings().GetBoolVariable(Key("showPatch")));
    SetChecked(m_root, "orthogonal_patch_checkbox",
               HasProject() && m_services->orthogonalPatches && m_services->orthogonalPatches());
    SetSliderValue(m_root, "patch_size", Settings().GetFloatVariable(Key("slicePatchSize")));
    const bool snap = Settings().GetBoolVariable("snapToAxis");
    SetChecked(m_root, "snap_to_axis_checkbox", snap);
    if (auto* logic = m_toolchain.GetComponent<CutPlaneLogic>()) logic->SetSnapToAxis(snap);
}

// The width is remembered even when no panel is loaded, so GetShownWidth does not depend on the
// menu being open.
void CutPlaneToolMenuHandler::SetSlabWidthDisplay(float width) {
    m_shownWidth = width;
    SetSliderValue(m_root, "slab_width", width);
}

void CutPlaneToolMenuHandler::SetShowPatchChecked(bool on) {
    m_patchChecked = on;
    SetChecked(m_root, "show_patch_checkbox", on);
}

void CutPlaneToolMenuHandler::SetSlabClippingChecked(bool on) {
    m_slabChecked = on;
    SetChecked(m_root, "slab_clipping_checkbox", on);
}

// Appends the hand: "slabWidth" becomes "slabWidthR" or "slabWidthL". The pointer refers to m_key
// and holds only until the next call, so two results must not be used in one expression.
const char* CutPlaneToolMenuHandler::Key(const char* stem) {
    m_key = std::string(stem) + (m_rightHand ? "R" : "L");
    return m_key.c_str();
}

void CutPlaneToolMenuHandler::SetDirty() {
    m_dirty = true;
    if (m_services->flagMenus) m_services->flagMenus(true, true);
}

// The service takes the right flag first, then the left: the right hand sends (false, true) and
// the left hand (true, false).
void CutPlaneToolMenuHandler::FlagOtherHand() {
    if (m_services->flagMenus) m_services->flagMenus(!m_rightHand, m_rightHand);
}

void CutPlaneToolMenuHandler::CancelDelete() {
    if (m_pendingDelete < 0) return;
    // The bar is reset before the index is cleared, because the row's name is built from that
    // index.
    if (m_root) SetProgress(m_root->FindElement("item_root_" + std::to_string(m_pendingDelete)), 0.0f);
    m_pendingDelete = -1;
    m_deleteProgress = 0.0f;
}

// "delete_item" stands in both tables: the press arrives as a command and arms the delete, the
// release arrives as a menu event and cancels it.
const CutPlaneToolMenuHandler::CommandTable& CutPlaneToolMenuHandler::Commands() {
    static const CommandTable s_table{
        {"delete_item", &CutPlaneToolMenuHandler::ArmDelete},
    };
    return s_table;
}

const CutPlaneToolMenuHandler::MenuTable& CutPlaneToolMenuHandler::Actions() {
    using H = CutPlaneToolMenuHandler;
    using E = MenuEvent;
    static const MenuTable s_table{
        {"settingsTab", [](H& h, const E&) { h.SelectTab(0); }},
        {"cutsTab", [](H& h, const E&) { h.SelectTab(1); }},
        {"select_cut", &H::OnSelectCut},
        {"show_all", &H::OnShowAll},
        // The delete button's release from the controller that pressed it ends the hold.
        {"delete_item", [](H& h, const E& e) { if (e.pointer == h.m_pendingController) h.CancelDelete(); }},
        {"slab_clipping", &H::OnSlabClipping},
        {"head_slab", [](H& h, const E& e) {
             if (h.HasProject() && h.m_services->setHeadSlab) h.m_services->setHeadSlab(e.checked, h.m_rightHand);
         }},
        {"orthogonal_patches", &H::OnOrthogonalPatches},
        {"slab_width", [](H& h, const E& e) { h.OnHandSlider(e, true); }},
        {"cut_patch_size", [](H& h, const E& e) { h.OnHandSlider(e, false); }},
        {"data_patch", &H::OnDataPatch},
        {"snap_to_axis", &H::OnSnapToAxis},
    };
    return s_table;
}

bool CutPlaneToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name) || Commands().Knows(name); }

void CutPlaneToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

// Looked up on each use and null when the tool has no such component, so callers test it.
CutPlaneLogic* CutPlaneToolMenuHandler::Logic() const { return m_toolchain.GetComponent<CutPlaneLogic>(); }

void CutPlaneToolMenuHandler::OnSelectCut(const MenuEvent& event) {
    const bool project = HasProject();
    const int index = PlaneIndex(event.action, event.argument);
    if (!project || index < 0) return;
    if (m_services->selectPlane) m_services->selectPlane(index);
    // Only marked here: the list, with the clicked row in it, is replaced by the next Update and
    // not while its click is being handled.
    m_dirty = true;
    FlagOtherHand();
}

void CutPlaneToolMenuHandler::OnShowAll(const MenuEvent& event) {
    Settings().SetBoolVariable("showAllPlanes", event.checked);
    Settings().SaveConfig();
    if (CutPlaneLogic* logic = Logic()) logic->SetShowAllPlanes(event.checked);
    m_dirty = true;
    FlagOtherHand();
}

// The setting is this hand's own, so the other menu is not flagged; the logic is told directly so
// that its radial icon follows.
void CutPlaneToolMenuHandler::OnSlabClipping(const MenuEvent& event) {
    Settings().SetBoolVariable(Key("useSlabClipping"), event.checked);
    Settings().SaveConfig();
    m_slabChecked = event.checked;
    if (CutPlaneLogic* logic = Logic()) logic->SetSlabClippingIcon(event.checked);
}

void CutPlaneToolMenuHandler::OnOrthogonalPatches(const MenuEvent& event) {
    if (!HasProject()) return;
    if (m_services->setOrthogonalPatches) m_services->setOrthogonalPatches(event.checked);
    m_dirty = true;
    FlagOtherHand();
}

void CutPlaneToolMenuHandler::OnHandSlider(const MenuEvent& event, bool width) {
    // A slider that sends no number leaves the setting; one of a hidden tab is stale.
    if (!std::isfinite(event.value) || event.value < 0.0f || m_currentTab != 0) return;
    Settings().SetFloatVariable(Key(width ? "slabWidth" : "slicePatchSize"), event.value);
    Settings().SaveConfig();
    if (width) m_shownWidth = event.value;
    SetSliderValue(m_root, width ? "slab_width" : "patch_size", event.value);
}

void CutPlaneToolMenuHandler::OnDataPatch(const MenuEvent& event) {
    Settings().SetBoolVariable(Key("showPatch"), event.checked);
    Settings().SaveConfig();
    m_patchChecked = event.checked;
}

void CutPlaneToolMenuHandler::OnSnapToAxis(const MenuEvent& event) {
    Settings().SetBoolVariable("snapToAxis", event.checked);
    Settings().SaveConfig();
    if (CutPlaneLogic* logic = Logic()) logic->SetSnapToAxis(event.checked);
    m_dirty = true;
    FlagOtherHand();
}

void CutPlaneToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Commands().Dispatch(*this, event);
}

void CutPlaneToolMenuHandler::ArmDelete(const ToolCommandEvent& event) {
    const int index = PlaneIndex(event.action, event.argument);
    // A new press drops an earlier hold even when its own index is refused, so at most one plane
    // is pending and its time starts from zero.
    CancelDelete();
    if (index < 0) return;
    m_pendingDelete = index;
    m_pendingController = event.pointer;
}

void CutPlaneToolMenuHandler::Update(float dt) {
    if (!HasProject()) {
        // The panel empties once when the project goes, then stays as it is.
        if (!m_rebuiltWithoutProject) RebuildMenu();
        m_rebuiltWithoutProject = true;
        return;
    }
    m_rebuiltWithoutProject = false;
    SetChecked(m_root, "head_slab_checkbox", m_services->headSlabOn && m_services->headSlabOn(m_rightHand));
    // A change made by the other hand or by the logic.
    if (m_services->takeMenuFlag && m_services->takeMenuFlag(m_rightHand)) m_dirty = true;
    if (m_dirty) {
        m_dirty = false;
        RebuildMenu();
    }
    if (m_pendingDelete < 0) return;
    // A NaN would make the threshold test below false and delete the plane at once; a negative
    // time would run the bar backwards.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    m_deleteProgress += dt;
    const DefaultToolDevices* devices = m_toolchain.GetDevices();
    // Pointer 0 is the primary controller, any other number the secondary one. The trigger itself
    // is watched, so the hold also ends when the release does not reach the button.
    const KZ::VR::IControllerPtr watched =
        devices ? (m_pendingController != 0 ? devices->GetSecondaryController() : devices->GetPrimaryController())
                : nullptr;
    if (!IsButtonPressed(watched, KZ::VR::ButtonTrigger)) {
        CancelDelete();
        return;
    }
    // The second addition of the frame: with a dt of 0.1 the first frame brings the progress to
    // 0.2 and the bar to 20 percent.
    m_deleteProgress += dt;
    if (m_deleteProgress <= k_deleteThreshold) {
        if (m_root)
            SetProgress(m_root->FindElement("item_root_" + std::to_string(m_pendingDelete)),
                        100.0f * m_deleteProgress / k_deleteThreshold);
        return;
    }
    const int index = m_pendingDelete;
    // Read before the removal, so that the comparison below is with the plane selected while the
    // button was held.
    const int current = m_services->planeIndex ? m_services->planeIndex() : 0;
    if (m_services->removePlane) m_services->removePlane(index);
    // Sharing and saving come after the removal, so both work on the list without the plane.
    if (m_services->sharePlanes && m_services->planes) m_services->sharePlanes(m_services->planes());
    if (m_services->savePlanes) m_services->savePlanes();
    if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
    if (current == index && m_services->selectPlane) m_services->selectPlane(0);
    // Clearing the pending index keeps a trigger that is still held from deleting again in the
    // next frame.
    CancelDelete();
    RebuildMenu();
    FlagOtherHand();
}
