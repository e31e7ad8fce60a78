#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"

#include "configsettings/configmanager.h"
#include "foundation/measuringtoolmanager/measuringtoolmanager.h"
#include "kzframework/kzgui/kzguibutton.h"
#include "kzframework/kzgui/kzguielement.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"

namespace {

void SetChecked(KZ::GUIElement* menu, const char* name, bool checked) {
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(menu ? menu->GetElement(name) : nullptr)) box->SetChecked(checked);
}

}  // namespace

MeasuringToolMenuHandler::MeasuringToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                   std::shared_ptr<const MeasuringToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

void MeasuringToolMenuHandler::SetBoxesFromConfig() {
    m_lineSegmentsChecked = ConfigManager::GetBoolVariable("measureLineSegments");
    m_withinCutplanesChecked = ConfigManager::GetBoolVariable("measureWithinCutplanes");
}

std::unique_ptr<KZ::GUIElement> MeasuringToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = ToolMenuHandler::LoadMenu();
    m_menuLoaded = menu != nullptr;
    SetBoxesFromConfig();
    SyncAngleCheckbox();
    SetChecked(menu.get(), "measure_line_segments_checkbox", m_lineSegmentsChecked);
    SetChecked(menu.get(), "measure_within_cutplanes_checkbox", m_withinCutplanesChecked);
    SetChecked(menu.get(), "angle_tool_checkbox", m_angleChecked);
    return menu;
}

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

void MeasuringToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    const std::string& name = event.action;
    if (name == "wrist_selection_action") {
        SyncAngleCheckbox();
        return;
    }
    MeasuringToolManager* manager = m_services->measurements ? m_services->measurements() : nullptr;
    if (!manager) return;
    auto* scene = dynamic_cast<MeasuringToolScene*>(m_toolchain.GetScene());
    if (name == "measuring_undo" || name == "measuring_clear") {
        if (name == "measuring_undo")
            manager->RemoveLastLength();
        else
            manager->ClearLengths();
        if (scene) {
            scene->SetTotalLength(0.0f);
            scene->SetLocalLength(0.0f);
        }
    } else if (name == "angle_clear") {
        manager->ClearAngles();
    } else if (name == "angle_undo") {
        manager->RemoveLastAngle();
    } else if (name == "angle_tool") {
        manager->SetIsAngleMode(!manager->GetIsAngleMode());
        m_angleChecked = manager->GetIsAngleMode();
        if (scene) scene->SetMode(m_angleChecked ? 1 : 0);
    } else if (name == "measure_within_cutplanes" || name == "measure_line_segments") {
        const char* key = name == "measure_line_segments" ? "measureLineSegments" : "measureWithinCutplanes";
        ConfigManager::SetBoolVariable(key, event.checked);
        ConfigManager::SaveConfig();
        SetBoxesFromConfig();
        // The other hand's menu shows the new value on its next update.
        manager->SetAreMenusDirty({!m_rightHand, m_rightHand});
    }
}

void MeasuringToolMenuHandler::Update(float) {
    MeasuringToolManager* manager = m_services->measurements ? m_services->measurements() : nullptr;
    if (!manager) return;
    const std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    if ((m_rightHand && dirty.first) || (!m_rightHand && dirty.second)) {
        SetBoxesFromConfig();
        manager->SetAreMenusDirty({false, false});
    }
}
