// The region menu's panel: its tabs, the region and mask lists and the widgets that show the
// settings. Rebuilt on request; the events and holds live in roitoolmenuhandler.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "configsettings/configsettings.h"
#include "meshes/meshset/meshmanager.h"
#include "regions/roimanager/roimanager.h"
#include "scene/scatterplot/visualization.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/octreedriver.h"
#include "kzframework/kzconstants.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"
#include "menustates/menuevent.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/toolpanel.h"

namespace {

// These four arrays run in parallel, and the index is the tab number kept in m_currentTab.
// RebuildMenu fills the Meshes widgets for tab 1, so reordering the entries means changing that
// test too.
const char* const k_tabs[3] = {"generalTab", "meshesTab", "segmentationTab"};
const char* const k_tabContents[3] = {"generalTabContent", "meshesTabContent", "segmentationTabContent"};
const char* const k_tabLabels[3] = {"GeneralLabel", "MeshesLabel", "SegmentationLabel"};
const char* const k_tabTitles[3] = {"General", "Meshes", "Segmentation"};
const ToolPanel::Tabs k_panelTabs{k_tabs, k_tabContents, k_tabLabels, k_tabTitles, 3};
// The position of a label is the mask edit mode it selects, because RebuildMenu passes
// GetMaskEditMode straight in as the selected index. Dilate has to stay last: HideLastOptions
// drops options from the end in block mode.
const std::vector<std::string> k_modeLabels = {"Paint", "Select", "Merge", "Delete", "Dilate"};
// Indexed by the dilateDirLock setting, so 0 picks the YZ-planes and 3 picks None.
const std::vector<std::string> k_directionLabels = {"YZ-planes", "XZ-planes", "XY-planes", "None"};
const std::vector<std::string> k_channelLabels = {"Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
const glm::vec4 k_optionColour(0.298f, 0.616f, 0.741f, 1.0f);

using ToolPanel::SetChecked;
using ToolPanel::SetColour;

void SetText(KZ::GUIElement* root, const char* name, const std::string& text) {
    ToolPanel::SetText(root ? root->FindElement(name) : nullptr, text);
}

// A null root or a name that the layout lacks is ignored, so callers can address widgets without
// checking for them first.
void Show(KZ::GUIElement* root, const char* name, bool shown) {
    if (KZ::GUIElement* element = root ? root->FindElement(name) : nullptr) element->SetVisible(shown);
}

// Shown and taking the pointer, or neither.
void ShowActive(KZ::GUIElement* root, const char* name, bool on) {
    if (KZ::GUIElement* element = root ? root->FindElement(name) : nullptr) {
        element->SetVisible(on);
        element->SetActive(on);
    }
}

// The element stays visible either way; the colour is what tells the user whether it takes the
// pointer.
void Enable(KZ::GUIElement* root, const char* name, bool on, const char* colour) {
    if (KZ::GUIElement* element = root ? root->FindElement(name) : nullptr) {
        element->SetActive(on);
        SetColour(element, colour);
    }
}

// The cast gives null both for a null element and for one that is not an input, so the result of
// FindElement can be passed in unchecked.
void SetArgument(KZ::GUIElement* element, const std::string& argument) {
    if (auto* input = dynamic_cast<KZ::GUIInputElement*>(element)) input->SetArgument(argument);
}

void SetSlider(KZ::GUIElement* root, const char* name, float value) {
    if (auto* slider = root ? root->Find<KZ::GUISlider>(name) : nullptr) slider->SetValue(value);
}

void SetRadio(KZ::GUIElement* root, const char* name, const std::vector<std::string>& labels, int selected) {
    auto* radio = root ? root->Find<KZ::GUIRadioButton>(name) : nullptr;
    // An empty list has to leave here, because the clamp below would get an upper bound of -1
    // under its lower bound of 0, which is undefined.
    if (!radio || labels.empty()) return;
    // A selection outside the labels goes to the nearest end: with two channel labels, a stored
    // channel of 3 selects index 1, and -1 selects index 0.
    radio->SetOptions(glm::ivec2(1, int(labels.size())), std::clamp(selected, 0, int(labels.size()) - 1), labels,
                      k_optionColour);
}

// The rows leave the event manager; the list itself stays registered, so that it still scrolls.
void EmptyList(KZ::GUIScrollWindow* list) {
    if (!list) return;
    // Events are unregistered before the rows are destroyed, so that the event manager is not left
    // with entries for deleted elements.
    list->ForEachChild([](KZ::GUIElement& row) { row.UnregisterEvents(); });
    list->DeleteChildren();
}

void FinishList(KZ::GUIScrollWindow& list, size_t rows) {
    // The scrollable length has to agree with the row offsets set by the fill methods: three rows
    // start at 0, 90 and 180 points and give a length of 270.
    list.SetInternalLength(float(rows) * RoiToolMenuHandler::k_rowLength);
    list.SetScrollEasing(0.2f);
    list.SetItemLength(RoiToolMenuHandler::k_rowLength);
}

}  // namespace

std::string RoiListName(int id) {
    char name[24];
    // The id is widened before the sign is dropped, since the absolute value of the smallest int
    // does not fit an int. Id 7 gives "#7", 0 gives "OV#0" and -3 gives "OV#3"; the longest result
    // is 13 characters and fits the buffer.
    snprintf(name, sizeof(name), id > 0 ? "#%lld" : "OV#%lld", std::llabs(static_cast<long long>(id)));
    return name;
}

std::vector<int> RoiMaskListTags(const std::vector<uint16_t>& present, uint16_t current) {
    std::vector<int> tags(present.begin(), present.end());
    // The current mask is listed even before any voxel carries it, so the user can still see which
    // one is selected. With 5 and 2 present and 3 current, the result is 2, 3, 5.
    if (std::find(tags.begin(), tags.end(), int(current)) == tags.end()) tags.push_back(current & 0xFF);
    std::sort(tags.begin(), tags.end());
    return tags;
}

std::string RoiMaskCountText(size_t count) {
    // Only a count of exactly one takes the singular, so an empty region reads "0 masks."
    return "<b>This ROI contains<n>" + std::to_string(count) + (count == 1 ? " mask.</b>" : " masks.</b>");
}

std::unique_ptr<KZ::GUIElement> RoiToolMenuHandler::LoadMenu() {
    if (RoiToolLogic* logic = Logic()) logic->RefreshMaskCounting(false, false);
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    std::unique_ptr<KZ::GUIElement> root = loader.LoadDOC(k_layout);
    // Ownership goes to the caller with the returned pointer, and m_root is only a view into that
    // tree. It must not be used after the tree is destroyed, which is why SetDisabled clears it.
    m_root = root.get();
    CheckLayoutActions(m_root, k_layout, Actions(), Commands());
    // Loaded here rather than at construction: the menu folder is set by then.
    if (!m_roiItemTemplate) {
        // Each template is loaded once and kept by the handler, outliving the menu root. The list
        // rows are clones of it, so a rebuild does not read the layout again.
        m_roiItemTemplate = loader.LoadDOC(k_roiItemLayout);
        CheckLayoutActions(m_roiItemTemplate.get(), k_roiItemLayout, Actions(), Commands());
    }
    if (!m_maskItemTemplate) {
        m_maskItemTemplate = loader.LoadDOC(k_maskItemLayout);
        CheckLayoutActions(m_maskItemTemplate.get(), k_maskItemLayout, Actions(), Commands());
    }
    if (!m_root) return root;
    // The segment count and compactness come from the members, so values chosen earlier survive a
    // reload of the menu. Their texts are written here as well, with the defaults showing as "100"
    // and "0.100".
    SetSlider(m_root, "segmentCountSlider", m_segmentCount);
    SetSlider(m_root, "segmentCompactnessSlider", m_compactness);
    // The two mesh sliders start at zero only until the Meshes tab is filled; FillMeshes then sets
    // them from the saved settings.
    SetSlider(m_root, "mc_smoothness_slider", 0.0f);
    SetSlider(m_root, "mc_depth_slider", 0.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", double(m_segmentCount));
    SetText(m_root, "segmentCountValue", text);
    std::snprintf(text, sizeof text, "%.3f", double(m_compactness));
    SetText(m_root, "segmentCompactnessValue", text);
    SelectTab(0);
    // SelectTab has just requested a rebuild. The request is withdrawn because the next line does
    // the work at once, and leaving it set would ask for the same rebuild again.
    m_rebuildMenu = false;
    RebuildMenu();
    return root;
}

void RoiToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // With the root forgotten, RebuildMenu returns at its first line and ShowProgress finds no
    // element, so both can still be called while the tool is out of the hand.
    if (disabled) m_root = nullptr;
}

void RoiToolMenuHandler::SelectTab(int tab) {
    m_currentTab = tab;
    // RebuildMenu fills only the widgets of the current tab, so the newly shown one may hold old
    // values until the requested rebuild has run.
    m_rebuildMenu = true;
    ToolPanel::ShowTab(m_root, k_panelTabs, tab);
}

void RoiToolMenuHandler::ShowProgress(const std::string& row, const char* bar, float percent) {
    // Cloned rows all contain bars of the same name, so the search starts inside the named row. An
    // empty row name searches the whole menu; a row that has gone from the list gives null and
    // nothing is drawn.
    KZ::GUIElement* holder = m_root && !row.empty() ? m_root->FindElement(row) : m_root;
    if (KZ::GUIElement* element = holder ? holder->FindElement(bar) : nullptr)
        element->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, std::clamp(percent, 0.0f, 100.0f));
}

