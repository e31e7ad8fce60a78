/*
 * Turns the events of the region tool's panel into changes of the region manager, mesh manager,
 * renderer and stored settings. Deletions, trimming, meshes and supervoxels do not run on their
 * event: a command arms a hold, and Update advances it from frame to frame while the trigger is
 * down, then fires or cancels it. Supervoxels go on as a task: a worker reads and segments the
 * region, and a completion writes the labels into the mask if project and region are still those
 * of the launch. Both hands' panels work on one region manager, whose pair of dirty flags tells
 * each hand to rebuild.
 */
#include "toolchain/components/roitool/roitoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "configsettings/configsettings.h"
#include "meshes/meshset/meshmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "voxels/imageprocessing/supervoxels/supervoxels.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/namedvalues.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolthreshold.h"
#include "toolchain/toolpanel.h"


namespace {

// Modes are numbered from 0, so 5 admits 0 to 4. OnMaskMode refuses other numbers before they
// reach the region manager.
constexpr int k_modeCount = 5;
constexpr int k_directionCount = 4;

// The panel's brush buttons send their brush's name; the setting keeps its number.
constexpr NamedValue<int> k_brushTypes[] = {{"Sphere", 0}, {"Cube", 1}};

// Render parameters whose change leaves every mask count as it was: the masks are not counted again.
constexpr std::string_view k_countBlindParameters[] = {"Stride"};

bool Finite(float v) { return std::isfinite(v); }

// Ids arrive as menu text, so they are looked up here before a region is selected or deleted. An
// empty list refuses every id.
bool IsListed(const ROIManager& roi, int id) {
    for (const ROIManager::RoiMeta& meta : roi.GetRoiList())
        if (meta.id == id) return true;
    return false;
}

}  // namespace

// The services must not be null: the lookups below follow the pointer, and later its jobs record,
// without a test. The functions inside may be empty and are tested before each call.
RoiToolMenuHandler::RoiToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                       std::shared_ptr<const RoiToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

// The completion in LaunchSupervoxels holds m_alive weakly and takes its expiry to mean that this
// handler is gone. A strong copy kept elsewhere would let the completion use a destroyed handler.
RoiToolMenuHandler::~RoiToolMenuHandler() { *m_alive = false; }

// Looked up on each call and not cached, so that a change of project is followed. The result may
// be null, and callers must test it.
ROIManager* RoiToolMenuHandler::Roi() const { return m_services->roi ? m_services->roi() : nullptr; }

VoxelProject* RoiToolMenuHandler::Project() const { return m_services->project ? m_services->project() : nullptr; }

RoiToolLogic* RoiToolMenuHandler::Logic() const { return m_toolchain.GetComponent<RoiToolLogic>(); }

// The text is passed as an argument of a fixed format, so a percent sign in it prints as it
// stands. The note is kept and logged even where no notify function is set.
void RoiToolMenuHandler::Note(const std::string& text) {
    m_lastNote = text;
    Print(LogInfo, "%s", text.c_str());
    if (m_services->notify) m_services->notify(text);
}

void RoiToolMenuHandler::SetConfigBool(const char* key, bool value) {
    Settings().SetBoolVariable(key, value);
    Settings().SaveConfig();
}

// The pair is ordered right hand, left hand: a right-hand panel passes {false, true} and so marks
// the left one. A handler asks for its own rebuild through m_rebuildMenu.
void RoiToolMenuHandler::NotifyOtherHand() {
    if (ROIManager* roi = Roi()) roi->SetAreMenusDirty({!m_rightHand, m_rightHand});
}

// Each value is taken on its own: a NaN or infinite one keeps the former value while the others
// still apply. Nothing is clamped here; OnMeshSlider limits what comes from the panel.
void RoiToolMenuHandler::SetSliders(float smoothness, float depth, float segmentCount, float compactness) {
    if (Finite(smoothness)) m_smoothness = smoothness;
    if (Finite(depth)) m_depth = depth;
    if (Finite(segmentCount)) m_segmentCount = segmentCount;
    if (Finite(compactness)) m_compactness = compactness;
}

void RoiToolMenuHandler::OnProjectChanged() {
    if (RoiToolLogic* logic = Logic()) logic->ResetInteraction();
}

// The id names the list row whose bar is emptied, so callers pass the pending one. It must be read
// before this call, which sets m_pendingRoiDeletion back to 0.
void RoiToolMenuHandler::CancelRoiDeletion(int id) {
    // Nothing pending is told by the flag: region 0 is a region too.
    if (!m_roiDeletionPending) return;
    m_pendingRoiDeletion = 0;
    m_roiDeletionPending = false;
    m_roiDeletionHoldTime = 0.0f;
    ShowProgress("item_root_" + std::to_string(id), "delete_progress", 0.0f);
}

// Here -1 means that nothing is pending; no extra flag is needed because the ids that can be armed
// start at 1. Cancelling again with the pending id returns at once.
void RoiToolMenuHandler::CancelMaskDeletion(int id) {
    if (id == -1) return;
    m_pendingMaskDeletion = -1;
    m_maskDeletionHoldTime = 0.0f;
    ShowProgress("mask_root_" + std::to_string(id), "delete_mask_progress", 0.0f);
}

// The flag decides whether Update advances the hold. The time is cleared with it, so that the next
// hold starts from zero and not from a half-filled bar.
void RoiToolMenuHandler::CancelMeshCountdown() {
    m_meshCountdown = false;
    m_meshHoldTime = 0.0f;
    ShowProgress("", "launch_countdown_progress", 0.0f);
}

