/*
 * Carries the menu's actions to the measurement manager and keeps three checked flags in step with
 * the manager and the saved settings. An event goes to the base handler first and then through a
 * table from action names to methods; the entries that act on measurements look the manager up at
 * that moment and do nothing when there is none. Mode changes and zeroed values go on to the
 * tool's scene when it is a measuring scene. The two settings live in the configuration, and a
 * pair of flags on the manager tells the other hand's handler to read them again in its Update.
 */
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"

#include "configsettings/configsettings.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "menustates/layoutactions.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"

namespace {

// A null menu, a missing element and an element that is no check box all end in a null cast, so
// the call then changes nothing.
void SetChecked(KZ::GUIElement* menu, const char* name, bool checked) {
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(menu ? menu->GetElement(name) : nullptr)) box->SetChecked(checked);
}

}  // namespace

// The services pointer is dereferenced without a check from here on, so it must not be null; only
// its members may be empty.
MeasuringToolMenuHandler::MeasuringToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                   std::shared_ptr<const MeasuringToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

void MeasuringToolMenuHandler::SetBoxesFromConfig() {
    m_lineSegmentsChecked = Settings().GetBoolVariable("measureLineSegments");
    m_withinCutplanesChecked = Settings().GetBoolVariable("measureWithinCutplanes");
}

std::unique_ptr<KZ::GUIElement> MeasuringToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = ToolMenuHandler::LoadMenu();
    CheckLayoutActions(menu.get(), GetLayoutName(), Actions());
    m_menuLoaded = menu != nullptr;
    // Both refreshes come before the SetChecked calls, which copy the flags into the new menu's
    // boxes. The flags are brought up to date even when the base class returned no menu.
    SetBoxesFromConfig();
    SyncAngleCheckbox();
    SetChecked(menu.get(), "measure_line_segments_checkbox", m_lineSegmentsChecked);
    SetChecked(menu.get(), "measure_within_cutplanes_checkbox", m_withinCutplanesChecked);
    SetChecked(menu.get(), "angle_tool_checkbox", m_angleChecked);
    return menu;
}

// Runs on each menu load and on the wrist selection action. Besides the flag it turns the display
// of measurements on and sets the angle and both lengths of the scene to zero. Without a manager
// the flag keeps its last value.
void MeasuringToolMenuHandler::SyncAngleCheckbox() {
    MeasuringToolManager* manager = m_services->measurements ? m_services->measurements() : nullptr;
    if (!manager) return;
    manager->SetShowMeasurements(true);
    m_angleChecked = manager->GetIsAngleMode();
    if (auto* scene = dynamic_cast<MeasuringToolScene*>(m_toolchain.GetScene())) {
        scene->SetMode(m_angleChecked ? 1 : 0);
        scene->SetAngle(0.0f);
        scene->SetLocalLength(0.0f);
        scene->SetTotalLength(0.0f);
    }
}

const MeasuringToolMenuHandler::MenuTable& MeasuringToolMenuHandler::Actions() {
    using H = MeasuringToolMenuHandler;
    using E = MenuEvent;
    // Built on the first call and then shared by the handlers of both hands, so an entry must not
    // hold on to one handler: it gets the handler as an argument.
    static const MenuTable s_table{
        {"wrist_selection_action", [](H& h, const E&) { h.SyncAngleCheckbox(); }},
        // The others act on the measurements, and do nothing without them.
        {"measuring_undo", &H::WithManager<&H::OnUndoLength>},
        {"measuring_clear", &H::WithManager<&H::OnClearLengths>},
        {"angle_clear", &H::WithManager<&H::OnClearAngles>},
        {"angle_undo", &H::WithManager<&H::OnUndoAngle>},
        {"angle_tool", &H::WithManager<&H::OnAngleTool>},
        {"measure_within_cutplanes", &H::WithManager<&H::OnWithinCutplanes>},
        {"measure_line_segments", &H::WithManager<&H::OnLineSegments>},
    };
    return s_table;
}

bool MeasuringToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void MeasuringToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

MeasuringToolManager* MeasuringToolMenuHandler::Manager() const {
    return m_services->measurements ? m_services->measurements() : nullptr;
}

MeasuringToolScene* MeasuringToolMenuHandler::Scene() const { return dynamic_cast<MeasuringToolScene*>(m_toolchain.GetScene()); }

void MeasuringToolMenuHandler::ZeroLengthReadout() {
    if (MeasuringToolScene* scene = Scene()) {
        scene->SetTotalLength(0.0f);
        scene->SetLocalLength(0.0f);
    }
}

// The readout goes to zero, not back to the length of the measurement before the removed one.
void MeasuringToolMenuHandler::OnUndoLength(MeasuringToolManager& manager, const MenuEvent&) {
    manager.RemoveLastLength();
    ZeroLengthReadout();
}

void MeasuringToolMenuHandler::OnClearLengths(MeasuringToolManager& manager, const MenuEvent&) {
    manager.ClearLengths();
    ZeroLengthReadout();
}

void MeasuringToolMenuHandler::OnClearAngles(MeasuringToolManager& manager, const MenuEvent&) { manager.ClearAngles(); }

void MeasuringToolMenuHandler::OnUndoAngle(MeasuringToolManager& manager, const MenuEvent&) { manager.RemoveLastAngle(); }

// Toggles the manager's mode and ignores the event's own checked state; the flag is then read
// back, so it holds what the manager reports.
void MeasuringToolMenuHandler::OnAngleTool(MeasuringToolManager& manager, const MenuEvent&) {
    manager.SetIsAngleMode(!manager.GetIsAngleMode());
    m_angleChecked = manager.GetIsAngleMode();
    if (MeasuringToolScene* scene = Scene()) scene->SetMode(m_angleChecked ? 1 : 0);
}

void MeasuringToolMenuHandler::OnWithinCutplanes(MeasuringToolManager& manager, const MenuEvent& event) {
    SetSharedSetting(manager, "measureWithinCutplanes", event.checked);
}

void MeasuringToolMenuHandler::OnLineSegments(MeasuringToolManager& manager, const MenuEvent& event) {
    SetSharedSetting(manager, "measureLineSegments", event.checked);
}

// Writes and saves the value before the reread, so this hand's flags come from the stored setting
// and not from the event.
void MeasuringToolMenuHandler::SetSharedSetting(MeasuringToolManager& manager, const char* key, bool value) {
    Settings().SetBoolVariable(key, value);
    Settings().SaveConfig();
    SetBoxesFromConfig();
    // The other hand's menu shows the new value on its next update.
    manager.SetAreMenusDirty({!m_rightHand, m_rightHand});
}

void MeasuringToolMenuHandler::Update(float) {
    MeasuringToolManager* manager = m_services->measurements ? m_services->measurements() : nullptr;
    if (!manager) return;
    const std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    // The first flag is for the right hand and the second for the left. A change made on the right
    // stores {false, true}: the right hand's test fails, the left hand's passes, and the left
    // handler rereads the settings and clears the pair.
    if ((m_rightHand && dirty.first) || (!m_rightHand && dirty.second)) {
        SetBoxesFromConfig();
        manager->SetAreMenusDirty({false, false});
    }
}
