/*
 * Runs the counting tool's menu: it loads the layout, fills it from the settings and the point
 * manager, and carries out what the buttons ask. Menu events act at once through the Actions
 * table, while tool commands only arm through the Commands table. Update then adds up the hold
 * time each frame until Complete runs the command, or Disarm drops it when the trigger lets go.
 * m_root is a borrowed pointer into the loaded layout, empty once the menu is disabled. The two
 * hands' menus stay alike through a pair of dirty flags in the point manager.
 */
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "configsettings/configsettings.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/layoutactions.h"
#include "menustates/menuevent.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/countingtool/countingtrigger.h"
#include "toolchain/toolpanel.h"

namespace {

constexpr int k_channelOptions = 4;
// Upper end of the kernel size, used both when the tab is shown and when the slider sends a value.
constexpr int k_kernelMax = 60;
const glm::vec4 k_optionColour(0.298f, 0.616f, 0.741f, 1.0f);
const char* const k_tabs[3] = {"manualTab", "automatedTab", "proofreadTab"};
const char* const k_tabContents[3] = {"manualTabContent", "automatedTabContent", "proofreadTabContent"};
const char* const k_tabLabels[3] = {"ManualLabel", "AutomatedLabel", "ProofreadLabel"};
const char* const k_tabTitles[3] = {"Manual", "Automated", "Proofread"};
// The four arrays run in parallel: the same index in each belongs to one tab, and the tab modes
// serve as that index. A new tab needs an entry in all four and a larger count here.
const ToolPanel::Tabs k_panelTabs{k_tabs, k_tabContents, k_tabLabels, k_tabTitles, 3};
// Each command's progress bar, by Command.
const char* const k_bars[CountingToolMenuHandler::k_commandCount] = {
    "auto_count_countdown",   "delete_all_points_countdown", "proofread_countdown", "calculate_subregions_countdown",
    "resume_session_countdown", "save_session_countdown",     "create_roi_countdown"};

using ToolPanel::SetChecked;

void SetText(KZ::GUIElement* root, const char* name, const std::string& text) {
    ToolPanel::SetText(root ? root->FindElement(name) : nullptr, text);
}

// Gives null when the root is missing, the name is not found or the element is of another kind;
// callers test for it and leave that control out.
KZ::GUIRadioButton* Radio(KZ::GUIElement* root, const char* name) {
    return dynamic_cast<KZ::GUIRadioButton*>(root ? root->FindElement(name) : nullptr);
}

}  // namespace

CountingToolMenuHandler::CountingToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                                 std::shared_ptr<const CountingToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

// The caller owns the returned tree, and m_root only points into it. The layout is checked against
// both tables, so a name used in the layout belongs in one of them.
std::unique_ptr<KZ::GUIElement> CountingToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    CheckLayoutActions(root.get(), k_layout, Actions(), Commands());
    m_root = root.get();
    if (!m_root) return root;
    // Seven colours and the eraser, in a grid of four by two.
    std::vector<std::string> names = k_colorNames;
    // Both lists are copies, so adding the eraser leaves the shared colour lists as they are. It
    // goes last because an option's index is the colour number itself.
    std::vector<glm::vec4> colours = k_colors;
    names.push_back("Eraser");
    colours.push_back(glm::vec4(0.6f, 0.6f, 0.6f, 1.0f));
    auto* scene = dynamic_cast<CountingToolScene*>(m_toolchain.GetScene());
    if (KZ::GUIRadioButton* radio = Radio(m_root, "count_color_radio_button"))
        radio->SetOptionsWithActions(glm::ivec2(2, 4), scene ? scene->GetColor() : 0, names, colours);
    // The number of options is held between 1 and 4: a project with 6 channels shows 4, one
    // reporting 0 shows 1. This also keeps the range taken from the names below within its four
    // entries.
    const int channels = std::clamp(m_services->channelCount ? m_services->channelCount() : 1, 1, k_channelOptions);
    if (KZ::GUIRadioButton* radio = Radio(m_root, "auto_channel_radio_button")) {
        const std::vector<std::string> all = {"Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
        // A channel stored for another project may be too high here. A stored 3 with two channels
        // selects 1, without changing the setting.
        radio->SetOptions(glm::ivec2(1, channels),
                          std::clamp(Settings().GetIntVariable("autoCountChn"), 0, channels - 1),
                          std::vector<std::string>(all.begin(), all.begin() + channels), k_optionColour);
    }
    if (KZ::GUIRadioButton* radio = Radio(m_root, "auto_res_radio_button"))
        radio->SetOptions(glm::ivec2(1, 2), Settings().GetBoolVariable("autoCountUseLowRes") ? 0 : 1, {"Low", "High"},
                          k_optionColour);
    SetChecked(m_root, "auto_count_vr_option", Settings().GetBoolVariable("autoCountVROff"));
    SetChecked(m_root, "show_last_result_option", Settings().GetBoolVariable("showLastCountResult"));
    SetChecked(m_root, "region_overlap_option", Settings().GetBoolVariable("showProofRegionOvelap"));
    // Comes last, since it works on m_root. m_mode outlives the layout, so a menu loaded again
    // opens on the tab last shown.
    SelectTab(m_mode);
    return root;
}

void CountingToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The tree belongs to whoever called LoadMenu, so the pointer is dropped here before it can
    // dangle. The hold logic goes on without it and just shows no bars.
    if (disabled) m_root = nullptr;
}

void CountingToolMenuHandler::SelectTab(int mode) {
    // The mode is stored first because RefreshMenu reads it to decide which tab to fill.
    m_mode = mode;
    ToolPanel::ShowTab(m_root, k_panelTabs, mode);
    RefreshMenu();
}

// Fills only the tab on show; the others are brought up to date when they are selected. Nothing
// here marks the other hand's menu, so two menus cannot keep refreshing each other.
void CountingToolMenuHandler::RefreshMenu() {
    if (!m_root) return;
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    if (m_mode == k_manualTab) {
        if (points) {
            SetChecked(m_root, "show_outsideROI_checkbox", points->GetShowOutsideROI());
            SetChecked(m_root, "show_counting_points_checkbox", points->GetShowCount());
        }
        return;
    }
    if (m_mode == k_proofreadTab) {
        RefreshProofreadTab(points);
        return;
    }
    if (KZ::GUIRadioButton* radio = Radio(m_root, "auto_channel_radio_button"))
        radio->Select(Settings().GetIntVariable("autoCountChn"));
    if (KZ::GUIRadioButton* radio = Radio(m_root, "auto_res_radio_button"))
        radio->Select(Settings().GetBoolVariable("autoCountUseLowRes") ? 0 : 1);
    SetChecked(m_root, "auto_count_vr_option", Settings().GetBoolVariable("autoCountVROff"));
    SetChecked(m_root, "show_last_result_option", Settings().GetBoolVariable("showLastCountResult"));
    // A kernel outside the slider's range is put back within it; one within it stays as the
    // user set it (the slider and label show its whole part), so showing the tab changes
    // nothing a count reads.
    int kernel = 10;
    if (points) {
        const float stored = points->GetKernelSize();
        // A stored 75 becomes 60, 0.4 becomes 1, and a value that is not finite becomes 1. A
        // stored 12.7 shows as 12.
        kernel = std::isfinite(stored) ? int(std::clamp(stored, 1.0f, float(k_kernelMax))) : 1;
        // Written as a negation so that a value that is not a number is also replaced; a plain
        // test for too small or too large would let it through.
        if (!(stored >= 1.0f && stored <= float(k_kernelMax))) points->SetKernelSize(kernel);
    }
    SetText(m_root, "kernel_value", std::to_string(kernel));
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(m_root->FindElement("auto_count_kernel_slider")))
        slider->SetValue(float(kernel));
}