void RoiToolMenuHandler::CancelTrimCountdown() {
    m_trimCountdown = false;
    m_trimHoldTime = 0.0f;
    ShowProgress("", "trim_mask_progress", 0.0f);
}

void RoiToolMenuHandler::CancelSupervoxelCountdown() {
    m_supervoxelCountdown = false;
    m_supervoxelHoldTime = 0.0f;
    ShowProgress("", "launch_supervoxel_progress", 0.0f);
}

// Ends the holds that belong to the open tab as soon as the trigger is released. Trim and
// supervoxel holds are not ended here; Update hands the trigger state to AdvanceHold for them. The
// result is false in every case.
bool RoiToolMenuHandler::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonTrigger) return false;
    if (m_currentTab == 1) CancelMeshCountdown();
    if (m_currentTab == 0) {
        CancelMaskDeletion(m_pendingMaskDeletion);
        CancelRoiDeletion(m_pendingRoiDeletion);
    }
    return false;
}

// These entries arm a hold and do not carry out the action; Update does that when the hold is
// full. The table is built once, at the first call, and shared by all handlers, which is why
// Dispatch is given the handler to act on.
const RoiToolMenuHandler::CommandTable& RoiToolMenuHandler::Commands() {
    static const CommandTable s_table{
        {"create_mesh", &RoiToolMenuHandler::ArmMesh},
        {"delete_item", &RoiToolMenuHandler::ArmRoiDeletion},
        {"delete_mask", &RoiToolMenuHandler::ArmMaskDeletion},
        {"trim_current_mask", &RoiToolMenuHandler::ArmTrim},
        {"create_supervoxels", &RoiToolMenuHandler::ArmSupervoxels},
    };
    return s_table;
}

const RoiToolMenuHandler::MenuTable& RoiToolMenuHandler::Actions() {
    using H = RoiToolMenuHandler;
    using E = MenuEvent;
    // Five names stand both here and in Commands: as a tool command they arm a hold, as a menu
    // event they end it. A new held command needs an entry in each table and a step in Update.
    static const MenuTable s_table{
        {"generalTab", [](H& h, const E&) { h.SelectTab(0); }},
        {"meshesTab", [](H& h, const E&) { h.SelectTab(1); }},
        {"segmentationTab", [](H& h, const E&) { h.SelectTab(2); }},
        {"roi", &H::OnSelectRoi},
        {"mask", &H::OnSelectMask},
        {"show_dimensions", [](H& h, const E& e) { h.ToggleSetting("roiShowDimensions", e.checked); }},
        {"mask_blank", [](H& h, const E& e) { h.ToggleSetting("maskBlank", e.checked); }},
        {"erase_current", [](H& h, const E& e) { h.ToggleSetting("eraseCurrentMask", e.checked); }},
        {"dilate_current", [](H& h, const E& e) { h.ToggleSetting("dilateCurrentMask", e.checked); }},
        {"positive_mask", [](H& h, const E& e) { h.ToggleSetting("positiveMask", e.checked); }},
        {"simplify_mesh", [](H& h, const E& e) { h.ToggleSetting("mcSimpl", e.checked); }},
        {"show_data_size", &H::OnShowDataSize},
        {"deselect_roi", &H::OnDeselectRoi},
        {"MC_Chn", &H::OnMeshChannel},
        {"mc_segmentations", &H::OnMeshSegmentations},
        {"separate_components", &H::OnSeparateComponents},
        {"mc_highest_res", &H::OnHighestResolution},
        {"mc_sliders", &H::OnMeshSlider},
        // The menu event of a held command's button ends that command's hold when it comes from
        // the arming controller.
        {"create_mesh", [](H& h, const E& e) { if (h.FromArming(e)) h.CancelMeshCountdown(); }},
        {"trim_current_mask", [](H& h, const E& e) { if (h.FromArming(e)) h.CancelTrimCountdown(); }},
        {"delete_item", [](H& h, const E& e) {
             // A menu event from the other controller must not end a hold it did not start. Both
             // kinds of deletion are cancelled, and a cancel with nothing pending returns early.
             if (!h.FromArming(e)) return;
             h.CancelMaskDeletion(h.m_pendingMaskDeletion);
             h.CancelRoiDeletion(h.m_pendingRoiDeletion);
         }},
        {"delete_mask", [](H& h, const E& e) { if (h.FromArming(e)) h.CancelMaskDeletion(h.m_pendingMaskDeletion); }},
        {"create_supervoxels", [](H& h, const E& e) { if (h.FromArming(e)) h.CancelSupervoxelCountdown(); }},
        {"Brush", &H::OnBrush},
        {"select_mask_mode", &H::OnMaskMode},
        {"select_dilate_channel", &H::OnDilateChannel},
        {"select_dilate_direction", &H::OnDilateDirection},
        {"compactness", [](H& h, const E& e) { h.SetSupervoxelValue(e, false); }},
        {"segmentCount", [](H& h, const E& e) { h.SetSupervoxelValue(e, true); }},
        // Render changes made in the other menus: mask counts follow them once a drag ends (a
        // preset is applied at once).
        {"slider_action", [](H& h, const E& e) { h.RecountAfterRenderChange(e, false); }},
        {"double_slider_action", [](H& h, const E& e) { h.RecountAfterRenderChange(e, false); }},
        {"checkbox_channel_select", [](H& h, const E& e) { h.RecountAfterRenderChange(e, false); }},
        {"wrist_selection_action", [](H& h, const E& e) { h.RecountAfterRenderChange(e, false); }},
        {"shader_preset", [](H& h, const E& e) { h.RecountAfterRenderChange(e, true); }},
    };
    return s_table;
}

