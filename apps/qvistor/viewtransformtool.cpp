/*
 * Prints the panel rectangles and the point-picking state of the transformation tool in the right
 * hand, reading both from the toolchain and changing neither.
 */
#include "apps/qvistor/viewtransformtool.h"

#include <cstdio>

#include "application/core/core.h"
#include "rendering/kzgui/kzguielement.h"
#include "toolchain/components/transformtool/transformtoollogic.h"
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

void PrintTransformTool(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    // The const reference keeps the conditional's temporary alive to the end of the function. With
    // no toolchain manager or no tool, nothing is printed.
    const ToolchainPtr& tool = tools ? tools->GetTool(true) : nullptr;
    if (!tool) return;
    // The panel and the logic are looked up separately, so either can be reported without the
    // other. Controls that the panel lacks are skipped.
    if (const auto* menu = dynamic_cast<const TransformToolMenuHandler*>(tool->GetMenuHandler()); menu && menu->GetRoot())
        for (const char* name : {"project_checkbox", "point_checkbox_0", "point_checkbox_1", "point_checkbox_2",
                                 "clear_point_set_button", "confirm_point_set_button", "reset_transformation_button",
                                 "save_surface_alignment_button"})
            if (const KZ::GUIElement* e = menu->GetRoot()->FindElement(name)) {
                const KZ::GUIRect rect = e->GetRect();
                printf("Control 2 %s %.6f %.6f %.6f %.6f\n", name, rect.left, rect.top, rect.right, rect.bottom);
            }
    // The component is found by its TransformationTool type and then cast, as the mode and the
    // pairs are read through TransformToolLogic.
    if (const auto* logic = dynamic_cast<const TransformToolLogic*>(tool->GetComponent<TransformationTool>()))
        printf("Transformation tool right: point-set mode %d, %zu complete pairs%s, pointer %s\n", logic->GetPointSetMode(),
               logic->Services().shared->points.CompletePairs().size(),
               logic->IsAwaitingSecondPoint() ? ", awaiting a second point" : "", logic->IsPointerOn() ? "on" : "off");
    fflush(stdout);
}

}  // namespace QvApp
