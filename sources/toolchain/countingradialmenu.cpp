#include "toolchain/countingradialmenu.h"

#include "foundation/countingpointmanager/countingpointmanager.h"
#include "toolchain/radialmenucomponent.h"

void FillCountingRadialMenu(RadialMenuComponent& radial, const std::function<CountingPointManager*()>& points) {
    using R = RadialMenuComponent;
    CountingPointManager* now = points ? points() : nullptr;
    radial.SetCallback(R::k_down, R::k_click, {});
    radial.SetLabel(R::k_down, "");
    if (!now) {
        radial.SetCallback(R::k_up, R::k_click, {});
        radial.SetCallback(R::k_left, R::k_click, {});
        return;
    }
    // The values are read now: the click toggles from what the label said.
    const bool shown = now->GetShowCount();
    radial.SetCallback(R::k_up, R::k_click, [points, shown] {
        if (CountingPointManager* p = points()) p->SetShowCount(!shown);
    });
    radial.SetLabel(R::k_up, shown ? "Hide Points" : "Show Points");
    const bool outside = now->GetShowOutsideROI();
    radial.SetCallback(R::k_left, R::k_click, [points, outside] {
        if (CountingPointManager* p = points()) p->SetShowOutsideROI(!outside);
    });
    radial.SetLabel(R::k_left, outside ? "Hide Points Outside ROI" : "Show Points Outside ROI");
}
