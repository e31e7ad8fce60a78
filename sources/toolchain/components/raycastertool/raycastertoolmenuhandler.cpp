/*
 * Builds the tool's menu from its layout, fills its widgets from the ray caster, the tool's logic
 * and the settings, and passes the user's actions back to them. Events go through one action
 * table, most of whose entries run only while there is a ray caster. A change made in one hand's
 * menu raises the other hand's flag on the ray caster they share; that hand's Update finds its
 * flag, clears it and reads the values again. The widgets are reached through m_root, a borrowed
 * pointer into the tree that LoadMenu hands to its caller.
 */
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "configsettings/configsettings.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"
#include "raycaster/raycaster.h"
#include "raycaster/raycasterexport.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"

namespace {

constexpr int32_t k_areaFontStyle = 4;

// The format must take a double and then a string. A text longer than 159 characters is cut there,
// so a long unit text cannot run past the buffer.
std::string Formatted(const char* format, double value, const std::string& unit) {
    char text[160];
    std::snprintf(text, sizeof(text), format, value, unit.c_str());
    return text;
}

KZ::GUILabel* Label(KZ::GUIElement* root, const char* name) { return root ? root->Find<KZ::GUILabel>(name) : nullptr; }

void SetText(KZ::GUIElement* root, const char* name, const std::string& text) {
    if (KZ::GUILabel* label = Label(root, name)) label->m_text = text;
}

void SetCheck(KZ::GUIElement* root, const char* name, bool checked) {
    if (auto* box = root ? root->Find<KZ::GUICheckBox>(name) : nullptr) box->SetChecked(checked);
}

}  // namespace

