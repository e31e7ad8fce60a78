/*
 * Rewires the four directions of a radial menu from the counting manager's state at the moment of
 * the call. Three cases are tested in order: no manager, a proofreading session (state 1), and
 * ordinary counting. The click handlers hold the getter functions rather than the pointers those
 * returned, so each click looks its object up afresh and does nothing when it gets null.
 */
#include "toolchain/countingradialmenu.h"

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "toolchain/radialmenucomponent.h"

void FillCountingRadialMenu(RadialMenuComponent& radial, const std::function<CountingPointManager*()>& points,
                            const std::function<CountProofreader*()>& proofreader,
                            const std::function<void()>& finished) {
    using R = RadialMenuComponent;
    CountingPointManager* now = points ? points() : nullptr;
    radial.SetCallback(R::k_down, R::k_click, {});
    radial.SetLabel(R::k_down, "");
    if (!now) {
        for (int section : {R::k_up, R::k_left, R::k_right}) radial.SetCallback(section, R::k_click, {});
        return;
    }
    if (now->GetState() == 1) {
        // Captured by value: the handler runs long after this call's reference parameters are
        // gone. `finished` needs both a proofreader and a NextRegion that returned false, so a
        // missing proofreader does not count as the end.
        radial.SetCallback(R::k_right, R::k_click, [proofreader, finished] {
            CountProofreader* regions = proofreader ? proofreader() : nullptr;
            if (regions && !regions->NextRegion() && finished) finished();
        });
        radial.SetLabel(R::k_right, "Next Region");
        radial.SetCallback(R::k_left, R::k_click, [proofreader] {
            if (CountProofreader* regions = proofreader ? proofreader() : nullptr) regions->PreviousRegion();
        });
        radial.SetLabel(R::k_left, "Previous Region");
        radial.SetCallback(R::k_up, R::k_click, {});
        radial.SetLabel(R::k_up, "");
        return;
    }
    // A session's region steps end with the session: right must not step a proofreader the
    // user no longer reviews.
    radial.SetCallback(R::k_right, R::k_click, {});
    radial.SetLabel(R::k_right, "");
    // The values are read now: the click toggles from what the label said.
    const bool shown = now->GetShowCount();
    // `points` is called unchecked because a non-null `now` proves it is set; only its result can
    // have become null. With `shown` true the label reads "Hide Points" and the click passes
    // false.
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
