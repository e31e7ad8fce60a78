#include "toolchain/components/countingtool/countingtoolmenuhandler.h"

#include <algorithm>
#include <cmath>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/countingpointmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/countingtool/countingtrigger.h"

namespace {

constexpr int k_channelOptions = 4;

}  // namespace

CountingToolMenuHandler::CountingToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                 std::shared_ptr<const CountingToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

void CountingToolMenuHandler::NotifyOtherHand() {
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    if (points) points->SetAreMenusDirty({!m_rightHand, m_rightHand});
}

void CountingToolMenuHandler::Disarm() {
    m_armed = k_none;
    m_holdTime = 0.0f;
}

float CountingToolMenuHandler::GetProgress() const {
    if (m_armed == k_none) return 0.0f;
    const float need = m_armed == k_deleteAll ? k_deleteAllSeconds : k_holdSeconds;
    return std::min(1.0f, m_holdTime / need);
}

void CountingToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    if (!points) return;
    const std::string& name = event.action;
    if (name == "select_count_color") {
        int32_t colour = 0;
        // Only the colours and the eraser: anything else leaves the tool's colour alone.
        if (!ParseMenuArgument(event, colour)) return;
        if (colour < 0 || colour > k_eraserColour) {
            Print(LogWarning, "Counting colour %d refused: the colours are 0 to %d", colour, k_eraserColour);
            return;
        }
        if (auto* scene = dynamic_cast<CountingToolScene*>(m_toolchain.GetScene())) scene->SetColor(colour);
    } else if (name == "select_count_chn") {
        int32_t channel = 0;
        if (!ParseMenuArgument(event, channel)) return;
        const int channels = std::min(k_channelOptions, m_services->channelCount ? m_services->channelCount() : 1);
        if (channel < 0 || channel >= channels) {
            Print(LogWarning, "Counting channel %d refused: the project has %d", channel + 1, channels);
            return;
        }
        ConfigManager::SetIntVariable("autoCountChn", channel);
        ConfigManager::SaveConfig();
        NotifyOtherHand();
    } else if (name == "show_counting_points") {
        std::pair<bool, bool> pair = points->GetAreMenusDirty();
        (m_rightHand ? pair.second : pair.first) = true;
        points->SetShowCount(event.checked, pair);
    } else if (name == "show_outsideROI") {
        std::pair<bool, bool> pair = points->GetAreMenusDirty();
        (m_rightHand ? pair.second : pair.first) = true;
        points->SetShowOutsideROI(event.checked, pair);
    } else if (name == "run_tiled" || name == "delete_all_points" || name == "create_roi_with_points") {
        // The button's release: a hold still running ends without effect.
        if (name == "run_tiled" && m_services->vrOffTimer) m_services->vrOffTimer(0.0f);
        Disarm();
    }
}

void CountingToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    int command = k_none;
    if (event.action == "run_tiled")
        command = k_runTiled;
    else if (event.action == "delete_all_points")
        command = k_deleteAll;
    else if (event.action == "create_roi_with_points")
        command = k_createRoi;
    if (command == k_none) return;
    if (command == k_runTiled && ConfigManager::GetBoolVariable("autoCountVROff")) {
        if (m_services->vrOffTimer) m_services->vrOffTimer(1.0f);
        if (m_services->warn) m_services->warn("VR is turning off soon", 1000);
    }
    m_armed = command;
    m_holdTime = 0.0f;
    m_commandController = event.pointer;
}

void CountingToolMenuHandler::Update(float dt) {
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    if (m_armed == k_none) return;
    const DefaultToolDevices* devices = m_toolchain.GetDevices();
    const KZ::VR::IControllerPtr watched =
        devices ? (m_commandController == 0 ? devices->GetPrimaryController() : devices->GetSecondaryController())
                : nullptr;
    if (!IsButtonPressed(watched, KZ::VR::ButtonTrigger)) {
        if (m_armed == k_runTiled) {
            if (m_services->warn) m_services->warn("", 0);
            if (m_services->vrOffTimer) m_services->vrOffTimer(0.0f);
        }
        Disarm();
        return;
    }
    if (std::isfinite(dt) && dt > 0.0f) m_holdTime += dt;
    const float need = m_armed == k_deleteAll ? k_deleteAllSeconds : k_holdSeconds;
    // Without a project the command waits, armed, until the trigger lets go.
    if (m_holdTime <= need || !points) return;
    switch (m_armed) {
        case k_runTiled: {
            auto* scene = dynamic_cast<CountingToolScene*>(m_toolchain.GetScene());
            const int colour = scene ? scene->GetColor() : 0;
            points->SetAutoCountColor(colour == k_eraserColour ? 0 : colour);
            if (m_services->runTiled) m_services->runTiled();
            break;
        }
        case k_deleteAll: points->EraseAllPoints(); break;
        case k_createRoi:
            if (m_services->createRoiWithPoints) m_services->createRoiWithPoints();
            break;
        default: break;
    }
    HapticPulse(watched, 1.0f);
    NotifyOtherHand();
    Disarm();
}