// Returns the lowest armed command. With bits 0 and 2 set, m_armed is 5 and the answer is 0, so
// that command's bar and hold time are the ones used.
int CountingToolMenuHandler::GetArmedCommand() const {
    for (int c = 0; c < k_commandCount; ++c)
        if (m_armed & (1u << c)) return c;
    return k_none;
}

// Takes a percentage from 0 to 100 and sets it as the bar's relative width, unlike GetProgress,
// which gives a fraction from 0 to 1.
void CountingToolMenuHandler::ShowProgress(float percent) {
    const int armed = GetArmedCommand();
    if (armed == k_none || !m_root) return;
    if (KZ::GUIElement* bar = m_root->FindElement(k_bars[armed]))
        bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, percent);
}

void CountingToolMenuHandler::NotifyOtherHand() {
    // The first flag of the pair belongs to the right hand's menu and the second to the left's.
    // From the right hand this writes false and true, so the left menu refreshes at its next
    // Update. The pair is replaced whole.
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    if (points) points->SetAreMenusDirty({!m_rightHand, m_rightHand});
}

void CountingToolMenuHandler::Disarm() {
    // Every armed command's bar empties: they go together.
    for (int c = 0; c < k_commandCount && m_root; ++c)
        if (m_armed & (1u << c))
            if (KZ::GUIElement* bar = m_root->FindElement(k_bars[c]))
                bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, 0.0f);
    // The bits are cleared after the loop, which needs them to find the bars. The hold time goes
    // back to 0 so that the next press starts a full hold.
    m_armed = 0;
    m_holdTime = 0.0f;
}

float CountingToolMenuHandler::GetProgress() const {
    const int armed = GetArmedCommand();
    if (armed == k_none) return 0.0f;
    const float need = armed == k_deleteAll ? k_deleteAllSeconds : k_holdSeconds;
    return std::min(1.0f, m_holdTime / need);
}

// Each command's button sends its name on press (arming it) and on release.
const CountingToolMenuHandler::CommandTable& CountingToolMenuHandler::Commands() {
    using H = CountingToolMenuHandler;
    // One table serves both hands. It holds member functions and no object, so Dispatch is given
    // the handler to work on.
    static const CommandTable s_table{
        {"run_tiled", &H::Arm<k_runTiled>},
        {"delete_all_points", &H::Arm<k_deleteAll>},
        {"start_proofread", &H::Arm<k_startProofread>},
        {"setup_proofread", &H::Arm<k_setupProofread>},
        {"resume_session", &H::Arm<k_resumeSession>},
        {"save_session", &H::Arm<k_saveSession>},
        {"create_roi_with_points", &H::Arm<k_createRoi>},
    };
    return s_table;
}

