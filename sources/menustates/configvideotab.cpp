// The Video tab of the configuration menu: capture mode, resolution, frame rate, bit rate,
// camera smoothing and quality. A running key-frame capture keeps what it started with.
#include "configsettings/configmanager.h"
#include "menustates/configmenucontrols.h"
#include "menustates/configmenustate.h"

using namespace ConfigControls;
using namespace ConfigRules;

bool ConfigMenuState::Capturing() const {
    const auto& capturing = Services().isKeyFrameCapturing;
    return capturing && capturing();
}

void ConfigMenuState::UpdateCaptureLabels() {
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    m_resolutions = ResolutionsFor(mode);
    SetText(Find("label_current_capture_mode"), mode);
    SetText(Find("label_current_resolution"),
            ShownResolution(m_resolutions, ConfigManager::GetIntVariable("videoCaptureResolution")).label);
    SetText(Find("label_current_framerate"), FrameRateCaption(ConfigManager::GetIntVariable("captureFrameRate")));
}

void ConfigMenuState::BuildVideoTab() {
    ShowSlider("BitRateSlider", "capture_bitRate_value", ConfigManager::GetFloatVariable("captureBitRateMbps"),
               "%.1f Mbps", 1.0f);
    ShowSlider("CameraSmoothingSlider", "camera_smoothing_value", ConfigManager::GetFloatVariable("cameraSmoothing"),
               "%.1f", 1.0f);
    SetChecked(Find("check_dataQuality"), ConfigManager::GetBoolVariable("useHighDataQuality"));
    SetChecked(Find("check_msaa"), ConfigManager::GetBoolVariable("useMSAA"));
    UpdateCaptureLabels();

    auto stepMode = [this](bool next) {
        if (Capturing()) return;
        const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
        ConfigManager::SetStringVariable("videoCaptureMode", next ? NextCaptureMode(mode) : PreviousCaptureMode(mode));
        ConfigManager::SaveConfig();
        UpdateCaptureLabels();
        ConfigManager::SetIntVariable("videoCaptureResolution", m_resolutions.front().height);
        ConfigManager::SaveConfig();
        UpdateCaptureLabels();
    };
    AddEvent("vidcapture_increase_state", [stepMode](const MenuEvent&) { stepMode(true); });
    AddEvent("vidcapture_decrease_state", [stepMode](const MenuEvent&) { stepMode(false); });
    auto stepResolution = [this](int step) {
        if (Capturing()) return;
        const int height = ConfigManager::GetIntVariable("videoCaptureResolution");
        ConfigManager::SetIntVariable("videoCaptureResolution", StepResolution(m_resolutions, height, step));
        ConfigManager::SaveConfig();
        UpdateCaptureLabels();
    };
    AddEvent("vidcapture_increase_resolution", [stepResolution](const MenuEvent&) { stepResolution(1); });
    AddEvent("vidcapture_decrease_resolution", [stepResolution](const MenuEvent&) { stepResolution(-1); });
    auto stepRate = [this](int step) {
        if (Capturing()) return;
        const int rate = StepFrameRate(ConfigManager::GetIntVariable("captureFrameRate"), step);
        SetText(Find("label_current_framerate"), FrameRateCaption(rate));
        ConfigManager::SetIntVariable("captureFrameRate", rate);
        ConfigManager::SaveConfig();
    };
    AddEvent("vidcapture_increase_framerate", [stepRate](const MenuEvent&) { stepRate(1); });
    AddEvent("vidcapture_decrease_framerate", [stepRate](const MenuEvent&) { stepRate(-1); });
    AddEvent("captureBitRate", [this](const MenuEvent& event) {
        if (Capturing()) {
            SetSlider(Find("BitRateSlider"), ConfigManager::GetFloatVariable("captureBitRateMbps"));
            return;
        }
        if (!event.inProgress) {
            ConfigManager::SetFloatVariable("captureBitRateMbps", event.value);
            ConfigManager::SaveConfig();
        }
        ShowSlider("BitRateSlider", "capture_bitRate_value", event.value, "%.1f Mbps", 1.0f);
    });
    AddSlider("CameraSmoothingSlider", "camera_smoothing_value", "captureCameraSmoothing", "cameraSmoothing", "%.1f",
              1.0f);
    AddEvent("captureDataQuality", [this](const MenuEvent& event) {
        if (Capturing()) {
            SetChecked(Find("check_dataQuality"), !event.checked);
            return;
        }
        ConfigManager::SetBoolVariable("useHighDataQuality", event.checked);
        ConfigManager::SaveConfig();
    });
    AddCheckBox("check_msaa", "useMSAA", "useMSAA");
    for (const char* name : {"stereoResolution", "captureResolution"}) {
        const std::string variable = name;
        AddEvent(variable, [this, variable](const MenuEvent& event) {
            int32_t value = 0;
            // Text that is not a whole number is refused (and logged) rather than stored as 0.
            if (Capturing() || !ParseMenuArgument(event, value)) return;
            ConfigManager::SetIntVariable(variable.c_str(), value);
            ConfigManager::SaveConfig();
            UpdateCaptureLabels();
        });
    }
}