// Without a toolchain the base gets an empty description and false for the right hand.
RayCasterToolMenuHandler::RayCasterToolMenuHandler(Toolchain* toolchain, RayCasterToolServices services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(std::move(services)) {}

RayCasterToolMenuHandler::~RayCasterToolMenuHandler() = default;

RayCasterToolLogic* RayCasterToolMenuHandler::Logic() const {
    return m_toolchain ? m_toolchain->GetComponent<RayCasterToolLogic>() : nullptr;
}

// The thresholds are fractions of the site's y side: 0.25 and 0.75 on a site 3 high give (0.75 -
// 0.25) * 3, shown as 1.50.
std::string RayCasterToolMenuHandler::ThicknessText(float low, float high, const glm::vec3& site, const std::string& unit) {
    return Formatted("Thickness: %.2f %s", double((high - low) * site.y), unit);
}

// The measured thickness times the site's x and z sides: with the same thresholds, a site of (2,
// 3, 4) gives 4 * 2 * 1.5 = 12.00.
std::string RayCasterToolMenuHandler::VolumeText(float low, float high, const glm::vec3& site, const std::string& unit) {
    return Formatted("Volume: %.2f cubic %s", double(site.z * site.x * ((high - low) * site.y)), unit);
}

// d is half the box's side as a fraction of the largest side: 0.1 with a largest side of 100 gives
// a side of 20 and an area of 400.00.
std::string RayCasterToolMenuHandler::BoxAreaText(float d, float largestSide, const std::string& unit) {
    return Formatted("%.2f %s2", double(d * d * largestSide * largestSide * 4.0f), unit);
}

// Use the results only after true: on false largestSide has not been written, and callers leave
// their labels as they were.
bool RayCasterToolMenuHandler::Volume(std::string& unit, float& largestSide) const {
    glm::vec3 stack(0.0f);
    unit.clear();
    if (!m_services.currentVolume || !m_services.currentVolume(stack, unit)) return false;
    if (!RayExport::HasUnit(unit)) unit = "units";
    largestSide = std::max({stack.x, stack.y, stack.z});
    return true;
}

// Entry 0 is the right hand's and entry 1 the left's, as Update reads them: the right hand writes
// (false, true), the left (true, false).
void RayCasterToolMenuHandler::FlagOtherMenu(RayCaster& caster) const {
    // Both entries are written: this hand's own entry is cleared with it.
    caster.SetAreMenusDirty(!IsRight(), IsRight());
}

void RayCasterToolMenuHandler::RefreshHistogram() {
    RayCaster* caster = Caster();
    auto* histogram = m_root && caster ? m_root->Find<KZ::GUIHistogram>("IntensityVsDisHistogram") : nullptr;
    if (!histogram) return;
    histogram->SetHistogram(caster->GetHistogram());
    const glm::vec2 range = caster->GetDistanceThresholds();
    histogram->SetHighlightRange(range.x, range.y);
}

void RayCasterToolMenuHandler::RefreshThresholdsSlider() {
    RayCaster* caster = Caster();
    auto* slider = m_root && caster ? m_root->Find<KZ::GUIDoubleSlider>("RayThresholdsSlider") : nullptr;
    if (!slider) return;
    const glm::vec2 range = caster->GetDistanceThresholds();
    slider->SetLowerValue(range.x);
    slider->SetUpperValue(range.y);
}

void RayCasterToolMenuHandler::RefreshMeasurements() {
    RayCaster* caster = Caster();
    std::string unit;
    float largest = 0.0f;
    if (!m_root || !caster || !Volume(unit, largest)) return;
    const glm::vec2 range = caster->GetDistanceThresholds();
    const glm::vec3 site = caster->GetSiteDimensions();
    SetText(m_root, "ThicknessText", ThicknessText(range.x, range.y, site, unit));
    SetText(m_root, "VolumeText", VolumeText(range.x, range.y, site, unit));
}

void RayCasterToolMenuHandler::RefreshLockModes() {
    auto* radio = m_root ? m_root->Find<KZ::GUIRadioButton>("ray_lock_radio_button") : nullptr;
    if (!radio) return;
    const RayCasterToolLogic* logic = Logic();
    // The selected option is given by the lock mode's number, so the names must stay in the order
    // of RayLockMode (Sagittal is 2). Without the logic the first one is selected.
    radio->SetOptions(glm::ivec2(2, 2), logic ? logic->GetRayLockMode() : 0, {"Unlocked", "Axial", "Sagittal", "Coronal"},
                      KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid"));
}

void RayCasterToolMenuHandler::RefreshCheckBoxes() {
    RayCaster* caster = Caster();
    if (!m_root || !caster) return;
    SetCheck(m_root, "show_ray_checkbox", caster->GetShowRays());
    SetCheck(m_root, "skip_preview_checkbox", caster->GetSkipPreview());
}

void RayCasterToolMenuHandler::ShowBoxArea(float d) {
    std::string unit;
    float largest = 0.0f;
    KZ::GUILabel* label = Label(m_root, "boxScaleValue");
    if (!label || !Volume(unit, largest)) return;
    label->m_text = BoxAreaText(d, largest, unit);
    label->m_fontIndex = k_areaFontStyle;
    label->m_styleFlag = false;
}

void RayCasterToolMenuHandler::RefreshBoxScale() {
    const RayCasterToolLogic* logic = Logic();
    if (!m_root || !Caster() || !logic) return;
    const float b = logic->GetBoxScale();
    ShowBoxArea(b);
    if (auto* slider = m_root->Find<KZ::GUISlider>("boxScaleSlider")) slider->SetValue(b);
}

std::unique_ptr<KZ::GUIElement> RayCasterToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("RayCasterToolMenu.xml");
    // Set before the refreshes, which write through it. The returned pointer owns the tree.
    m_root = root.get();
    CheckLayoutActions(m_root, "RayCasterToolMenu.xml", Actions());
    if (!m_root) return root;
    RefreshThresholdsSlider();
    RefreshMeasurements();
    RefreshHistogram();
    RefreshLockModes();
    RefreshCheckBoxes();
    RefreshBoxScale();
    SetCheck(m_root, "auto_ray_cast_checkbox", Settings().GetBoolVariable("rayCastOnLaunch"));
    return root;
}

// Enabling does not bring m_root back; that takes another LoadMenu. Until then the refreshes find
// no root and do nothing.
void RayCasterToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The menu tree goes with the hand's panel.
    if (disabled) m_root = nullptr;
}

