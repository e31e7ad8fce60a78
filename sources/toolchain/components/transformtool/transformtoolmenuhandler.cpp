/*
 * Turns clicks on the transformation panel into changes to the hand's tool, the projects'
 * placements and a small state shared by both hands. Menu events go through one action table to
 * handlers that look the tool up afresh. Picked points, the project lock and the per-hand request
 * flags live in the shared state, so one hand never touches the other's tool or panel directly. It
 * raises a flag, and the other hand's Update carries it out and lowers it. Confirming and
 * resetting both end with the point-set mode off and the "off" box selected.
 */
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"

#include "configsettings/configsettings.h"
#include "meshes/meshset/meshset.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "menustates/menuevent.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/transformtool/transformtoollogic.h"

// Both hands' handlers work on the same shared state, so building either one drops pending mode
// and radio requests for both. A pending lock refresh is left alone.
TransformToolMenuHandler::TransformToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                   std::shared_ptr<const TransformToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {
    TransformToolShared& shared = *m_services->shared;
    for (int hand = 0; hand < 2; ++hand) shared.resetRequest[hand] = shared.radioReset[hand] = false;
}

// The lookup goes through the base type the Toolchain files the tool under, then casts down. The
// result is null when the hand has no such tool or a different class of that family, so callers
// must test it.
TransformToolLogic* TransformToolMenuHandler::Tool() const {
    return dynamic_cast<TransformToolLogic*>(m_toolchain.GetComponent<TransformationTool>());
}

// Does nothing without a panel or when the box is absent, which is normal: LoadMenu removes boxes
// whose project isn't there.
void TransformToolMenuHandler::SetChecked(const std::string& name, bool checked) {
    if (auto* box = m_root ? m_root->Find<KZ::GUICheckBox>(name) : nullptr) box->SetChecked(checked);
}

std::unique_ptr<KZ::GUIElement> TransformToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    // The caller owns the panel; this is only a borrowed pointer, which SetDisabled drops so that
    // later box updates don't reach a panel that is gone.
    m_root = root.get();
    CheckLayoutActions(m_root, k_layout, Actions());
    if (!m_root) return root;
    SetChecked("teleport_checkbox", Settings().GetBoolVariable("enableTeleport"));
    // The selection is rebuilt from the tool's mode rather than from the last ticked box, so
    // changes made while no panel was up show correctly. Mode 2, for example, ticks
    // "point_checkbox_2".
    const int mode = Tool() ? Tool()->GetPointSetMode() : 0;
    m_selected = mode == 1 ? "point_checkbox_1" : mode == 2 ? "point_checkbox_2" : "point_checkbox_0";
    SetChecked(m_selected, true);
    SetChecked("project_checkbox", m_services->shared->projectLock);
    const bool open = m_services->project && m_services->project(false);
    const bool attached = m_services->project && m_services->project(true);
    if (!open) {
        m_root->RemoveChildByName("point_checkbox_1");
        m_root->RemoveChildByName("mesh_point_set_label");
    }
    if (!attached) {
        m_root->RemoveChildByName("point_checkbox_2");
        m_root->RemoveChildByName("volume_point_set_label");
    }
    return root;
}

void TransformToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_root = nullptr;
}

// The old box must be unticked before m_selected is overwritten, since that name is the only
// record of which box is ticked. Request flags are cleared for both hands.
void TransformToolMenuHandler::SelectNoPointSet(bool show) {
    if (show) SetChecked(m_selected, false);
    m_selected = "point_checkbox_0";
    if (show) SetChecked(m_selected, true);
    TransformToolShared& shared = *m_services->shared;
    for (int hand = 0; hand < 2; ++hand) shared.resetRequest[hand] = shared.radioReset[hand] = false;
}

void TransformToolMenuHandler::OnProjectChanged() {
    SelectNoPointSet(false);
    if (TransformToolLogic* tool = Tool()) tool->ResetPointSet();
}

