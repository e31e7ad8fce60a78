#pragma once
// What the right hand's transformation tool left at the end of a controller run: its panel's
// controls (for a script that clicks them) and its point-set mode and picked pairs.
class Core;

namespace QvApp {

void PrintTransformTool(Core& core);

}  // namespace QvApp