// A name counts as known if either table has it, since a panel button may send a menu event, a
// tool command or both.
bool RoiToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name) || Commands().Knows(name); }

void RoiToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Commands().Dispatch(*this, event);
}

void RoiToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& e) {
    ToolMenuHandler::EventReceiver_OnEvent(e);
    Actions().Dispatch(*this, e);
}

// The project hands out a weak pointer. The locked copy keeps the renderer alive while the caller
// holds it, and is null without a project or once the renderer is gone.
std::shared_ptr<DenseVoxelRenderer> RoiToolMenuHandler::Renderer() const {
    VoxelProject* project = Project();
    return project ? project->GetDVR().lock() : nullptr;
}

// One arming controller is remembered for all holds, namely that of the command armed last. Update
// reads the trigger of the same controller.
bool RoiToolMenuHandler::FromArming(const MenuEvent& e) const { return e.pointer == m_commandController; }

// Only the tab and the presence of a region manager are tested here. Whether the region is valid
// and locked and the mesh manager idle is tested in LaunchMeshes, because it can change during the
// hold.
void RoiToolMenuHandler::ArmMesh(const ToolCommandEvent& event) {
    if (m_currentTab != 1 || !Roi()) return;
    m_meshCountdown = true;
    m_meshHoldTime = 0.0f;
    m_commandController = event.pointer;
}

// Warns by itself, so callers just return on false and must not use the id then.
bool RoiToolMenuHandler::ParseDeletionId(const ToolCommandEvent& event, int& id) {
    if (ParseMenuInteger(event.argument, id)) return true;
    Print(LogWarning, "Region menu: '%s' is no id to delete", event.argument.c_str());
    return false;
}

void RoiToolMenuHandler::ArmRoiDeletion(const ToolCommandEvent& event) {
    ROIManager* roi = Roi();
    int id = 0;
    if (!ParseDeletionId(event, id)) return;
    // Only a listed region; 0 is one too (the first saved for overlapping masks).
    if (!roi || !IsListed(*roi, id)) {
        Print(LogWarning, "Region menu: no region %d to delete", id);
        return;
    }
    // Ends an earlier hold before the new id is stored. If region 3 was half held and 5 is armed,
    // the bar of row 3 empties and 5 starts from zero.
    CancelRoiDeletion(m_pendingRoiDeletion);
    m_pendingRoiDeletion = id;
    m_roiDeletionPending = true;
    m_commandController = event.pointer;
}

void RoiToolMenuHandler::ArmMaskDeletion(const ToolCommandEvent& event) {
    int id = 0;
    if (!ParseDeletionId(event, id)) return;
    // 0 is no mask, and ids above 65535 would not fit the 16-bit id that DeleteMask passes to the
    // renderer.
    if (id < 1 || id > 0xFFFF) return;
    CancelMaskDeletion(m_pendingMaskDeletion);
    m_pendingMaskDeletion = id;
    m_commandController = event.pointer;
}

void RoiToolMenuHandler::ArmTrim(const ToolCommandEvent& event) {
    m_trimCountdown = true;
    m_trimHoldTime = 0.0f;
    m_commandController = event.pointer;
}

void RoiToolMenuHandler::ArmSupervoxels(const ToolCommandEvent& event) {
    ROIManager* roi = Roi();
    // The running flag sits in the shared jobs record, so a run started by one hand also keeps the
    // other from arming a second.
    if (m_currentTab != 2 || !roi || !roi->GetLocked() || m_services->jobs->supervoxelsRunning) return;
    m_supervoxelCountdown = true;
    m_supervoxelHoldTime = 0.0f;
    m_commandController = event.pointer;
}

void RoiToolMenuHandler::OnSelectRoi(const MenuEvent& e) {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    int id = 0;
    if (!roi || !ParseMenuInteger(e.argument, id)) return;
    // An id the list does not hold would deselect the region: refused instead.
    if (!IsListed(*roi, id)) {
        Print(LogWarning, "Region menu: no region %d to select", id);
        return;
    }
    CancelMaskDeletion(m_pendingMaskDeletion);
    // Dilation is stopped before the selection changes, so that it does not go on growing while
    // another region is chosen.
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer()) renderer->StopDilation();
    // A listed region with a negative id also sets painting back: the mask id is capped at 16, so
    // 40 becomes 16 while 5 stays 5, and the edit mode returns to paint. Both hands' menus show
    // these values, hence both are marked.
    if (id < 0) {
        const uint16_t mask = std::min<uint16_t>(roi->GetMaskID(), 16);
        if (project)
            project->SetMaskID(mask, true);
        else
            roi->SetMaskID(mask);
        roi->SetMaskEditMode(k_maskPaint);
        roi->SetAreMenusDirty({true, true});
    }
    roi->SelectRoiByID(id);
    // Shared after the selection, so that the corners sent are read from the region manager once
    // the new region is selected.
    if (m_services->shareRoi) m_services->shareRoi(roi->GetMin(), roi->GetMax(), true, id < 0);
    m_rebuildMenu = true;
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnSelectMask(const MenuEvent& e) {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    int id = 0;
    if (!roi || !ParseMenuInteger(e.argument, id)) return;
    // A mask id is one byte in the lists and the strokes; 0 is no mask.
    if (id < 1 || id > 255) {
        Print(LogWarning, "Region menu: mask %d refused: masks are 1 to 255", id);
        return;
    }
    if (project)
        project->SetMaskID(uint16_t(id), false);
    else
        roi->SetMaskID(uint16_t(id));
    // The own menu is rebuilt by the next Update and not inside the event, whose element may
    // belong to the panel being rebuilt.
    m_rebuildMenu = true;
    NotifyOtherHand();
}