const CountingToolMenuHandler::MenuTable& CountingToolMenuHandler::Actions() {
    using H = CountingToolMenuHandler;
    using E = MenuEvent;
    // The hold commands appear here as well as in the Commands table: there the name arms, here it
    // releases. A command added to one table needs its entry in the other.
    static const MenuTable s_table{
        {"select_count_color", &H::OnColour},
        {"select_count_chn", &H::OnChannel},
        {"show_counting_points", &H::OnShowPoints},
        {"show_outsideROI", &H::OnShowOutsideRoi},
        {"manualTab", [](H& h, const E&) { h.SelectTab(k_manualTab); }},
        {"automatedTab", [](H& h, const E&) { h.SelectTab(k_automatedTab); }},
        {"proofreadTab", [](H& h, const E&) { h.SelectTab(k_proofreadTab); }},
        {"wrist_selection_action", [](H& h, const E&) { h.EventPoints().SetAreMenusDirty({true, true}); }},
        {"select_count_res", &H::OnResolution},
        {"auto_count_VRoff", [](H& h, const E& e) { h.ToggleSetting("autoCountVROff", e); }},
        {"show_last_result", [](H& h, const E& e) {
             // Runs after the setting is saved. Switching the option off also stops drawing the
             // last result, which in turn lets the tool's colour prompt end; switching it on draws
             // nothing by itself.
             h.ToggleSetting("showLastCountResult", e, [](CountingPointManager& points, bool checked) {
                 if (!checked) points.SetDrawLastTempPoints(false);
             });
         }},
        {"show_region_overlap", [](H& h, const E& e) { h.ToggleSetting("showProofRegionOvelap", e); }},
        {"show_all_proof_points", [](H& h, const E& e) { h.ToggleSetting("showAllProofPoints", e); }},
        {"show_proof_output", [](H& h, const E& e) {
             // This choice goes to the point manager and is not written to the settings, unlike
             // the two options above it.
             h.EventPoints().SetShowLastProofOutput(e.checked);
             h.NotifyOtherHand();
         }},
        {"set_kernel_size", &H::OnKernelSize},
        {"set_proofread_stride", [](H& h, const E& e) {
             h.SetProofreadStride(e, h.EventPoints());
             h.NotifyOtherHand();
         }},
        {"run_tiled", &H::Release<k_runTiled>},
        {"delete_all_points", &H::Release<k_deleteAll>},
        {"start_proofread", &H::Release<k_startProofread>},
        {"setup_proofread", &H::Release<k_setupProofread>},
        {"resume_session", &H::Release<k_resumeSession>},
        {"save_session", &H::Release<k_saveSession>},
        {"create_roi_with_points", &H::Release<k_createRoi>},
    };
    return s_table;
}

bool CountingToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name) || Commands().Knows(name); }

CountingPointManager* CountingToolMenuHandler::Points() const { return m_services->points ? m_services->points() : nullptr; }

// Must be called only where the points are known to exist. The check in the menu event receiver
// ensures that for the actions; code reached by another path, such as Update, has to test Points
// itself.
CountingPointManager& CountingToolMenuHandler::EventPoints() const { return *Points(); }

void CountingToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    // Every menu action works on the project's points: none without them.
    if (!Points()) return;
    Actions().Dispatch(*this, event);
}

void CountingToolMenuHandler::OnColour(const MenuEvent& event) {
    int32_t colour = 0;
    // Only the colours and the eraser: anything else leaves the tool's colour alone.
    if (!ParseMenuArgument(event, colour)) return;
    // The eraser's number is the highest one allowed, so the range includes it.
    if (colour < 0 || colour > k_eraserColour) {
        Print(LogWarning, "Counting colour %d refused: the colours are 0 to %d", colour, k_eraserColour);
        return;
    }
    if (auto* scene = dynamic_cast<CountingToolScene*>(m_toolchain.GetScene())) scene->SetColor(colour);
}

void CountingToolMenuHandler::OnChannel(const MenuEvent& event) {
    int32_t channel = 0;
    if (!ParseMenuArgument(event, channel)) return;
    // Channels count from 0 in the event and in the setting, and from 1 in the message: with two
    // channels, 0 and 1 pass and 2 is refused as channel 3.
    const int channels = std::min(k_channelOptions, m_services->channelCount ? m_services->channelCount() : 1);
    if (channel < 0 || channel >= channels) {
        Print(LogWarning, "Counting channel %d refused: the project has %d", channel + 1, channels);
        return;
    }
    Settings().SetIntVariable("autoCountChn", channel);
    Settings().SaveConfig();
    // The handler sets its own radio button here, because NotifyOtherHand marks only the other
    // menu for a refresh.
    if (KZ::GUIRadioButton* radio = Radio(m_root, "auto_channel_radio_button")) radio->Select(channel);
    NotifyOtherHand();
}

void CountingToolMenuHandler::OnShowPoints(const MenuEvent& event) {
    CountingPointManager& points = EventPoints();
    // Starts from the present flags and raises the other hand's, so a refresh still pending for
    // this hand is kept. The pair is handed over together with the new value.
    std::pair<bool, bool> pair = points.GetAreMenusDirty();
    (m_rightHand ? pair.second : pair.first) = true;
    points.SetShowCount(event.checked, pair);
}