void RoiToolMenuHandler::ReloadMaskPlot() {
    VoxelProject* project = Project();
    if (!project) return;
    auto& plots = project->GetMultivariateDataMap();
    const auto found = plots.find(VoxelProject::k_maskStatisticsPlotSource);
    // The plot is optional: with no entry for the mask statistics, or an empty one, there is
    // nothing to reload.
    if (found != plots.end() && found->second) found->second->ReloadFromROI();
}

// Widgets are set from the project, the region manager and the settings, each of which may be
// absent or at its default. The fill methods use m_root unchecked and rely on the test made here,
// so call them only through this method.
void RoiToolMenuHandler::RebuildMenu() {
    if (!m_root) return;
    VoxelProject* project = Project();
    ROIManager* roi = Roi();
    const std::shared_ptr<DenseVoxelRenderer> renderer = project ? project->GetDVR().lock() : nullptr;
    OctreeDriver* octree = project ? &project->GetOctreeDriver() : nullptr;
    // Block mode is kept in two forms. blockModeAny follows the renderer alone and governs whether
    // dilation is offered; blockMode also needs the region manager to be locked and governs what
    // can be edited or reset.
    const bool blockModeAny = renderer && renderer->IsMaskBlockMode();
    const bool locked = roi && roi->GetLocked();
    const bool blockMode = locked && blockModeAny;
    // Masks can be edited in a saved region with a positive id, or in block mode once the octree
    // level is fixed. Otherwise the mode buttons are hidden and take no input.
    const bool editable = (roi && roi->GetSelectedRoiID() > 0) || (blockMode && octree && octree->GetIsLevelFixed());
    const int mode = roi ? roi->GetMaskEditMode() : k_maskPaint;

    SetRadio(m_root, "roi_mask_mode_radio_button", k_modeLabels, mode);
    if (auto* radio = m_root->Find<KZ::GUIRadioButton>("roi_mask_mode_radio_button")) {
        // Mask blocks cannot dilate.
        radio->HideLastOptions(blockModeAny ? 1 : 0);
        radio->SetVisible(editable);
        radio->SetActive(editable);
    }
    // The count is held between 1 and the number of labels, so the iterator range below stays
    // inside k_channelLabels: no project gives one label, and six channels give four.
    const int channels = std::clamp(project ? project->GetChannelCount() : 1, 1, int(k_channelLabels.size()));
    SetRadio(m_root, "mask_dilate_channel_radio_button",
             std::vector<std::string>(k_channelLabels.begin(), k_channelLabels.begin() + channels),
             roi ? roi->GetMaskDilateChannel() : 0);
    SetRadio(m_root, "mask_dilate_direction_radio_button", k_directionLabels,
             Settings().GetIntVariable("dilateDirLock"));
    ShowActive(m_root, "dilate_mask_options", !blockModeAny && editable && mode == k_maskDilate);

    if (auto* scene = dynamic_cast<RoiToolScene*>(m_toolchain.GetScene())) scene->RefreshMaskDisplay(true, true);
    // Both lists are emptied on every rebuild, whichever tab is open, because the row methods only
    // append. Without this, each rebuild would add the same rows again.
    EmptyList(m_root->Find<KZ::GUIScrollWindow>("roi_list_container"));
    EmptyList(m_root->Find<KZ::GUIScrollWindow>("mask_list_container"));

    // Only the value 1 means the cube; any other stored value shows the sphere as chosen. The four
    // calls below colour the chosen pair and dim the other one.
    const bool cube = Settings().GetIntVariable("ROIBrushType") == 1;
    SetColour(m_root->FindElement(cube ? "cube_button" : "sphere_button"), "AccentDark");
    SetColour(m_root->FindElement(cube ? "cube_icon" : "sphere_icon"), "OffWhite");
    SetColour(m_root->FindElement(cube ? "sphere_button" : "cube_button"), "AccentDarker");
    SetColour(m_root->FindElement(cube ? "sphere_icon" : "cube_icon"), "InactiveLightGray");

    Show(m_root, "supervoxelLoadingIcon", m_services->jobs->supervoxelsRunning);
    Show(m_root, "MC_CheckboxList", project != nullptr);
    Show(m_root, "MC_Segmentation", project != nullptr);
    // Tab 1 is the only one with its own fill method. The General and Segmentation tabs both go
    // through FillGeneral.
    if (m_currentTab == 1)
        FillMeshes(project);
    else
        FillGeneral(project, roi, blockMode);
}