void RoiToolMenuHandler::ToggleSetting(const char* key, bool value) {
    SetConfigBool(key, value);
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnShowDataSize(const MenuEvent& e) {
    if (ROIManager* roi = Roi()) roi->SetShowDataSize(e.checked);
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnDeselectRoi(const MenuEvent&) {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    if (!roi) return;
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer()) renderer->StopDilation();
    roi->SelectRoiByID(0);
    ReloadMaskPlot();
    if (m_services->refreshToolList) m_services->refreshToolList();
    // Edited mask blocks are written when the region is left; without a project there is no octree
    // driver to ask.
    if (project) project->GetOctreeDriver().SaveEditedMaskBlocks();
    m_rebuildMenu = true;
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnMeshChannel(const MenuEvent& e) {
    VoxelProject* project = Project();
    int channel = 0;
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (!meshes || !ParseMenuInteger(e.argument, channel)) return;
    // A count of 0 is taken as 1, so channel 0 is accepted. Channels count from 0 here but from 1
    // in the warning: argument 3 in a project of three channels is refused as channel 4.
    const int channels = std::max(1, project->GetChannelCount());
    if (channel < 0 || channel >= channels) {
        Print(LogWarning, "Region menu: mesh channel %d refused: the project has %d", channel + 1, channels);
        return;
    }
    meshes->SetChannel(channel);
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnMeshSegmentations(const MenuEvent& e) {
    VoxelProject* project = Project();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (!meshes) return;
    meshes->SetSegmentation(e.checked);
    // Meshes by segmentation and separate components exclude each other: switching one on switches
    // the other off, here and in OnSeparateComponents. Switching one off leaves the other alone.
    // The rebuild lets the other checkbox follow.
    if (e.checked) {
        SetConfigBool("mcConnectedComponents", false);
        m_rebuildMenu = true;
    }
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnSeparateComponents(const MenuEvent& e) {
    SetConfigBool("mcConnectedComponents", e.checked);
    VoxelProject* project = Project();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    // The rebuild is asked for only if segmentation was really on, since otherwise no other
    // control of the panel changes.
    if (e.checked && meshes && meshes->GetSegmentation()) {
        meshes->SetSegmentation(false);
        m_rebuildMenu = true;
    }
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnHighestResolution(const MenuEvent& e) {
    SetConfigBool("mcHighestRes", e.checked);
    // The depth slider is hidden while the highest resolution is chosen. The panel may not be
    // built yet, so both the root and the element are tested.
    if (KZ::GUIElement* depth = m_root ? m_root->FindElement("mc_depth_slider") : nullptr) depth->SetVisible(!e.checked);
    NotifyOtherHand();
}

// A value that is not finite is refused before the clamp, because std::clamp would hand a NaN
// through and it would be saved in the settings.
void RoiToolMenuHandler::OnMeshSlider(const MenuEvent& e) {
    if (m_currentTab != 1 || !Finite(e.value)) return;
    // The argument names the slider: the value it sets, that value's upper end and the
    // setting it is kept in.
    struct MeshSlider {
        // A pointer to member lets one table serve both sliders: the entry found by name says
        // which field of this handler is written. A new slider needs a row here and a field of
        // type float.
        float RoiToolMenuHandler::*value;
        float max;
        const char* setting;
    };
    static constexpr NamedValue<MeshSlider> k_sliders[] = {
        {"mc_smoothness", {&RoiToolMenuHandler::m_smoothness, 5.0f, "mcSmoothness"}},
        {"mc_depth", {&RoiToolMenuHandler::m_depth, 2.0f, "mcDepth"}},
    };
    const std::optional<MeshSlider> slider = FindNamed(k_sliders, e.argument);
    if (!slider) return;
    float& value = this->*slider->value;
    // A smoothness of 7 is stored as 5 and a depth of -1 as 0. The setting gets the clamped value,
    // the same one the field holds.
    value = std::clamp(e.value, 0.0f, slider->max);
    Settings().SetFloatVariable(slider->setting, value);
    Settings().SaveConfig();
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnBrush(const MenuEvent& e) {
    // An unknown name leaves the setting as it was, but both menus are still marked, so that their
    // buttons show the stored brush again.
    if (const std::optional<int> brush = FindNamed(k_brushTypes, e.argument)) {
        Settings().SetIntVariable("ROIBrushType", *brush);
        Settings().SaveConfig();
    }
    if (ROIManager* roi = Roi()) roi->SetAreMenusDirty({true, true});
}

void RoiToolMenuHandler::OnMaskMode(const MenuEvent& e) {
    ROIManager* roi = Roi();
    if (!roi) return;
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    int mode = 0;
    if (!ParseMenuInteger(e.argument, mode) || mode < 0 || mode >= k_modeCount) {
        Print(LogWarning, "Region menu: mask mode '%s' refused: the modes are 0 to %d", e.argument.c_str(),
              k_modeCount - 1);
        return;
    }
    // Dilation, picked mask and undo pairs belong to the mode being left, so they are dropped
    // before the new mode is tested. They are gone even if the mode is then refused.
    if (renderer) {
        renderer->StopDilation();
        renderer->ClearPickedMaskID();
        renderer->ResizeDilationVolume(false);
    }
    roi->ClearUndoIdPairs();
    const bool blockLocked = roi->GetLocked() && renderer && renderer->IsMaskBlockMode();
    // A mode can be chosen with a selected region above 0, or with a locked region while the
    // renderer works in mask blocks. In the second case a request to dilate returns here and
    // leaves the former mode in force.
    if (roi->GetSelectedRoiID() > 0 || blockLocked) {
        // Mask blocks cannot dilate.
        if (mode == k_maskDilate && renderer && renderer->IsMaskBlockMode()) return;
        roi->SetMaskEditMode(mode);
        m_rebuildMenu = true;
        if (mode == k_maskDilate && renderer) renderer->SetCountLimit(0);
        NotifyOtherHand();
    } else {
        // Without such a region the mode falls back to paint, and both menus are marked so that
        // neither goes on showing the mode that was asked for.
        roi->SetMaskEditMode(k_maskPaint);
        roi->SetAreMenusDirty({true, true});
    }
}

void RoiToolMenuHandler::OnDilateChannel(const MenuEvent& e) {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    int channel = 0;
    if (!roi || !ParseMenuInteger(e.argument, channel)) return;
    // At most four channels can dilate: a project with six admits 0 to 3, one with two admits 0
    // and 1. Without a project four are assumed.
    const int channels = project ? std::max(1, project->GetChannelCount()) : 4;
    if (channel < 0 || channel >= std::min(channels, 4)) {
        Print(LogWarning, "Region menu: dilation channel %d refused", channel + 1);
        return;
    }
    roi->SetMaskDilateChannel(channel);
    m_rebuildMenu = true;
    NotifyOtherHand();
}

void RoiToolMenuHandler::OnDilateDirection(const MenuEvent& e) {
    int direction = 0;
    if (!ParseMenuInteger(e.argument, direction) || direction < 0 || direction >= k_directionCount) {
        Print(LogWarning, "Region menu: dilation direction '%s' refused", e.argument.c_str());
        return;
    }
    Settings().SetIntVariable("dilateDirLock", direction);
    Settings().SaveConfig();
    m_rebuildMenu = true;
    NotifyOtherHand();
}

// One handler for two sliders: count picks the segment count, limited to 1 to 255, or the
// compactness, which must be above 0. A value out of range is dropped, not clamped, and the label
// keeps its text.
void RoiToolMenuHandler::SetSupervoxelValue(const MenuEvent& e, bool count) {
    if (!Finite(e.value) || (count ? (e.value < 1.0f || e.value > 255.0f) : e.value <= 0.0f)) return;
    (count ? m_segmentCount : m_compactness) = e.value;
    char text[32];
    std::snprintf(text, sizeof text, count ? "%.0f" : "%.3f", double(e.value));
    if (m_root) ToolPanel::SetText(m_root->FindElement(count ? "segmentCountValue" : "segmentCompactnessValue"), text);
}

void RoiToolMenuHandler::RecountAfterRenderChange(const MenuEvent& e, bool evenWhileDragging) {
    // Counting waits for the end of a drag, so that a slider does not start a count for each step.
    // A preset passes true and is counted at once.
    if (IsNamed(k_countBlindParameters, e.argument) || (!evenWhileDragging && e.inProgress)) return;
    ROIManager* roi = Roi();
    if (roi && roi->GetLocked())
        if (RoiToolLogic* logic = Logic()) logic->RefreshMaskCounting(true, false);
}

// Runs once per frame: it refreshes the panel first, then moves each armed hold on by dt. Without
// a region manager it returns early, so holds neither advance nor fire.
void RoiToolMenuHandler::Update(float dt) {
    ROIManager* roi = Roi();
    if (!roi) {
        // The panel empties once when the project goes, then stays as it is.
        if (!m_noProjectSeen) {
            m_segmentLabelShown = false;
            RebuildMenu();
        }
        m_noProjectSeen = true;
        return;
    }
    m_noProjectSeen = false;
    const bool locked = roi->GetLocked();
    if (KZ::GUIElement* launch = m_root ? m_root->FindElement("launch_countdown_button") : nullptr) {
        launch->SetActive(locked);
        ToolPanel::SetColour(launch, locked ? "RedButton" : "InactiveGray");
    }
    const std::pair<bool, bool> dirty = roi->GetAreMenusDirty();
    if (m_rightHand ? dirty.first : dirty.second) {
        // Only this hand's half of the pair is cleared; the other half is passed back as read, or
        // the other panel would miss its rebuild.
        roi->SetAreMenusDirty(m_rightHand ? std::make_pair(false, dirty.second) : std::make_pair(dirty.first, false));
        RebuildMenu();
    }
    if (m_rebuildMenu) {
        // Cleared before the rebuild, so that a request made during it is kept for the next frame.
        m_rebuildMenu = false;
        RebuildMenu();
    }

    const DefaultToolDevices* devices = m_toolchain.GetDevices();
    // Controller number 0 is the primary one and any other the secondary. Without devices the
    // pointer is null and is handed to IsButtonPressed as such.
    const KZ::VR::IControllerPtr watched =
        devices ? (m_commandController == 0 ? devices->GetPrimaryController() : devices->GetSecondaryController())
                : nullptr;
    const bool held = IsButtonPressed(watched, KZ::VR::ButtonTrigger);

    if (m_meshCountdown) {
        const HoldStep step = AdvanceHold(m_meshHoldTime, k_meshSeconds, held, dt);
        if (step == HoldStep::k_fired)
            LaunchMeshes(watched);
        else if (step == HoldStep::k_filling)
            ShowProgress("", "launch_countdown_progress", HoldPercent(m_meshHoldTime, k_meshSeconds));
        else
            CancelMeshCountdown();
    } else if (VoxelProject* project = Project()) {
        // The segment label is left alone while a mesh hold is filling and is brought up to date
        // in the other frames.
        UpdateSegmentLabel(*project);
    }
    if (m_trimCountdown) {
        // Trimming depends on the edit mode as well as on the trigger: the hold is told on each
        // frame whether the mode is other than dilate, so a change of mode during the hold counts
        // too.
        const bool dilating = roi->GetMaskEditMode() == k_maskDilate;
        const HoldStep step = AdvanceHold(m_trimHoldTime, k_trimSeconds, held, dt, !dilating);
        if (step == HoldStep::k_fired) {
            CancelTrimCountdown();
            HapticPulse(watched, 1.0f);
            Trim();
        } else if (step == HoldStep::k_filling) {
            ShowProgress("", "trim_mask_progress", HoldPercent(m_trimHoldTime, k_trimSeconds));
        } else {
            CancelTrimCountdown();
        }
    }
    if (m_roiDeletionPending) {
        // The id is copied because CancelRoiDeletion clears the pending one. The hold is ended
        // before DeleteRoi runs, so that the bar is reset while its row is still in the menu that
        // DeleteRoi rebuilds.
        const int id = m_pendingRoiDeletion;
        const HoldStep step = AdvanceHold(m_roiDeletionHoldTime, k_roiDeletionSeconds, held, dt);
        if (step == HoldStep::k_filling) {
            ShowProgress("item_root_" + std::to_string(id), "delete_progress",
                         HoldPercent(m_roiDeletionHoldTime, k_roiDeletionSeconds));
        } else {
            CancelRoiDeletion(id);
            if (step == HoldStep::k_fired) DeleteRoi(id);
        }
    }
    // This stands before the mask deletion below on purpose: a mask deleted in this frame is saved
    // in the next one. Moved below it, the save would run in the same frame as the deletion.
    if (m_saveMaskNextFrame) {
        roi->SaveRoiMask(false);
        m_saveMaskNextFrame = false;
    }
    if (m_pendingMaskDeletion != -1) {
        const int id = m_pendingMaskDeletion;
        const HoldStep step = AdvanceHold(m_maskDeletionHoldTime, k_maskDeletionSeconds, held, dt);
        if (step == HoldStep::k_filling) {
            ShowProgress("mask_root_" + std::to_string(id), "delete_mask_progress",
                         HoldPercent(m_maskDeletionHoldTime, k_maskDeletionSeconds));
        } else {
            CancelMaskDeletion(id);
            if (step == HoldStep::k_fired) DeleteMask(id);
        }
    }
    if (m_supervoxelCountdown) {
        const HoldStep step = AdvanceHold(m_supervoxelHoldTime, k_supervoxelSeconds, held, dt);
        if (step == HoldStep::k_filling) {
            ShowProgress("", "launch_supervoxel_progress", HoldPercent(m_supervoxelHoldTime, k_supervoxelSeconds));
        } else {
            // A launch that is refused still ends its countdown.
            CancelSupervoxelCountdown();
            if (step == HoldStep::k_fired) LaunchSupervoxels();
        }
    }
}

void RoiToolMenuHandler::Trim() {
    if (VoxelProject* project = Project()) project->GetOctreeDriver().SetCullMask(true);
}

void RoiToolMenuHandler::DeleteRoi(int id) {
    ROIManager* roi = Roi();
    if (!roi) return;
    // Read before the region is erased, since erasing may change the selection. The selection is
    // dropped only if it was the erased region.
    const bool selected = roi->GetSelectedRoiID() == id;
    roi->EraseROI(id, false);
    if (selected) roi->SelectRoiByID(0);
    RebuildMenu();
    NotifyOtherHand();
    ReloadMaskPlot();
}

void RoiToolMenuHandler::DeleteMask(int id) {
    VoxelProject* project = Project();
    const std::shared_ptr<DenseVoxelRenderer> renderer = project ? project->GetDVR().lock() : nullptr;
    if (renderer) renderer->ClearMaskID(uint16_t(id));
    if (m_services->multiplayerActive && m_services->multiplayerActive() && m_services->shareStroke) {
        MaskStroke stroke;
        // The low byte carries the mask id: mask 7 gives 1031. The other fields of the stroke keep
        // their defaults.
        stroke.flags = 1024u + (uint32_t(id) & 0xFFu);
        m_services->shareStroke(stroke);
    }
    if (project) {
        // Histogram, colocalisation and mask counts all depend on the mask, so they are renewed
        // after it has been cleared.
        project->CreateHistogram();
        project->CalculateColoc();
        project->GetOctreeDriver().SetCountVolume(true);
    }
    m_saveMaskNextFrame = true;
}

void RoiToolMenuHandler::LaunchMeshes(const KZ::VR::IControllerPtr& watched) {
    // A launch that is refused still ends its countdown.
    CancelMeshCountdown();
    HapticPulse(watched, 1.0f);
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    // The sliders move freely but meshes take whole steps: 2.6 is used and saved as 3. The fields
    // keep their fraction. The settings are written before the tests below, so they last even if
    // the launch is refused.
    const int smoothness = int(std::lround(m_smoothness));
    const int depth = int(std::lround(m_depth));
    Settings().SetFloatVariable("mcSmoothness", float(smoothness));
    Settings().SaveConfig();
    Settings().SetFloatVariable("mcDepth", float(depth));
    Settings().SaveConfig();
    NotifyOtherHand();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    // Each refusal leaves a note with its reason and returns before any task is queued. The null
    // test has to come first, as the later ones use both pointers.
    if (!roi || !meshes) {
        Note("No meshes: no project is open");
        return;
    }
    if (!roi->IsRoiValid()) {
        Note("[[[[[[[[[[[[[[Invalid ROI]]]]]]]]]]]]]]");
        return;
    }
    if (meshes->IsBusy()) {
        Note("[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
        return;
    }
    if (!roi->GetLocked()) {
        Note("No meshes: the region is not locked");
        return;
    }
    meshes->SetSmoothness(smoothness);
    meshes->SetDepth(depth);
    if (meshes->GetSegmentation()) {
        // Counted as running from now on; a creation that does not start leaves nothing pending.
        meshes->SetPendingWork(true);
        project->CreateMeshByIntensity();
        if (!meshes->IsBusy()) meshes->SetPendingWork(false);
    } else {
        project->CreateMesh();
    }
    if (m_services->refreshToolList) m_services->refreshToolList();
    if (!roi->GetShowRoi())
        if (const ITransformation* t = project->GetTransformation()) {
            const aabbf box = t->GetBoundingBox();
            roi->SetRoiBB(box.min, box.max, true);
            roi->SetIsRoiDrawn(true);
            roi->SetPerformRoi(true);
        }
    // Set in the jobs record that all region tools share. The refusals above return earlier, so
    // they leave no mesh tasks awaited.
    m_services->jobs->meshTasksPending = true;
    Note("Meshes queued");
}

namespace {

// The threshold window of the current render in samples of the image's width; false without a
// "Threshold" parameter of two components.
bool RenderWindow(VoxelProject& project, int bytesPerSample, std::pair<double, double>& window) {
    RenderSchemes* schemes = project.GetRenderSchemes();
    RenderSchemesRender* render = schemes ? schemes->GetCurrentRender() : nullptr;
    // Each missing step returns false and leaves the window as the caller passed it, so it must
    // not be used then.
    if (!render) return false;
    const RenderSchemesRender::Vec2Parameter* p = render->GetVec2Parameter("Threshold");
    if (!p) return false;
    window = ThresholdWindow(p->value, p->min, p->max, p->logScale, p->unit, bytesPerSample);
    return true;
}

// The pyramid level at which the region spans at most two blocks along every axis, so that a
// launch reads a bounded amount however large the region is; origin and size become that
// level's voxels.
int BoundedLevel(int height, const glm::ivec3& blockSize, glm::vec3& origin, glm::vec3& size) {
    // Level height is the finest, and each step down halves the voxels per axis. With blocks of 64
    // and a side of 1000 the limit is 128: 1000, 500, 250, 125, so the result is height - 3. Level
    // 0 ends the loop even if the region is still larger.
    int level = height;
    while (level > 0 && (size.x > 2.0f * blockSize.x || size.y > 2.0f * blockSize.y || size.z > 2.0f * blockSize.z)) {
        origin *= 0.5f;
        size *= 0.5f;
        --level;
    }
    return level;
}

}  // namespace

// Called on the worker by a lambda that does not capture the handler, so it must work from the job
// alone. Without a foreground it returns an empty raster, which the completion reads as no labels
// found.
Raster RoiToolMenuHandler::RunSupervoxels(const SupervoxelJob& job) {
    if (!job.foreground.Valid()) return Raster();
    return Slic3D(job.image, job.foreground, job.channels, job.voxelSize, job.compactness, job.segments);
}

// Tests everything it needs on the frame thread, then queues one task. The region and mesh
// managers are not touched by the worker, which gets its own copies of sizes, level and window.
void RoiToolMenuHandler::LaunchSupervoxels() {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    TaskManager* tasks = m_services->tasks ? m_services->tasks() : nullptr;
    if (!roi || !project || !roi->GetLocked()) return;
    ProjectIO::Project store = project->GetProjectFile();
    const int channels = std::max(1, project->GetChannelCount());
    const glm::vec3 voxel = store.GetVoxelSize();
    const glm::vec3 stack = project->GetStackSize();
    const glm::ivec3 blockSize = store.GetBlockSize();
    // Written as a negated comparison so that a NaN voxel size is refused as well as zero or a
    // negative one. The sizes are divisors just below.
    if (!(voxel.x > 0.0f && voxel.y > 0.0f && voxel.z > 0.0f) || glm::any(glm::lessThan(blockSize, glm::ivec3(1)))) {
        Note("No supervoxels: the project has no voxel size or blocks");
        return;
    }
    // Region coordinates count from the middle of the stack, so half its size is added before
    // dividing by the voxel size. With a stack of 100, voxels of 0.5 and corners at -20 and 10,
    // the origin is voxel 60 and the size 60.
    glm::vec3 origin = (roi->GetMin() + stack * 0.5f) / voxel;
    glm::vec3 size = glm::abs(origin - (roi->GetMax() + stack * 0.5f) / voxel);
    const int level = BoundedLevel(store.GetPyramidHeight(), blockSize, origin, size);
    // Tested in the voxels of the chosen level, after the halving, because that is the size the
    // worker will read.
    if (size.x < 1.0f || size.y < 1.0f || size.z < 1.0f) {
        Note("No supervoxels: the region is empty");
        return;
    }
    // The raster type covers all channels of a voxel, so its bytes are shared out among them: 4
    // bytes for two channels make 2 per sample.
    const int bytesPerSample = int(Raster::GetBytesPerVoxel(DataTypeAndChannelToRasterType(store.GetDataType(),
                                                                                           store.GetChannelCount()))) /
                               channels;
    std::pair<double, double> window;
    if (!RenderWindow(*project, bytesPerSample, window)) {
        Note("No supervoxels: the render has no threshold");
        return;
    }
    if (!(window.first < window.second)) {
        Note("No supervoxels: the threshold window is empty");
        return;
    }
    if (!tasks) {
        Note("No supervoxels: no workers");
        return;
    }
    // Set after the last refusal and before the task is queued. From here on only the completion
    // clears it, so an early return added below would block further runs.
    m_services->jobs->supervoxelsRunning = true;
    m_rebuildMenu = true;
    NotifyOtherHand();
    auto job = std::make_shared<SupervoxelJob>();
    job->channels = channels;
    job->voxelSize = voxel;
    job->compactness = m_compactness;
    job->segments = int(m_segmentCount);
    job->project = project;
    job->roi = roi;
    auto result = std::make_shared<Raster>();
    // Result and marked are shared by both lambdas: the worker fills them and the completion reads
    // them afterwards. If the worker returns early they keep their first values, which tell the
    // completion what to note.
    auto marked = std::make_shared<bool>(false);
    const std::weak_ptr<DenseVoxelRenderer> renderer = project->GetDVR();
    const std::weak_ptr<bool> alive = m_alive;
    // The block is read, resampled and thresholded on the worker: the frame thread copies nothing.
    auto work = [job, result, marked, store, level, origin, size, blockSize, window]() mutable {
        const Raster region = ProjectIO::GetCustomBlock(store, 0, level, origin, size, true);
        if (!region.Valid()) return;
        // The region is brought to the size of one block whatever its proportions, so the labels
        // come out in block size too.
        job->image = region.Resize(blockSize, true);
        if (!MarkForeground(job->image, job->channels, window.first, window.second, job->foreground)) return;
        *marked = true;
        *result = RunSupervoxels(*job);
    };
    // Runs on the frame thread whatever the work found, so that the running flag always returns.
    // The flag belongs to the engine's region tools: it returns even when this handler has gone.
    auto completion = [this, alive, jobs = m_services->jobs, job, result, marked, renderer] {
        // Cleared first, through the captured jobs record and before any member is used, as the
        // handler may no longer exist.
        jobs->supervoxelsRunning = false;
        if (alive.expired()) return;
        ROIManager* roi = Roi();
        const std::shared_ptr<DenseVoxelRenderer> dvr = renderer.lock();
        // The job's raw pointers are only compared until this test has passed. A null region
        // manager differs from the one of the launch, which was tested, so the branches below can
        // use roi.
        if (!dvr || Project() != job->project || roi != job->roi) {
            Note("Supervoxels dropped: their project was closed");
        } else if (!roi->GetLocked()) {
            Note("Supervoxels dropped: the region was unlocked");
        } else if (!*marked) {
            Note("No supervoxels: no voxel of the region lies inside the threshold window");
        } else if (!result->Valid()) {
            Note("No supervoxels: the segmentation found none; the mask is unchanged");
        } else {
            ApplySupervoxels(job->project, roi, *result);
        }
        m_rebuildMenu = true;
        NotifyOtherHand();
    };
    tasks->AddTask(std::make_unique<Task>(std::move(work), std::move(completion), "Supervoxels"));
    // The window said with the start: the voxels outside it keep no label.
    char started[96];
    std::snprintf(started, sizeof started, "Supervoxels started: threshold window %g to %g", window.first, window.second);
    Note(started);
}

// Widens one-byte labels to a two-byte type, value by value, so label 200 stays 200. Other
// combinations of type are returned as they came, without conversion.
Raster MaskLabelsAs(Raster labels, Raster::DataType type) {
    if (labels.GetDataType() == type || Raster::GetBytesPerVoxel(type) != 2 || labels.GetBytesPerVoxel() != 1)
        return labels;
    const glm::ivec3 size = labels.GetSize();
    Raster out = Raster::ConstructEmpty(type, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* from = labels.GetScanLinePtr(y, z);
            // Scan lines are handed out as bytes; the cast makes to[x] step by whole 16-bit
            // samples, while the source steps by one byte.
            auto* to = reinterpret_cast<uint16_t*>(out.GetScanLinePtr(y, z));
            for (int x = 0; x < size.x; ++x) to[x] = from[x];
        }
    return out;
}

void RoiToolMenuHandler::ApplySupervoxels(VoxelProject* project, ROIManager* roi, Raster result) {
    const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
    if (!renderer) return;
    // The mask raster is replaced between the two resets. The new labels are assigned into the
    // raster the renderer already owns, not set as another one, so its pointer stays valid.
    renderer->ResetMaskTexture(false);
    // The labels take the renderer's mask samples (16-bit ids), so that the mask is read back
    // and stored like a painted one.
    if (const std::shared_ptr<Raster> mask = renderer->GetMaskRaster())
        *mask = MaskLabelsAs(std::move(result), mask->GetDataType());
    renderer->ResetMaskTexture(true);
    renderer->SetMaskTextureActive(true);
    // Counts and plots are renewed once the labels are in place, and the mask is saved after that,
    // as it would be for a painted one.
    project->CreateHistogram();
    project->CalculateColoc();
    project->GetOctreeDriver().SetCountVolume(true);
    roi->SaveRoiMask(true);
    Note("Supervoxels applied");
}
