// The counting menu's proofread tab: the stride slider with the share of regions it visits,
// the review options and the session buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "configsettings/configsettings.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/menuevent.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/toolpanel.h"

namespace {

// Gives the bare number with two decimals and no percent sign, so 33.333 becomes 33.33. snprintf
// bounds the write to the buffer.
std::string Percent(float percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", double(percent));
    return text;
}

// A hold button that can be pressed or not, coloured to say so.
void SetButton(KZ::GUIElement* root, const char* name, bool enabled, const char* colour) {
    KZ::GUIElement* button = root ? root->FindElement(name) : nullptr;
    if (!button) return;
    button->SetActive(enabled);
    ToolPanel::SetColour(button, enabled ? colour : "InactiveGray");
}

}  // namespace

void CountingToolMenuHandler::ShowStride(int maxStride, float sliderValue, float percent) {
    if (!m_root) return;
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(m_root->FindElement("proofread_stride_slider"))) {
        // The track runs from 0 to one below the largest stride, so 5 gives 0 to 4. A largest
        // stride of 1 or less still gets 0 to 1, which keeps the range from collapsing. The range
        // goes in before the value, which is clamped to the same limits.
        const float top = float(maxStride > 1 ? maxStride - 1 : 1);
        slider->SetRange(0.0f, top);
        // A resumed session keeps its stride but not the table it came from: its handle stays
        // on the track.
        slider->SetValue(std::clamp(sliderValue, 0.0f, top));
    }
    ToolPanel::SetText(m_root->FindElement("proofread_stride_value"), Percent(percent));
}

void CountingToolMenuHandler::ShowRegionCount(bool shown, int shownRegions, int regions) {
    if (!m_root) return;
    char text[64] = "";
    if (shown) std::snprintf(text, sizeof text, "%d of %d regions", shownRegions, regions);
    ToolPanel::SetText(m_root->FindElement("region_count_Label"), text);
}

void CountingToolMenuHandler::RefreshProofreadTab(CountingPointManager* points) {
    ToolPanel::SetChecked(m_root, "region_overlap_option", Settings().GetBoolVariable("showProofRegionOvelap"));
    ToolPanel::SetChecked(m_root, "all_proof_points_option", Settings().GetBoolVariable("showAllProofPoints"));
    const CountProofreader* proofreader = m_services->proofreader ? m_services->proofreader() : nullptr;
    // These stand when there are no points or no proofreader: a stride of 1, a full percentage and
    // no region count.
    int stride = 1, maxStride = 2, back = 0;
    float percent = 100.0f;
    bool regions = false;
    if (points && proofreader) {
        stride = proofreader->GetStride();
        maxStride = proofreader->GetMaxStride();
        percent = proofreader->GetStridePercentage(stride);
        regions = proofreader->HasSubregions();
        back = maxStride - stride;
    }
    ShowStride(maxStride, maxStride < 2 ? 1.0f : float(back), percent);
    const int count = maxStride < 2 ? 1 : maxStride + 1;
    // The count is one more than the largest stride, and the visited share is a whole division.
    // With a largest stride of 5 and a stride of 2, back is 3 and the label reads 3 of 6 regions;
    // at the left end, back 0, it is 1 of 6.
    ShowRegionCount(regions, back < 1 ? 1 : count / std::max(1, stride), count);
    ToolPanel::SetChecked(m_root, "show_proof_results_option", false);
    UpdateSessionButtons();
}

void CountingToolMenuHandler::SetProofreadStride(const MenuEvent& event, CountingPointManager& points) {
    CountProofreader* proofreader = m_services->proofreader ? m_services->proofreader() : nullptr;
    if (!proofreader) return;
    const int maxStride = proofreader->GetMaxStride();
    const int top = maxStride > 1 ? maxStride - 1 : 1;
    // The slider counts back from the largest stride; during a session the stride stays and
    // the slider is put back to it.
    int back = maxStride - proofreader->GetStride();
    // State 1 is a running session. Then the value sent by the slider is not read at all, so it
    // need not be finite there.
    if (points.GetState() != 1) {
        if (!std::isfinite(event.value)) return;
        // Clamping comes before the conversion, since a float too large for an int has no defined
        // result. The fraction is dropped: 3.7 becomes 3.
        back = int(std::clamp(event.value, 0.0f, float(top)));
    }
    // With a largest stride of 5, back 3 gives stride 2 and back 4 gives stride 1, which is every
    // region. The lower bound of 1 also keeps the division below from dividing by zero.
    const int stride = std::max(1, maxStride - back);
    proofreader->SetStride(stride);
    ShowStride(maxStride, float(back), proofreader->GetStridePercentage(stride));
    const int count = maxStride > 1 ? maxStride + 1 : 1;
    ShowRegionCount(proofreader->HasSubregions(), maxStride > 1 ? count / stride : 1, count);
}

void CountingToolMenuHandler::UpdateSessionButtons() {
    CountingPointManager* points = m_services->points ? m_services->points() : nullptr;
    // Without points there is no state to show, so the buttons stay as they were.
    if (!m_root || !points) return;
    const CountProofreader* proofreader = m_services->proofreader ? m_services->proofreader() : nullptr;
    const bool session = points->GetState() == 1;
    // Starting needs regions already calculated, so this button stays inactive until the
    // proofreader has some. Saving is offered during a session, the other two outside one.
    SetButton(m_root, "start_proofread", !session && proofreader && proofreader->HasSubregions(), "RedButton");
    SetButton(m_root, "calculate_subregions", !session, "RedButton");
    SetButton(m_root, "save_session", session, "GreenButton");
}
