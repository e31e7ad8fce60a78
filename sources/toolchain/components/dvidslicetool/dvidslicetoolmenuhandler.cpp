/*
 * Fills the layout's two sliders from this hand's configuration values and writes slider events
 * back. An event goes to the base handler first, then through the action table to OnSlider, which
 * clamps and saves the value and displays it through Show. The element tree belongs to whoever
 * receives LoadMenu's result; m_root only points into it and is cleared when the menu is disabled,
 * after which Show does nothing.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "configsettings/configsettings.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"

namespace {

// The distance slider's reach either side of the slice, in hundredths of a scene unit.
constexpr int k_maxDistance = 1000;

}  // namespace

DVIDSliceToolMenuHandler::DVIDSliceToolMenuHandler(Toolchain* toolchain)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()) {}

DVIDSliceToolMenuHandler::~DVIDSliceToolMenuHandler() = default;

// The controller's own hand goes before the toolchain's; with neither present the answer is "R".
// The suffix completes the configuration names, as in "sliceSizeR".
const char* DVIDSliceToolMenuHandler::Suffix() const {
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const bool right = controller ? controller->IsRightHand() : (!m_toolchain || m_toolchain->IsRightHand());
    return right ? "R" : "L";
}

// Slider and label are looked up separately, so a layout lacking one of them still updates the
// other.
void DVIDSliceToolMenuHandler::Show(const char* slider, const char* label, int value) {
    if (!m_root) return;
    if (auto* s = m_root->Find<KZ::GUISlider>(slider)) s->SetValue(float(value));
    char text[32];
    std::snprintf(text, sizeof(text), " %d ", value);
    if (auto* l = m_root->Find<KZ::GUILabel>(label)) l->m_text = text;
}

std::unique_ptr<KZ::GUIElement> DVIDSliceToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("DvidSliceToolMenu.xml");
    m_root = root.get();
    CheckLayoutActions(m_root, "DvidSliceToolMenu.xml", Actions());
    if (!m_root) return root;
    // The slider reaches no further than the grabber fetches.
    if (auto* size = m_root->Find<KZ::GUISlider>("slice_size_slider")) {
        size->SetMinimum(1.0f);
        // Taking the smaller value only ever lowers the maximum: a layout that already stops below
        // the grabber's limit keeps its own.
        size->SetMaximum(std::min(size->GetMaximum(), float(DVIDGrabber::k_maxSliceSide)));
    }
    // Without a controller the stored values are not shown, and the sliders keep what the layout
    // gave them.
    if (m_toolchain && m_toolchain->m_controller) {
        const std::string suffix = Suffix();
        Show("slice_size_slider", "slice_size_value", Settings().GetIntVariable(("sliceSize" + suffix).c_str()));
        Show("slice_cutplane_dist", "slice_dist_value", Settings().GetIntVariable(("sliceDist" + suffix).c_str()));
    }
    return root;
}

void DVIDSliceToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_root = nullptr;
}

const DVIDSliceToolMenuHandler::MenuTable& DVIDSliceToolMenuHandler::Actions() {
    using H = DVIDSliceToolMenuHandler;
    using E = MenuEvent;
    // Built at the first call and shared by all handlers; the entries capture nothing and get the
    // handler as an argument at dispatch.
    static const MenuTable s_table{
        {"slice_size", [](H& h, const E& e) { h.OnSlider(e, true); }},
        {"slice_dist", [](H& h, const E& e) { h.OnSlider(e, false); }},
    };
    return s_table;
}

bool DVIDSliceToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void DVIDSliceToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

void DVIDSliceToolMenuHandler::OnSlider(const MenuEvent& event, bool size) {
    // A value that is no number, or none an integer holds, changes nothing.
    if (!std::isfinite(event.value) || std::fabs(event.value) > 1e9f) return;
    // The range test above must come first, as converting a float an int cannot hold is undefined.
    // The fraction is dropped, then the limits apply: a distance of 2500.7 becomes 2500 and is
    // kept as 1000, ten scene units.
    int value = int(event.value);
    if (size) value = std::clamp(value, 1, DVIDGrabber::k_maxSliceSide);
    else value = std::clamp(value, -k_maxDistance, k_maxDistance);
    const std::string variable = std::string(size ? "sliceSize" : "sliceDist") + Suffix();
    Settings().SetIntVariable(variable.c_str(), value);
    Settings().SaveConfig();
    // Shows the clamped number, so slider and label agree with what was saved.
    Show(size ? "slice_size_slider" : "slice_cutplane_dist", size ? "slice_size_value" : "slice_dist_value", value);
}
