// The Video tab of the configuration menu: capture mode, resolution, frame rate, bit rate,
// camera smoothing and quality. A running key-frame capture keeps what it started with.
#include "configsettings/configsettings.h"
#include "menustates/configmenucontrols.h"
#include "menustates/configmenustate.h"

using namespace ConfigControls;
using namespace ConfigRules;

// Shows the video capture settings and adds the handlers that step, slide or type new ones. Mode,
// resolution, frame rate, bit rate, data quality and the typed resolutions ask Capturing() first
// and leave the configuration alone while it is true. The list of resolutions depends on the
// capture mode and is kept in a member, which the label update refreshes; the resolution steps
// rely on that list being current.
bool ConfigMenuState::Capturing() const {
    const auto& capturing = Services().isKeyFrameCapturing;
    // An unset callback counts as no capture running; testing it first keeps an empty one from
    // being called.
    return capturing && capturing();
}

// Does more than write labels: it reloads m_resolutions for the stored mode, so it must run after
// each change of mode and before the list is used.
void ConfigMenuState::UpdateCaptureLabels() {
    const std::string mode = Settings().GetStringVariable("videoCaptureMode");
    m_resolutions = ResolutionsFor(mode);
    SetText(Find("label_current_capture_mode"), mode);
    SetText(Find("label_current_resolution"),
            ShownResolution(m_resolutions, Settings().GetIntVariable("videoCaptureResolution")).label);
    SetText(Find("label_current_framerate"), FrameRateCaption(Settings().GetIntVariable("captureFrameRate")));
}

void ConfigMenuState::BuildVideoTab() {
    ShowSlider("BitRateSlider", "capture_bitRate_value", Settings().GetFloatVariable("captureBitRateMbps"),
               "%.1f Mbps", 1.0f);
    ShowSlider("CameraSmoothingSlider", "camera_smoothing_value", Settings().GetFloatVariable("cameraSmoothing"),
               "%.1f", 1.0f);
    SetChecked(Find("check_dataQuality"), Settings().GetBoolVariable("useHighDataQuality"));
    SetChecked(Find("check_msaa"), Settings().GetBoolVariable("useMSAA"));
    // Fills m_resolutions before the step handlers below can use it.
    UpdateCaptureLabels();

    auto stepMode = [this](bool next) {
        if (Capturing()) return;
        const std::string mode = Settings().GetStringVariable("videoCaptureMode");
        Settings().SetStringVariable("videoCaptureMode", next ? NextCaptureMode(mode) : PreviousCaptureMode(mode));
        Settings().SaveConfig();
        // The first call loads the new mode's resolutions so that front() belongs to that mode;
        // without it the height would come from the old list. The list must not be empty. The
        // second call, after the height is stored, shows the new resolution.
        UpdateCaptureLabels();
        Settings().SetIntVariable("videoCaptureResolution", m_resolutions.front().height);
        Settings().SaveConfig();
        UpdateCaptureLabels();
    };
    AddEvent("vidcapture_increase_state", [stepMode](const MenuEvent&) { stepMode(true); });
    AddEvent("vidcapture_decrease_state", [stepMode](const MenuEvent&) { stepMode(false); });
    auto stepResolution = [this](int step) {
        if (Capturing()) return;
        const int height = Settings().GetIntVariable("videoCaptureResolution");
        // Steps from the stored height within the list of the current mode, so the result depends
        // on both.
        Settings().SetIntVariable("videoCaptureResolution", StepResolution(m_resolutions, height, step));
        Settings().SaveConfig();
        UpdateCaptureLabels();
    };
    AddEvent("vidcapture_increase_resolution", [stepResolution](const MenuEvent&) { stepResolution(1); });
    AddEvent("vidcapture_decrease_resolution", [stepResolution](const MenuEvent&) { stepResolution(-1); });
    auto stepRate = [this](int step) {
        if (Capturing()) return;
        const int rate = StepFrameRate(Settings().GetIntVariable("captureFrameRate"), step);
        SetText(Find("label_current_framerate"), FrameRateCaption(rate));
        Settings().SetIntVariable("captureFrameRate", rate);
        Settings().SaveConfig();
    };
    AddEvent("vidcapture_increase_framerate", [stepRate](const MenuEvent&) { stepRate(1); });
    AddEvent("vidcapture_decrease_framerate", [stepRate](const MenuEvent&) { stepRate(-1); });
    AddEvent("captureBitRate", [this](const MenuEvent& event) {
        // The control has already moved when the event arrives, so a refused change puts the
        // slider back to the stored rate. The value label was not touched and still fits.
        if (Capturing()) {
            SetSlider(Find("BitRateSlider"), Settings().GetFloatVariable("captureBitRateMbps"));
            return;
        }
        // Dragging updates the label only; the configuration is written once, with the final
        // value.
        if (!event.inProgress) {
            Settings().SetFloatVariable("captureBitRateMbps", event.value);
            Settings().SaveConfig();
        }
        ShowSlider("BitRateSlider", "capture_bitRate_value", event.value, "%.1f Mbps", 1.0f);
    });
    AddSlider("CameraSmoothingSlider", "camera_smoothing_value", "captureCameraSmoothing", "cameraSmoothing", "%.1f",
              1.0f);
    AddEvent("captureDataQuality", [this](const MenuEvent& event) {
        if (Capturing()) {
            // The box has already flipped, so the opposite of the reported state is what it showed
            // before the click.
            SetChecked(Find("check_dataQuality"), !event.checked);
            return;
        }
        Settings().SetBoolVariable("useHighDataQuality", event.checked);
        Settings().SaveConfig();
    });
    AddCheckBox("check_msaa", "useMSAA", "useMSAA");
    // For these two fields the action name and the variable name are the same, so one handler
    // serves both. Each handler keeps its own copy of the name, as the loop's string is gone when
    // the event comes.
    for (const char* name : {"stereoResolution", "captureResolution"}) {
        const std::string variable = name;
        AddEvent(variable, [this, variable](const MenuEvent& event) {
            int32_t value = 0;
            // Text that is not a whole number is refused (and logged) rather than stored as 0.
            if (Capturing() || !ParseMenuArgument(event, value)) return;
            Settings().SetIntVariable(variable.c_str(), value);
            Settings().SaveConfig();
            UpdateCaptureLabels();
        });
    }
}