const RayCasterToolMenuHandler::MenuTable& RayCasterToolMenuHandler::Actions() {
    using H = RayCasterToolMenuHandler;
    using E = MenuEvent;
    // Built once and shared by both hands' menus, so an entry must work on the handler it is given
    // and keep no instance of its own. The layout check in LoadMenu and KnowsAction use the same
    // table.
    static const MenuTable s_table{
        {"select_ray_lock_mode", [](H& h, const E& e) {
             int32_t mode = 0;
             // An argument that does not parse leaves the lock mode as it is.
             if (RayCasterToolLogic* logic = h.Logic(); logic && ParseMenuArgument(e, mode)) logic->SetRayLockMode(mode);
         }},
        {"cast_ray_on_launching", [](H& h, const E& e) {
             h.Settings().SetBoolVariable("rayCastOnLaunch", e.checked);
             h.Settings().SaveConfig();
         }},
        // The others act on the ray caster, and do nothing without one.
        {"ray_distance_thresholds", &H::WithCaster<&H::OnThresholds>},
        {"select_ray_map_mode", &H::WithCaster<&H::OnMapMode>},
        {"export", &H::WithCaster<&H::OnExport>},
        {"deleteSavedSites", &H::WithCaster<&H::OnDeleteSavedSites>},
        {"show_rays", &H::WithCaster<&H::OnShowRays>},
        {"skip_preview", &H::WithCaster<&H::OnSkipPreview>},
        {"boxScale", &H::WithCaster<&H::OnBoxScale>},
    };
    return s_table;
}

bool RayCasterToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void RayCasterToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

void RayCasterToolMenuHandler::OnThresholds(RayCaster& caster, const MenuEvent& event) {
    // Checked before the sort, since std::min and std::max give no useful order with a NaN.
    if (!std::isfinite(event.value) || !std::isfinite(event.value2)) return;
    // The two values may come in either order: 0.7 and 0.2 are set as 0.2 and 0.7, which keeps the
    // thickness from turning negative. The refreshes below read the thresholds back from the
    // caster, so they must follow this call.
    caster.SetDistanceThresholds(std::min(event.value, event.value2), std::max(event.value, event.value2));
    RefreshHistogram();
    FlagOtherMenu(caster);
    RefreshMeasurements();
}

void RayCasterToolMenuHandler::OnExport(RayCaster& caster, const MenuEvent&) { caster.RequestExport(); }

void RayCasterToolMenuHandler::OnDeleteSavedSites(RayCaster& caster, const MenuEvent&) {
    caster.DeleteSavedSites();
    caster.ClearStatistics();
}

void RayCasterToolMenuHandler::OnShowRays(RayCaster& caster, const MenuEvent& event) {
    caster.SetShowRays(event.checked);
    FlagOtherMenu(caster);
}

void RayCasterToolMenuHandler::OnSkipPreview(RayCaster& caster, const MenuEvent& event) {
    caster.SetSkipPreview(event.checked);
    FlagOtherMenu(caster);
}

void RayCasterToolMenuHandler::OnBoxScale(RayCaster&, const MenuEvent& event) {
    // Stops a value that is no number before it reaches the label; the logic would turn it away as
    // well.
    if (!std::isfinite(event.value)) return;
    ShowBoxArea(event.value);
    if (RayCasterToolLogic* logic = Logic()) logic->SetBoxScale(event.value);
}

void RayCasterToolMenuHandler::OnMapMode(RayCaster& caster, const MenuEvent& event) {
    int32_t mode = 0;
    if (!ParseMenuArgument(event, mode)) return;
    caster.SetMapMode(mode);
    FlagOtherMenu(caster);
}

void RayCasterToolMenuHandler::Update(float) {
    RayCaster* caster = Caster();
    if (!caster) return;
    std::array<bool, 2> dirty = caster->GetAreMenusDirty();
    // A reference into the local copy: clearing it and writing the pair back keeps the other
    // hand's entry as it was read, so a refresh still waiting there is not lost.
    bool& own = IsRight() ? dirty[0] : dirty[1];
    if (own) {
        own = false;
        caster->SetAreMenusDirty(dirty[0], dirty[1]);
        // The lock mode and box scale are not read again here: they belong to this hand's own
        // logic, which the other hand's menu does not change.
        RefreshHistogram();
        RefreshThresholdsSlider();
        RefreshMeasurements();
        RefreshCheckBoxes();
    }
    // Read on each update that has a ray caster, because the action that changes this setting
    // raises no flag for the other menu.
    SetCheck(m_root, "auto_ray_cast_checkbox", Settings().GetBoolVariable("rayCastOnLaunch"));
}