// The pulse and the log line come with every refusal; the notice needs a reason and a notify
// service. Returning void lets callers refuse and leave in one statement.
void TransformToolMenuHandler::Refuse(const std::string& reason) {
    HapticPulse(m_toolchain.m_controller, 2.0f);
    if (!reason.empty() && m_services->notify) m_services->notify(reason, 2000);
    Print(LogWarning, "Point-set alignment refused: %s", reason.c_str());
}

void TransformToolMenuHandler::ConfirmPointSet() {
    TransformToolLogic* tool = Tool();
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    if (!tool || !open) return;
    const int mode = tool->GetPointSetMode();
    if (mode == TransformToolLogic::k_modeOff) return Refuse("Choose a point-set mode first");
    if (!tool->HasEnoughPointPairs()) return Refuse("Pick at least four point pairs");
    if (mode == TransformToolLogic::k_modeSurfaces) {
        if (!open.meshes) return Refuse("The project has no surfaces");
        const PointSetAlignment alignment = tool->ComputeAlignment(open.meshes->GetTransform(), true);
        // A refused set leaves the surfaces where they are (and the points, to correct them).
        if (!alignment.ok) return Refuse(alignment.reason);
        // The alignment multiplies from the left, so it acts on the surfaces as already placed.
        // With a present shift of (1,0,0) and an alignment turning 90 degrees about z, the mesh
        // origin lands at (0,1,0); the opposite order would leave it at (1,0,0).
        open.meshes->SetTransform(alignment.matrix * open.meshes->GetTransform());
        open.meshes->SetTransformDirty(true);
    } else {
        const TransformProject attached = m_services->project(true);
        if (!attached) return Refuse("No attached project to align");
        const PointSetAlignment alignment = tool->ComputeAlignment(glm::mat4(1.0f), false);
        if (!alignment.ok) return Refuse(alignment.reason);
        ITransformation& t = *attached.transformation;
        t.SetWorldMatrix(alignment.matrix * t.GetWorldMatrix());
        if (m_services->markDirty) m_services->markDirty(true);
    }
    // The picked points stay in the shared state here; choosing a mode on the panel later empties
    // them.
    tool->SetPointSetMode(TransformToolLogic::k_modeOff);
    SelectNoPointSet(true);
}

// Needs an open project, then treats the open and the attached one alike. With the mode off
// neither is changed, and only the selection is refreshed.
void TransformToolMenuHandler::ResetTransformation() {
    TransformToolLogic* tool = Tool();
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    if (!tool || !open) return;
    const int mode = tool->GetPointSetMode();
    for (bool attached : {false, true}) {
        const TransformProject project = m_services->project(attached);
        if (!project) continue;
        if (mode == TransformToolLogic::k_modeSurfaces && project.meshes) {
            project.meshes->SetTransform(glm::mat4(1.0f));
            project.meshes->SetTransformDirty(true);
        } else if (mode == TransformToolLogic::k_modeVolumes) {
            if (m_services->resetPlace) m_services->resetPlace(attached);
            if (m_services->markDirty) m_services->markDirty(attached);
        }
    }
    tool->SetPointSetMode(TransformToolLogic::k_modeOff);
    SelectNoPointSet(true);
}

// The same table dispatches events, answers KnowsAction and is what LoadMenu checks the layout
// against, so a new action in the layout needs its entry here.
const TransformToolMenuHandler::MenuTable& TransformToolMenuHandler::Actions() {
    using H = TransformToolMenuHandler;
    // Every action works on the hand's transformation tool, and does nothing without it.
    static const MenuTable s_table{
        {"enable_point_set", &H::WithTool<&H::OnEnablePointSet>},
        {"clear_point_set", &H::WithTool<&H::OnClearPointSet>},
        {"confirm_point_set", &H::WithTool<&H::OnConfirmPointSet>},
        {"reset_transformation", &H::WithTool<&H::OnResetTransformation>},
        {"wrist_selection_action", &H::WithTool<&H::OnWristSelection>},
        {"projectLock", &H::WithTool<&H::OnProjectLock>},
        {"save_surface_alignment", &H::WithTool<&H::OnSaveSurfaceAlignment>},
    };
    return s_table;
}

