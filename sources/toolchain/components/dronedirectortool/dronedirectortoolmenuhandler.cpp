/*
 * Connects the studio camera and teleprompter menu to the settings, the camera and the
 * teleprompter. LoadMenu fills the controls from stored settings and live state, and events then
 * go through the action table, which changes the target and in several cases saves the setting.
 * The script list is not rebuilt in the handlers: they raise m_refresh and the next Update does
 * the work. Update also copies live state into the check boxes and answers the flag by which one
 * hand's menu tells the other that the focus changed.
 */
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "configsettings/configsettings.h"
#include "dronecamera/dronecamera.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"
#include "panels/teleprompter.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/dronedirectortool/dronedirectortoollogic.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolscene.h"

namespace {

// The text is cut at 31 characters. With "%.0f%%" and 50 the result is "50%".
std::string Format(const char* format, float value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, static_cast<double>(value));
    return text;
}

// A null root or an absent label is skipped, as in the two helpers below, so handlers may call
// these after SetDisabled has cleared m_root.
void SetText(KZ::GUIElement* root, const char* name, const std::string& text) {
    if (auto* label = root ? root->Find<KZ::GUILabel>(name) : nullptr) label->m_text = text;
}

void SetSlider(KZ::GUIElement* root, const char* name, float value) {
    if (auto* slider = root ? root->Find<KZ::GUISlider>(name) : nullptr) slider->SetValue(value);
}

void SetCheck(KZ::GUIElement* root, const char* name, bool checked) {
    if (auto* box = root ? root->Find<KZ::GUICheckBox>(name) : nullptr) box->SetChecked(checked);
}

}  // namespace

// A null toolchain is accepted and gives an empty description and the left hand. The button
// template is loaded once here and cloned for each script row later.
DroneDirectorToolMenuHandler::DroneDirectorToolMenuHandler(Toolchain* toolchain, DroneDirectorServices services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(std::move(services)),
      m_template(KZ::GUILoader::GetInstance().LoadDOC("ScriptToolButtonTemplate.xml")) {
    CheckLayoutActions(m_template.get(), "ScriptToolButtonTemplate.xml", Actions());
    if (Teleprompter* teleprompter = m_services.teleprompter ? m_services.teleprompter() : nullptr)
        m_selectedScript = teleprompter->GetScriptName();
}

DroneDirectorToolMenuHandler::~DroneDirectorToolMenuHandler() = default;

// The clamp keeps the result usable as an index into k_fontNames whatever the settings hold: a
// stored 9 gives 5 and a stored -1 gives 0.
int DroneDirectorToolMenuHandler::FontSize() const {
    return std::clamp(Settings().GetIntVariable("teleprompterFontSize"), 0, 5);
}

void DroneDirectorToolMenuHandler::SetFocusLabel() {
    const DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr;
    // The label names the present focus, mode 0 being the user; without a drone it reads "Data".
    SetText(m_root, "label_focus_name", drone && drone->GetFocusMode() == 0 ? "User" : "Data");
}

std::unique_ptr<KZ::GUIElement> DroneDirectorToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("DroneDirectorToolMenu.xml");
    // The caller receives ownership, so this is a borrowed pointer for later updates.
    m_root = root.get();
    CheckLayoutActions(m_root, "DroneDirectorToolMenu.xml", Actions());
    if (!m_root) return root;
    SetFocusLabel();
    const float speed = Settings().GetFloatVariable("scrollSpeed");
    SetText(m_root, "scrollSpeedValue", Format("%.0f%%", 100.0f * speed));
    SetSlider(m_root, "scrollSpeedSlider", speed);
    const float mirror = Settings().GetFloatVariable("mirrorSize");
    SetText(m_root, "mirrorSizeValue", Format("%.2f", mirror));
    SetSlider(m_root, "mirrorSizeSlider", mirror);
    Teleprompter* teleprompter = m_services.teleprompter ? m_services.teleprompter() : nullptr;
    SetCheck(m_root, "check_enable_teleprompter", teleprompter && teleprompter->IsShown());
    SetText(m_root, "label_font_name", k_fontNames[FontSize()]);
    const bool single = Settings().GetBoolVariable("SingleScript");
    SetCheck(m_root, "toggle_single_script", single);
    // The stored setting wins over the teleprompter's own state, which is changed only when the
    // two differ.
    if (teleprompter && single != teleprompter->IsSingleScript()) teleprompter->SetSingleScript(single);
    // The script list is left to the next Update, which fills the empty scroll window.
    m_refresh = true;
    return root;
}

void DroneDirectorToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The menu belongs to whoever called LoadMenu, so the pointer is dropped here. Update then
    // does nothing until a menu is loaded again, and a pending m_refresh is kept.
    if (disabled) m_root = nullptr;
}

// The index must be from 0 to 5, as it is used on k_fontNames unchecked; both callers limit it.
// Lower means bigger: from 2, font_bigger stores 1 and font_smaller stores 3, while at either end
// the value stays. The setting is written before Relayout so that the new size is already in place
// when the teleprompter lays out its text.
void DroneDirectorToolMenuHandler::SetFont(int index) {
    Settings().SetIntVariable("teleprompterFontSize", index);
    Settings().SaveConfig();
    SetText(m_root, "label_font_name", k_fontNames[index]);
    if (Teleprompter* teleprompter = m_services.teleprompter ? m_services.teleprompter() : nullptr) teleprompter->Relayout();
}

const DroneDirectorToolMenuHandler::MenuTable& DroneDirectorToolMenuHandler::Actions() {
    using H = DroneDirectorToolMenuHandler;
    using E = MenuEvent;
    // Built on the first call and shared by all instances, so entries take the handler as an
    // argument and hold no state of their own.
    static const MenuTable s_table{
        {"swap_focus_mode", &H::OnSwapFocus},
        {"selected_script", [](H& h, const E& e) {
             if (Teleprompter* teleprompter = h.Prompter()) teleprompter->SetScript(e.argument);
             // The selection is remembered even when there is no teleprompter to take the script.
             h.m_selectedScript = e.argument;
             // The event comes from a button in the list itself. Raising the flag leaves the
             // deletion of that button to Update instead of doing it inside its own handler.
             h.m_refresh = true;
         }},
        {"scrollSpeed", &H::OnScrollSpeed},
        {"toggleTeleprompter", [](H& h, const E& e) {
             SetCheck(h.m_root, "check_enable_teleprompter", e.checked);
             if (Teleprompter* teleprompter = h.Prompter()) teleprompter->SetShown(e.checked);
         }},
        {"font_bigger", [](H& h, const E&) { h.SetFont(std::max(h.FontSize() - 1, 0)); }},
        {"font_smaller", [](H& h, const E&) { h.SetFont(std::min(h.FontSize() + 1, 5)); }},
        {"singleScript", [](H& h, const E& e) {
             Teleprompter* teleprompter = h.Prompter();
             // The teleprompter is touched only on a real change, while the setting is stored
             // either way.
             if (teleprompter && e.checked != teleprompter->IsSingleScript()) teleprompter->SetSingleScript(e.checked);
             h.Settings().SetBoolVariable("SingleScript", e.checked);
             h.Settings().SaveConfig();
         }},
        {"droneToggle", [](H& h, const E&) {
             // The new state is the opposite of the drone's own and ignores the event's checked
             // value; Update then sets the check box from the drone.
             if (DroneCamera* drone = h.Drone()) drone->SetDroneEnabled(!drone->GetIsDroneEnabled());
         }},
        {"mirrorsize", &H::OnMirrorSize},
    };
    return s_table;
}

bool DroneDirectorToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void DroneDirectorToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

DroneCamera* DroneDirectorToolMenuHandler::Drone() const { return m_services.drone ? m_services.drone() : nullptr; }

Teleprompter* DroneDirectorToolMenuHandler::Prompter() const {
    return m_services.teleprompter ? m_services.teleprompter() : nullptr;
}

void DroneDirectorToolMenuHandler::OnSwapFocus(const MenuEvent&) {
    DroneCamera* drone = Drone();
    if (!drone) return;
    // Any mode other than 0 goes back to 0.
    drone->SetFocusMode(drone->GetFocusMode() == 0 ? 1 : 0);
    SetFocusLabel();
    std::pair<bool, bool> dirty = drone->GetAreMenusDirty();
    (IsRight() ? dirty.second : dirty.first) = true;
    drone->SetAreMenusDirty(dirty);
}

void DroneDirectorToolMenuHandler::OnScrollSpeed(const MenuEvent& event) {
    // Infinity and NaN are refused before they can reach the label, the slider or the saved
    // configuration.
    if (!std::isfinite(event.value)) return;
    SetText(m_root, "scrollSpeedValue", Format("%.2f%%", 100.0f * event.value));
    SetSlider(m_root, "scrollSpeedSlider", event.value);
    Settings().SetFloatVariable("scrollSpeed", event.value);
    Settings().SaveConfig();
    if (Teleprompter* teleprompter = Prompter()) teleprompter->SetScrollSpeed(event.value);
}