void CountingToolMenuHandler::OnShowOutsideRoi(const MenuEvent& event) {
    CountingPointManager& points = EventPoints();
    std::pair<bool, bool> pair = points.GetAreMenusDirty();
    (m_rightHand ? pair.second : pair.first) = true;
    points.SetShowOutsideROI(event.checked, pair);
}

void CountingToolMenuHandler::OnResolution(const MenuEvent& event) {
    int32_t option = 0;
    if (!ParseMenuArgument(event, option) || option < 0 || option > 1) return;
    // Option 0 is Low and option 1 is High, so the stored flag is the reverse of the option's
    // number. LoadMenu and RefreshMenu turn it back the same way.
    Settings().SetBoolVariable("autoCountUseLowRes", option == 0);
    Settings().SaveConfig();
    if (KZ::GUIRadioButton* radio = Radio(m_root, "auto_res_radio_button")) radio->Select(option);
    NotifyOtherHand();
}

// Stores the checkbox under the given setting and saves it, then runs the optional follow-up,
// which therefore sees the new setting. The other hand's menu is marked last.
void CountingToolMenuHandler::ToggleSetting(const char* variable, const MenuEvent& event,
                                            void (*then)(CountingPointManager&, bool)) {
    Settings().SetBoolVariable(variable, event.checked);
    Settings().SaveConfig();
    if (then) then(EventPoints(), event.checked);
    NotifyOtherHand();
}

void CountingToolMenuHandler::OnKernelSize(const MenuEvent& event) {
    // Only the shown automated tab's slider, and only a number within its range.
    if (m_mode != k_automatedTab || !std::isfinite(event.value)) return;
    // The whole part is taken first and then limited: 12.7 becomes 12, 0.4 becomes 1 and 75
    // becomes 60.
    const int kernel = std::clamp(int(event.value), 1, k_kernelMax);
    EventPoints().SetKernelSize(kernel);
    SetText(m_root, "kernel_value", std::to_string(kernel));
    NotifyOtherHand();
}

void CountingToolMenuHandler::OnRelease(int command, const MenuEvent& event) {
    // The button's release from the controller that pressed it: a hold still running ends
    // without effect.
    if (!(m_armed & (1u << command)) || event.pointer != m_commandController) return;
    // Takes back the VR-off timer that OnArm may have started. Disarm then drops whatever else was
    // armed in the same hold.
    if (command == k_runTiled && m_services->vrOffTimer) m_services->vrOffTimer(0.0f);
    Disarm();
}

void CountingToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    // No points are needed to arm a command. Update holds it back until there are some.
    Commands().Dispatch(*this, event);
}

void CountingToolMenuHandler::OnArm(int command, const ToolCommandEvent& event) {
    if (command == k_runTiled && Settings().GetBoolVariable("autoCountVROff")) {
        if (m_services->vrOffTimer) m_services->vrOffTimer(1.0f);
        if (m_services->warn) m_services->warn("VR is turning off soon", 1000);
    }
    // A second command armed beside the first waits with it; both go together.
    m_armed |= 1u << command;
    // The last press decides which controller Update watches. The hold time is not reset here, so
    // a second command joins the hold already running.
    m_commandController = event.pointer;
}

