#pragma once
// The counting tool's radial menu outside proofreading: up shows or hides the counted points,
// left those outside the regions of interest; down and right stay empty. During a proofreading
// session right and left step to the next and previous region, and up and down are empty. Filled anew each time the
// touch pad goes down, so the labels say what a click will do now. Without counting points
// (no project) the sections are emptied and the menu does not open.
#include <functional>

class CountingPointManager;
class CountProofreader;
class RadialMenuComponent;

// `points` and `proofreader` are asked again at the click, since the project may have closed in
// between; `finished` runs when "Next Region" finds no region left.
void FillCountingRadialMenu(RadialMenuComponent& radial, const std::function<CountingPointManager*()>& points,
                            const std::function<CountProofreader*()>& proofreader = {},
                            const std::function<void()>& finished = {});