bool TransformToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void TransformToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

// Any integer other than 1 or 2 means off. Choosing the current mode again returns early and so
// keeps the points already picked. If the right hand (0) goes from mode 1 to 2, its tool takes
// mode 2, the shared points are emptied and resetRequest[1] is raised; radioReset[1] follows only
// if the left hand holds this tool.
void TransformToolMenuHandler::OnEnablePointSet(TransformToolLogic& tool, const MenuEvent& event) {
    TransformToolShared& shared = *m_services->shared;
    int32_t value = 0;
    if (!ParseMenuArgument(event, value)) return;
    const int mode = tool.GetPointSetMode();
    bool switched = false;
    if (value == 1 || value == 2) {
        if (mode == value) return;
        tool.SetPointSetMode(value);
        switched = true;
    } else {
        if (mode == 0) return;
        tool.SetPointSetMode(0);
    }
    SetChecked(m_selected, false);
    m_selected = "point_checkbox_" + std::to_string(value == 1 || value == 2 ? value : 0);
    SetChecked(m_selected, true);
    tool.ClearPointSet();
    if (switched) {
        // The newest choice wins: a request the other hand left for this one is void.
        shared.resetRequest[Hand()] = shared.radioReset[Hand()] = false;
        const int other = 1 - Hand();
        shared.resetRequest[other] = true;
        // The other hand's tool by name: data, not an action.
        shared.radioReset[other] = m_services->toolName && m_services->toolName(other == 0) == "transformTool";
    }
}

void TransformToolMenuHandler::OnClearPointSet(TransformToolLogic& tool, const MenuEvent&) { tool.ClearPointSet(); }

void TransformToolMenuHandler::OnConfirmPointSet(TransformToolLogic&, const MenuEvent&) { ConfirmPointSet(); }

void TransformToolMenuHandler::OnResetTransformation(TransformToolLogic&, const MenuEvent&) { ResetTransformation(); }

void TransformToolMenuHandler::OnWristSelection(TransformToolLogic& tool, const MenuEvent& event) {
    int32_t value = 0;
    // Parsing serves only as a check here; the tool receives the original text.
    if (!ParseMenuArgument(event, value)) return;
    tool.OnWristSelection(event.argument);
}

void TransformToolMenuHandler::OnProjectLock(TransformToolLogic& tool, const MenuEvent& event) {
    tool.SetProjectLock(event.checked);
    // Only the other hand needs telling, as this panel's box was the one clicked.
    m_services->shared->lockRefresh[1 - Hand()] = true;
}

void TransformToolMenuHandler::OnSaveSurfaceAlignment(TransformToolLogic&, const MenuEvent&) {
    if (!m_services->saveSurfaceAlignment) return;
    std::string error;
    if (!m_services->saveSurfaceAlignment(error)) {
        Print(LogWarning, "Surface alignment not saved: %s", error.c_str());
        if (m_services->notify) m_services->notify("Surface alignment not saved: " + error, 3000);
    }
}

void TransformToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
}

// Without an open project the flags stay raised and are handled once there is one. The tool's mode
// is switched off without clearing points, because they are shared and may already belong to the
// other hand's new set.
void TransformToolMenuHandler::Update(float) {
    if (!m_services->project || !m_services->project(false)) return;
    TransformToolShared& shared = *m_services->shared;
    const int hand = Hand();
    if (shared.resetRequest[hand]) {
        if (TransformToolLogic* tool = Tool()) tool->SetPointSetMode(0);
        shared.resetRequest[hand] = false;
    }
    if (shared.radioReset[hand]) {
        SetChecked(m_selected, false);
        m_selected = "point_checkbox_0";
        SetChecked(m_selected, true);
        shared.radioReset[hand] = false;
    }
    if (shared.lockRefresh[hand]) {
        SetChecked("project_checkbox", shared.projectLock);
        shared.lockRefresh[hand] = false;
    }
}