void CountingToolMenuHandler::Update(float dt) {
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    if (points) {
        // A change made by the other hand's menu.
        std::pair<bool, bool> dirty = points->GetAreMenusDirty();
        // A reference into the local copy, so clearing it has no effect on the manager until the
        // pair is written back below. The other hand's flag goes back unchanged.
        bool& mine = m_rightHand ? dirty.first : dirty.second;
        if (mine) {
            mine = false;
            points->SetAreMenusDirty(dirty);
            RefreshMenu();
        }
    }
    const int armed = GetArmedCommand();
    if (armed == k_none) return;
    const DefaultToolDevices* devices = m_toolchain.GetDevices();
    // Pointer 0 stands for the primary controller and any other value for the secondary one.
    const KZ::VR::IControllerPtr watched =
        devices ? (m_commandController == 0 ? devices->GetPrimaryController() : devices->GetSecondaryController())
                : nullptr;
    // The trigger itself is watched, so the hold also ends when the button's release event does
    // not arrive, for instance after the pointer has slid off.
    if (!IsButtonPressed(watched, KZ::VR::ButtonTrigger)) {
        if (m_armed & (1u << k_runTiled)) {
            if (m_services->warn) m_services->warn("", 0);
            if (m_services->vrOffTimer) m_services->vrOffTimer(0.0f);
        }
        Disarm();
        return;
    }
    // Steps that are negative or not finite add nothing. A sum that was not a number would fail
    // the comparison with the needed time below and run the command at once.
    if (std::isfinite(dt) && dt > 0.0f) m_holdTime += dt;
    const float need = armed == k_deleteAll ? k_deleteAllSeconds : k_holdSeconds;
    ShowProgress(100.0f * std::min(1.0f, m_holdTime / need));
    // Without a project the command waits, armed, until the trigger lets go.
    if (m_holdTime <= need || !points) return;
    // Only the lowest armed command is carried out. Disarm comes last and drops the rest, so a
    // trigger still held down does not run the command again on the next frame.
    Complete(armed, *points);
    HapticPulse(watched, 1.0f);
    NotifyOtherHand();
    Disarm();
}

void CountingToolMenuHandler::Complete(int command, CountingPointManager& points) {
    auto* scene = dynamic_cast<CountingToolScene*>(m_toolchain.GetScene());
    // Without a counting scene the first colour is used.
    const int colour = scene ? scene->GetColor() : 0;
    switch (command) {
        case k_runTiled:
            // An automatic count cannot leave points in the eraser's colour, so that choice falls
            // back to colour 0.
            points.SetAutoCountColor(colour == k_eraserColour ? 0 : colour);
            if (m_services->runTiled) m_services->runTiled();
            break;
        case k_deleteAll: points.EraseAllPoints(); break;
        case k_createRoi:
            if (m_services->createRoiWithPoints) m_services->createRoiWithPoints();
            break;
        case k_startProofread:
            // The colour is set before the session starts, so it is in place when
            // StartProofreading runs.
            points.SetAutoCountColor(colour == k_eraserColour ? 0 : colour);
            points.StartProofreading();
            break;
        case k_setupProofread: {
            points.SetupProofreading();
            CountProofreader* proofreader = m_services->proofreader ? m_services->proofreader() : nullptr;
            if (!proofreader) break;
            // Every region at first: the slider at its right end.
            const int maxStride = proofreader->GetMaxStride();
            proofreader->SetStride(1);
            const int top = maxStride > 1 ? maxStride - 1 : 1;
            // With a largest stride of 5 the slider stands at 4 on a track from 0 to 4, and the
            // label reads 6 of 6 regions. The largest stride is read after SetupProofreading, so
            // it reflects the new setup.
            ShowStride(maxStride, float(top), 100.0f);
            ShowRegionCount(true, maxStride > 1 ? maxStride + 1 : 1, maxStride > 1 ? maxStride + 1 : 1);
            break;
        }
        case k_resumeSession: {
            points.ResumeProofreading();
            CountProofreader* proofreader = m_services->proofreader ? m_services->proofreader() : nullptr;
            if (!proofreader) break;
            const int stride = proofreader->GetStride();
            const int maxStride = proofreader->GetMaxStride();
            // The slider's value may fall below 0 here: a resumed stride of 7 with a largest
            // stride of 5 gives -2, which ShowStride moves to 0. The percentage still comes from
            // the real stride.
            ShowStride(maxStride, float(maxStride - stride), proofreader->GetStridePercentage(stride));
            break;
        }
        case k_saveSession: points.StopProofreading(); break;
        default: break;
    }
    // Runs after the command, because the buttons depend on the session state it may have changed.
    // Deleting the points skips this.
    if (command != k_deleteAll) UpdateSessionButtons();
}