void RoiToolMenuHandler::FillGeneral(VoxelProject* project, ROIManager* roi, bool blockMode) {
    SetChecked(m_root, "dimensions_checkbox", Settings().GetBoolVariable("roiShowDimensions"));
    SetChecked(m_root, "mask_blank_checkbox", Settings().GetBoolVariable("maskBlank"));
    SetChecked(m_root, "erase_current_checkbox", Settings().GetBoolVariable("eraseCurrentMask"));
    SetChecked(m_root, "dilate_current_checkbox", Settings().GetBoolVariable("dilateCurrentMask"));
    if (roi) FillRoiRows(*roi);
    // The count text and the trim button are hidden first, and the branches below only turn them
    // on. A branch that skips the trim button, as when dilating, therefore leaves it hidden.
    Show(m_root, "mask_count_text", false);
    ShowActive(m_root, "trim_mask_button", false);
    if (!roi) {
        Enable(m_root, "roi_reset_button", false, "InactiveGray");
        Show(m_root, "mask_list_label", false);
        Show(m_root, "mask_list_background", false);
        return;
    }
    const int selected = roi->GetSelectedRoiID();
    const bool dilating = roi->GetMaskEditMode() == k_maskDilate;
    OctreeDriver* octree = project ? &project->GetOctreeDriver() : nullptr;
    // A negative id is a region saved for overlapping masks, the one case in which masks are
    // listed singly. The other cases show a count or nothing.
    if (selected < 0) {
        Enable(m_root, "roi_reset_button", true, "RedButton");
        if (project) FillMaskRows(*project, *roi);
        Show(m_root, "mask_list_label", true);
        Show(m_root, "mask_list_background", true);
        ShowActive(m_root, "trim_mask_button", true);
    } else if (selected > 0 || blockMode) {
        Enable(m_root, "roi_reset_button", true, "RedButton");
        Show(m_root, "mask_count_text", true);
        SetText(m_root, "mask_count_text", RoiMaskCountText(octree ? octree->GetMaskedTags().size() : 0));
        Show(m_root, "mask_list_label", false);
        Show(m_root, "mask_list_background", false);
        if (!dilating) ShowActive(m_root, "trim_mask_button", !blockMode || (octree && octree->GetIsLevelFixed()));
    } else {
        const std::shared_ptr<DenseVoxelRenderer> renderer = project ? project->GetDVR().lock() : nullptr;
        // Region 0 outside block mode has something to reset or trim only if the renderer holds
        // mask edits, so without them the reset button is greyed out.
        if (!renderer || !renderer->HasMaskEdits()) {
            Enable(m_root, "roi_reset_button", false, "InactiveGray");
            Show(m_root, "mask_list_label", false);
            Show(m_root, "mask_list_background", false);
        } else {
            Enable(m_root, "roi_reset_button", true, "RedButton");
            if (!dilating) ShowActive(m_root, "trim_mask_button", true);
        }
    }
}

