#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"

#include <cmath>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/cutplanetool/cutplanetoollogic.h"

namespace {

// A plane index of the event, or -1 when the text is no index of the ten slots.
int PlaneIndex(const std::string& action, const std::string& text) {
    MenuEvent event;
    event.action = action;
    event.argument = text;
    int32_t index = -1;
    if (!ParseMenuArgument(event, index)) return -1;
    if (index < 0 || index >= CutPlaneToolMenuHandler::k_planeCount) {
        Print(LogWarning, "Cut plane %d refused: the planes are 0 to %d", index, CutPlaneToolMenuHandler::k_planeCount - 1);
        return -1;
    }
    return index;
}

}  // namespace

CutPlaneToolMenuHandler::CutPlaneToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                 std::shared_ptr<const CutPlaneToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

const char* CutPlaneToolMenuHandler::Key(const char* stem) {
    m_key = std::string(stem) + (m_rightHand ? "R" : "L");
    return m_key.c_str();
}

void CutPlaneToolMenuHandler::SetDirty() {
    m_dirty = true;
    if (m_services->flagMenus) m_services->flagMenus(true, true);
}

void CutPlaneToolMenuHandler::FlagOtherHand() {
    if (m_services->flagMenus) m_services->flagMenus(!m_rightHand, m_rightHand);
}

void CutPlaneToolMenuHandler::CancelDelete() {
    m_pendingDelete = -1;
    m_deleteProgress = 0.0f;
}

void CutPlaneToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    const std::string& name = event.action;
    auto* logic = m_toolchain.GetComponent<CutPlaneLogic>();
    const bool project = m_services->projectFrame && [this] {
        glm::mat4 frame(1.0f);
        return m_services->projectFrame(frame);
    }();
    if (name == "select_cut") {
        const int index = PlaneIndex(name, event.argument);
        if (!project || index < 0) return;
        if (m_services->selectPlane) m_services->selectPlane(index);
        m_dirty = true;
        FlagOtherHand();
    } else if (name == "show_all") {
        ConfigManager::SetBoolVariable("showAllPlanes", event.checked);
        ConfigManager::SaveConfig();
        if (logic) logic->SetShowAllPlanes(event.checked);
        m_dirty = true;
        FlagOtherHand();
    } else if (name == "delete_item") {
        if (event.pointer == m_pendingController) CancelDelete();
    } else if (name == "slab_clipping") {
        ConfigManager::SetBoolVariable(Key("useSlabClipping"), event.checked);
        ConfigManager::SaveConfig();
        m_slabChecked = event.checked;
        if (logic) logic->SetSlabClippingIcon(event.checked);
    } else if (name == "slab_width" || name == "cut_patch_size") {
        // A slider that sends no number leaves the setting.
        if (!std::isfinite(event.value) || event.value < 0.0f) return;
        ConfigManager::SetFloatVariable(Key(name == "slab_width" ? "slabWidth" : "slicePatchSize"), event.value);
        ConfigManager::SaveConfig();
        if (name == "slab_width") m_shownWidth = event.value;
    } else if (name == "data_patch") {
        ConfigManager::SetBoolVariable(Key("showPatch"), event.checked);
        ConfigManager::SaveConfig();
        m_patchChecked = event.checked;
    } else if (name == "snap_to_axis") {
        ConfigManager::SetBoolVariable("snapToAxis", event.checked);
        ConfigManager::SaveConfig();
        if (logic) logic->SetSnapToAxis(event.checked);
        m_dirty = true;
        FlagOtherHand();
    }
}

void CutPlaneToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    if (event.action != "delete_item") return;
    const int index = PlaneIndex(event.action, event.argument);
    CancelDelete();
    if (index < 0) return;
    m_pendingDelete = index;
    m_pendingController = event.pointer;
}

void CutPlaneToolMenuHandler::Update(float dt) {
    if (m_dirty) {
        m_dirty = false;
        if (auto* logic = m_toolchain.GetComponent<CutPlaneLogic>())
            logic->SetSnapToAxis(ConfigManager::GetBoolVariable("snapToAxis"));
    }
    if (m_pendingDelete < 0) return;
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    m_deleteProgress += dt;
    const DefaultToolDevices* devices = m_toolchain.GetDevices();
    const KZ::VR::IControllerPtr watched =
        devices ? (m_pendingController != 0 ? devices->GetSecondaryController() : devices->GetPrimaryController())
                : nullptr;
    if (!IsButtonPressed(watched, KZ::VR::ButtonTrigger)) {
        CancelDelete();
        return;
    }
    m_deleteProgress += dt;
    if (m_deleteProgress <= k_deleteThreshold) return;
    const int index = m_pendingDelete;
    const int current = m_services->planeIndex ? m_services->planeIndex() : 0;
    if (m_services->removePlane) m_services->removePlane(index);
    if (m_services->sharePlanes && m_services->planes) m_services->sharePlanes(m_services->planes());
    if (m_services->savePlanes) m_services->savePlanes();
    if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
    if (current == index && m_services->selectPlane) m_services->selectPlane(0);
    CancelDelete();
    m_dirty = true;
    FlagOtherHand();
}
