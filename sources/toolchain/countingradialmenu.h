#pragma once
// The counting tool's radial menu outside proofreading: up shows or hides the counted points,
// left those outside the regions of interest; down stays empty. Filled anew each time the
// touch pad goes down, so the labels say what a click will do now. Without counting points
// (no project) the sections are emptied and the menu does not open.
#include <functional>

class CountingPointManager;
class RadialMenuComponent;

// `points` is asked again at the click, since the project may have closed in between.
void FillCountingRadialMenu(RadialMenuComponent& radial, const std::function<CountingPointManager*()>& points);
