#pragma once
// The scatter plot as the host program reports it: the current source, the axes' columns and
// the points, and where the multivariate data tool's check boxes stand for a script to aim at.
#include <string>

class Core;
class VoxelProject;

namespace QvApp {

// "source S, axes X Y Z C, N points" of the project's current plot ("source S" alone without one).
std::string PlotSummary(VoxelProject& project);
// After a controller script: "Plot: ..." and, while the right hand holds the multivariate data
// tool, each column's check boxes as "Control 2 AXIS_checkbox_COLUMN L T R B".
void PrintPlotTool(Core& core);

}  // namespace QvApp