void RoiToolMenuHandler::FillRoiRows(ROIManager& roi) {
    auto* list = m_root->Find<KZ::GUIScrollWindow>("roi_list_container");
    if (!list || !m_roiItemTemplate) return;
    // The services may provide no event manager. The rows are then still built and shown, but are
    // not connected to any events.
    KZ::EventManager* events = m_services->events ? m_services->events() : nullptr;
    const std::vector<ROIManager::RoiMeta> metas = roi.GetRoiList();
    const int selected = roi.GetSelectedRoiID();
    for (size_t k = 0; k < metas.size(); ++k) {
        const int id = metas[k].id;
        const std::string value = std::to_string(id);
        std::unique_ptr<KZ::GUIElement> row = m_roiItemTemplate->Clone();
        row->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, k_rowLength * float(k));
        KZ::GUIElement* button = row->FindElement("item_root");
        SetArgument(button, value);
        SetText(row.get(), "item_name", "<b>" + RoiListName(id) + "</b>");
        // The delete button carries the same id text as the row itself, so the command that arms a
        // deletion can tell which region it is for.
        SetArgument(row->FindElement("delete_item"), value);
        // Selection takes precedence over the kind of region: a selected overlapping-mask region
        // gets the accent colour, not the darker one.
        if (id == selected)
            SetColour(button, "Accent");
        else if (id < 0)
            SetColour(button, "AccentDarker");
        // The rename gives each clone a name of its own, such as "item_root_7", so that one row
        // can be found in the whole menu. It has to follow the lookup above, which still uses the
        // template's name.
        if (button) button->SetName("item_root_" + value);
        // Events are connected for this hand's menu only, and before the row is moved into the
        // list, since the pointer is null after the move.
        if (events) row->ConnectEvents(*events, m_rightHand ? MenuMask::k_rightTool : MenuMask::k_leftTool);
        list->AddChild(std::move(row));
    }
    FinishList(*list, metas.size());
}