void DroneDirectorToolMenuHandler::OnMirrorSize(const MenuEvent& event) {
    // As with the scroll speed, a value that is not finite changes nothing and is not saved.
    if (!std::isfinite(event.value)) return;
    SetText(m_root, "mirrorSizeValue", Format("%.2f", event.value));
    SetSlider(m_root, "mirrorSizeSlider", event.value);
    Settings().SetFloatVariable("mirrorSize", event.value);
    Settings().SaveConfig();
}

void DroneDirectorToolMenuHandler::Update(float) {
    if (!m_root) return;
    DroneCamera* drone = m_services.drone ? m_services.drone() : nullptr;
    if (drone) {
        std::pair<bool, bool> dirty = drone->GetAreMenusDirty();
        // Refers into the local pair, so the cleared mark takes effect only once the pair is
        // written back. The other hand's mark goes back as it was read.
        bool& own = IsRight() ? dirty.first : dirty.second;
        if (own) {
            SetFocusLabel();
            own = false;
            // A mark from the other hand renews the script list as well as the focus label.
            m_refresh = true;
            drone->SetAreMenusDirty(dirty);
        }
    }
    if (m_refresh) {
        RebuildScriptList();
        m_refresh = false;
    }
    const Teleprompter* teleprompter = m_services.teleprompter ? m_services.teleprompter() : nullptr;
    // Both boxes are set on every update, so changes made outside this menu, such as the radial
    // menu's camera toggle, show up without a flag.
    SetCheck(m_root, "check_enable_teleprompter", teleprompter && teleprompter->IsShown());
    SetCheck(m_root, "toggle_drone_camera", drone && drone->GetIsDroneEnabled());
}

void DroneDirectorToolMenuHandler::RebuildScriptList() {
    KZ::GUIElement* scroll = m_root ? m_root->FindElement("scripts_scrollwindow") : nullptr;
    if (!scroll) return;
    // Events are unregistered while the old buttons still exist, so none is deleted while
    // registered.
    scroll->UnregisterEvents();
    scroll->DeleteChildren();
    const Teleprompter* teleprompter = m_services.teleprompter ? m_services.teleprompter() : nullptr;
    const std::vector<std::string> scripts = teleprompter ? teleprompter->ListScripts() : std::vector<std::string>();
    float y = 0.0f;
    // The factor applies to all four components, so the highlight's alpha is scaled along with its
    // colour.
    const glm::vec4 selected = KZ::GUILoader::GetInstance().GetColorVariable("Accent") * 0.9f;
    for (const std::string& script : scripts) {
        // With nothing selected yet, the last script listed is highlighted. The test sits inside
        // the loop, where the list cannot be empty and back() is valid. The teleprompter is not
        // told of this choice.
        if (m_selectedScript.empty()) m_selectedScript = scripts.back();
        // Without the template no rows are made and y stays 0, but the default selection above has
        // been set.
        if (!m_template) break;
        std::unique_ptr<KZ::GUIElement> item = m_template->Clone();
        item->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, y);
        if (auto* button = item->Find<KZ::GUIInputElement>("Button")) {
            button->SetAction("selected_script");
            // The script's name travels as the argument and comes back in the selected_script
            // event.
            button->SetArgument(script);
            if (script == m_selectedScript) button->m_renderProxy.SetColor(selected);
        }
        SetText(item.get(), "ButtonLabel", script);
        scroll->AddChild(std::move(item));
        y += 85.0f;
    }
    if (auto* window = dynamic_cast<KZ::GUIScrollWindow*>(scroll)) {
        // Three scripts sit at 0, 85 and 170 and leave y at 255, which gives a length of 225. An
        // empty list would give -30, so the result is held at 0.
        window->SetInternalLength(std::max(0.0f, y - 30.0f));
        window->SetItemLength(75.0f);
    }
    // Registration comes after the rows are added, so that the new buttons are included, and uses
    // the mask of this tool's hand.
    if (KZ::EventManager* events = m_services.events ? m_services.events() : nullptr)
        scroll->RegisterEvents(*events, IsRight() ? MenuMask::k_rightTool : MenuMask::k_leftTool);
}

// The menu handler needs a creator of its own because, besides being added as a component, it must
// be set as the tool's menu handler. The creator captures the services by value, so it does not
// depend on the caller's object staying alive.
void RegisterDroneDirectorTool(ComponentRegistry& registry, const DroneDirectorServices& services) {
    registry.Register<DroneDirectorToolLogic>("DroneDirectorToolLogic", services);
    registry.Register<DroneDirectorToolScene>("DroneDirectorToolScene");
    registry.RegisterCreator("DroneDirectorToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<DroneDirectorToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
