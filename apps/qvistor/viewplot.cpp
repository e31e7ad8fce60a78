/*
 * Turns the current scatter plot and the right hand's tool menu into text for standard output.
 * PlotSummary only builds a string, so a caller can put its own prefix before it. PrintPlotTool
 * prints that string when a voxel project is open, then goes from the toolchain manager through
 * the tool and its menu to the column list, ending quietly at the first link that is absent.
 */
#include "apps/qvistor/viewplot.h"

#include <cstdio>

#include "application/core/core.h"
#include "scene/scatterplot/visualization.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

std::string PlotSummary(VoxelProject& project) {
    const int source = project.GetCurrentMultivariateDataSource();
    std::string text = "source " + std::to_string(source);
    const auto& plots = project.GetMultivariateDataMap();
    const auto found = plots.find(source);
    // A source without a map entry and one with a null entry both give the bare text, such as
    // "source 2".
    if (found == plots.end() || !found->second) return text;
    const glm::ivec4 axes = found->second->GetAxisIndex();
    // Four 11-character ints, a 20-digit count and 19 fixed characters make 83, so 96 bytes also
    // hold the terminator.
    char line[96];
    std::snprintf(line, sizeof line, ", axes %d %d %d %d, %zu points", axes.x, axes.y, axes.z, axes.w,
                  found->second->GetPoints().size());
    return text + line;
}

void PrintPlotTool(Core& core) {
    if (VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject()))
        printf("Plot: %s\n", PlotSummary(*project).c_str());
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    const auto* menu = right ? dynamic_cast<const MultivariateDataToolMenuHandler*>(right->GetMenuHandler()) : nullptr;
    KZ::GUIElement* list = menu && menu->GetRoot() ? menu->GetRoot()->FindElement("variables_scrollwindow") : nullptr;
    if (!list) return;
    list->ForEachChild([](KZ::GUIElement& item) {
        const auto* name = dynamic_cast<const KZ::GUILabel*>(item.FindElement("var_name"));
        if (!name) return;
        // The rows share these element names, so the label's text tells them apart: x_checkbox in
        // the row labelled "area" prints as x_checkbox_area.
        for (const char* box : {"x_checkbox", "y_checkbox", "z_checkbox", "color_checkbox"})
            if (const KZ::GUIElement* element = item.FindElement(box)) {
                const KZ::GUIRect rect = element->GetRect();
                printf("Control 2 %s_%s %.6f %.6f %.6f %.6f\n", box, name->m_text.c_str(), rect.left, rect.top, rect.right,
                       rect.bottom);
            }
    });
}

}  // namespace QvApp