void RoiToolMenuHandler::FillMaskRows(VoxelProject& project, ROIManager& roi) {
    auto* list = m_root->Find<KZ::GUIScrollWindow>("mask_list_container");
    if (!list || !m_maskItemTemplate) return;
    KZ::EventManager* events = m_services->events ? m_services->events() : nullptr;
    const uint16_t current = roi.GetMaskID();
    // The tags come back sorted, so a mask keeps its place relative to the others from one rebuild
    // to the next.
    const std::vector<int> tags = RoiMaskListTags(project.GetOctreeDriver().GetMaskedTags(), current);
    for (size_t k = 0; k < tags.size(); ++k) {
        const int tag = tags[k];
        const std::string value = std::to_string(tag);
        std::unique_ptr<KZ::GUIElement> row = m_maskItemTemplate->Clone();
        row->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, k_rowLength * float(k));
        KZ::GUIElement* button = row->FindElement("mask_root");
        SetArgument(button, value);
        SetText(row.get(), "mask_name", "<b>#" + value + "</b>");
        SetArgument(row->FindElement("delete_mask"), value);
        // The swatch takes its colour from the same tag index as the row; dividing by 255 turns
        // byte-range components into the 0 to 1 range, so 51 becomes 0.2.
        if (KZ::GUIElement* swatch = row->FindElement("mask_color"))
            swatch->m_renderProxy.SetColor(GetIndexedColorRGBA(MaskColourIndex(tag)) / 255.0f);
        if (tag == int(current)) SetColour(button, "Accent");
        if (button) button->SetName("mask_root_" + value);
        if (events) row->ConnectEvents(*events, m_rightHand ? MenuMask::k_rightTool : MenuMask::k_leftTool);
        list->AddChild(std::move(row));
    }
    FinishList(*list, tags.size());
}

