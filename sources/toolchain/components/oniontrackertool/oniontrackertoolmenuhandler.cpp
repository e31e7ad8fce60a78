/*
 * Builds the onion tool's menu for one hand and turns its events into changes to the tool's scene,
 * its logic and the saved settings. LoadMenu fills the controls from the current state; after
 * that, events run through the Actions table. The scene and the logic are looked up in the
 * toolchain at each use and may be null. The two hands' menus meet through the settings and a pair
 * of dirty flags in the project's tracking manager, first for the right hand and second for the
 * left, which Update polls.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"

#include <cmath>
#include <cstdio>

#include "configsettings/configsettings.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/roimanager/colortables.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/layoutactions.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/toolcolourmenu.h"

OnionTrackerToolMenuHandler::OnionTrackerToolMenuHandler(const ToolDescription& tool, bool rightHand,
                                                         Toolchain& toolchain,
                                                         std::shared_ptr<const ProjectToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

// Does nothing when no menu is loaded or the name finds no check box, so callers need no test of
// their own.
void OnionTrackerToolMenuHandler::SetCheck(const char* name, bool checked) {
    if (auto* box = m_menu ? dynamic_cast<KZ::GUICheckBox*>(m_menu->FindElement(name)) : nullptr) box->SetChecked(checked);
}

void OnionTrackerToolMenuHandler::ShowFrameSkip(int frames) {
    auto* label = m_menu ? dynamic_cast<KZ::GUILabel*>(m_menu->FindElement("frame_skip_value")) : nullptr;
    if (!label) return;
    char text[32];
    std::snprintf(text, sizeof(text), " %d ", frames);
    label->m_text = text;
    label->m_fontIndex = KZ::TextEngine::GetInstance().GetFontIndex("Large");
}

// The returned unique_ptr carries the ownership while m_menu keeps a plain pointer for later
// lookups. It must be set before SetCheck and ShowFrameSkip run, since both search through it.
std::unique_ptr<KZ::GUIElement> OnionTrackerToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = KZ::GUILoader::GetInstance().LoadDOC(k_layout);
    m_menu = menu.get();
    CheckLayoutActions(m_menu, k_layout, Actions());
    if (!m_menu) return menu;
    auto* logic = m_toolchain.GetComponent<OnionTrackerToolLogic>();
    auto* scene = dynamic_cast<OnionTrackerToolScene*>(m_toolchain.GetScene());
    SetCheck("show_series_numbers_checkbox", Settings().GetBoolVariable("showOnionSeriesNumbers"));
    SetCheck("onion_trails_checkbox", Settings().GetBoolVariable("showOnionTrails"));
    SetCheck("color_series_checkbox", logic && logic->GetColorSeriesMode());
    // Without a scene the menu shows a skip of 1 and colour 0, the values a scene has after its
    // Init.
    const int skip = scene ? scene->GetFrameSkip() : 1;
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(m_menu->FindElement("frame_skip_slider"))) slider->SetValue(float(skip));
    ShowFrameSkip(skip);
    FillColourRadio(m_menu, "onion_color_radio_button", scene ? scene->GetColor() : 0, &GetOnionColorName,
                    &GetOnionColorValue);
    return menu;
}

void OnionTrackerToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The pointer does not own the menu, so it is dropped here. Enabling does not bring it back:
    // until LoadMenu sets it again, SetCheck and ShowFrameSkip change nothing.
    if (disabled) m_menu = nullptr;
}

void OnionTrackerToolMenuHandler::FlagOtherHand() {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    OnionTrackingManager* onions = project ? project->GetOnionTrackingManager() : nullptr;
    // Writes both flags at once. The right hand stores {false, true}, which raises the left menu's
    // flag and lowers its own; the left hand stores {true, false}.
    if (onions) onions->SetAreMenusDirty({!m_rightHand, m_rightHand});
}

const OnionTrackerToolMenuHandler::MenuTable& OnionTrackerToolMenuHandler::Actions() {
    using H = OnionTrackerToolMenuHandler;
    using E = MenuEvent;
    // Built on first use and shared by both hands' handlers, so an entry keeps no handler of its
    // own and works on the one passed in as h.
    static const MenuTable s_table{
        {"onion_series_numbers", [](H& h, const E& e) { h.SetSharedSetting("showOnionSeriesNumbers", e.checked); }},
        {"onion_trails", [](H& h, const E& e) { h.SetSharedSetting("showOnionTrails", e.checked); }},
        {"onion_color_series", [](H& h, const E& e) {
             if (auto* logic = h.m_toolchain.GetComponent<OnionTrackerToolLogic>()) logic->SetColorSeriesMode(e.checked);
         }},
        {"onion_frame_skip", &H::OnFrameSkip},
        {"select_onion_color", [](H& h, const E& e) {
             int32_t colour = 0;
             if (!ParseToolColour(e, colour)) return;
             if (OnionTrackerToolScene* scene = h.Scene()) scene->SetColor(colour);
         }},
    };
    return s_table;
}

bool OnionTrackerToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void OnionTrackerToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

OnionTrackerToolScene* OnionTrackerToolMenuHandler::Scene() const {
    return dynamic_cast<OnionTrackerToolScene*>(m_toolchain.GetScene());
}

void OnionTrackerToolMenuHandler::SetSharedSetting(const char* key, bool value) {
    // The value is stored before the flag goes up, because the other menu reads the settings again
    // when it sees its flag.
    Settings().SetBoolVariable(key, value);
    Settings().SaveConfig();
    FlagOtherHand();
}

void OnionTrackerToolMenuHandler::OnFrameSkip(const MenuEvent& event) {
    OnionTrackerToolScene* scene = Scene();
    // The upper limit keeps the cast to int in range, and the cast drops a fraction: 2.7 becomes
    // 2. A refused value leaves both the scene and the label as they were.
    if (!std::isfinite(event.value) || event.value < 1.0f || event.value > 1.0e6f) {
        Print(LogWarning, "Frame skip %g refused: it is a whole number of frames from 1", double(event.value));
        return;
    }
    if (scene) scene->SetFrameSkip(int(event.value));
    ShowFrameSkip(scene ? scene->GetFrameSkip() : int(event.value));
}

void OnionTrackerToolMenuHandler::Update(float) {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    OnionTrackingManager* onions = project ? project->GetOnionTrackingManager() : nullptr;
    if (!onions) return;
    std::pair<bool, bool> dirty = onions->GetAreMenusDirty();
    // A reference into the local copy, so clearing it takes effect only through SetAreMenusDirty
    // below. The other hand's flag is written back as read: the right hand turns {true, true} into
    // {false, true}.
    bool& mine = m_rightHand ? dirty.first : dirty.second;
    if (!mine) return;
    SetCheck("show_series_numbers_checkbox", Settings().GetBoolVariable("showOnionSeriesNumbers"));
    SetCheck("onion_trails_checkbox", Settings().GetBoolVariable("showOnionTrails"));
    mine = false;
    onions->SetAreMenusDirty(dirty);
}