void RoiToolMenuHandler::FillMeshes(VoxelProject* project) {
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    SetChecked(m_root, "positive_mask_checkbox", Settings().GetBoolVariable("positiveMask"));
    SetChecked(m_root, "components_checkbox", Settings().GetBoolVariable("mcConnectedComponents"));
    SetChecked(m_root, "simpl_checkbox", Settings().GetBoolVariable("mcSimpl"));
    SetChecked(m_root, "seg_checkbox", meshes && meshes->GetSegmentation());
    // The saved settings are copied into the members as well as the sliders, so opening this tab
    // replaces whatever values the members held.
    m_smoothness = Settings().GetFloatVariable("mcSmoothness");
    m_depth = Settings().GetFloatVariable("mcDepth");
    SetSlider(m_root, "mc_smoothness_slider", m_smoothness);
    SetSlider(m_root, "mc_depth_slider", m_depth);
    const std::shared_ptr<DenseVoxelRenderer> renderer = project ? project->GetDVR().lock() : nullptr;
    // In mask block mode with a fixed level, the highest resolution is not optional: the box shows
    // checked and cannot be changed, and the depth slider is hidden. The saved setting is left
    // alone and counts again once this no longer holds.
    const bool forced = project && project->GetOctreeDriver().GetIsLevelFixed() && renderer && renderer->IsMaskBlockMode();
    const bool highest = Settings().GetBoolVariable("mcHighestRes");
    SetChecked(m_root, "mc_highest_res_checkbox", forced || highest);
    if (auto* box = m_root->Find<KZ::GUICheckBox>("mc_highest_res_checkbox")) box->SetEnabled(!forced);
    Show(m_root, "mc_depth_slider", !forced && !highest);
    // Zero stands for no project, which keeps the segmentation choice inactive; an open project
    // counts as at least one channel.
    const int channels = project ? std::max(1, project->GetChannelCount()) : 0;
    if (KZ::GUIElement* segmentation = m_root->FindElement("MC_Segmentation")) segmentation->SetActive(channels == 1);
    KZ::GUIElement* list = m_root->FindElement("MC_CheckboxList");
    if (!project) {
        Show(m_root, "MC_CheckboxList", false);
        Show(m_root, "MC_Segmentation", false);
    } else if (channels > 1) {
        Show(m_root, "MC_Segmentation", false);
        Show(m_root, "MC_CheckboxList", true);
        const int channel = meshes ? meshes->GetChannel() : 0;
        // The list holds two children per channel, with the checkbox at the even index. With three
        // channels, children 0 to 5 are shown and 6 and 7 hidden; for channel 1, the checked box
        // is child 2.
        for (size_t i = 0; list && i < 8; ++i) {
            KZ::GUIElement* child = list->GetChild(i);
            if (!child) break;
            child->SetVisible(int(i / 2) < channels);
            if (auto* box = dynamic_cast<KZ::GUICheckBox*>(child)) box->SetChecked(int(i) == 2 * channel);
        }
    } else {
        Show(m_root, "MC_CheckboxList", false);
        Show(m_root, "MC_Segmentation", true);
    }
}

void RoiToolMenuHandler::UpdateSegmentLabel(VoxelProject& project) {
    MeshManager* meshes = project.GetMeshManager();
    if (!meshes || !meshes->GetSegmentation()) return;
    // m_segmentLabelShown makes the label change only when meshing starts or ends. The intensity
    // list is therefore counted once per run, and the text is cleared once when the mesh manager
    // is no longer busy.
    if (!m_segmentLabelShown && meshes->IsBusy()) {
        const size_t labels = project.GetOctreeDriver().GetIntensityList().size();
        SetText(m_root, "mc_seg_count_label", std::to_string(labels) + " meshes will be created.");
        m_segmentLabelShown = true;
    } else if (m_segmentLabelShown && !meshes->IsBusy()) {
        SetText(m_root, "mc_seg_count_label", "");
        m_segmentLabelShown = false;
    }
}
