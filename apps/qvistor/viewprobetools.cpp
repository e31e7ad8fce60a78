/*
 * Prints the state of the ray caster and of the DVID slice as labelled lines that a script can
 * read. Each half combines two sources: the project, which holds the results, and the tool in the
 * right hand, which holds the settings. Every pointer on the way is tested first, so an absent
 * project, tool or menu only leaves out the lines that depend on it. The code only reads this
 * state and keeps none of its own between calls.
 */
#include "apps/qvistor/viewprobetools.h"

#include <cstdio>

#include "application/core/core.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/istateprocessor.h"
#include "projects/voxelproject/voxelproject.h"
#include "raycaster/raycaster.h"
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

namespace {

// Prints the 16 numbers column by column, since glm's first index is the column. In an affine
// matrix the translation is therefore the 13th to 15th number.
void PrintMatrix(const char* what, const glm::mat4& m) {
    printf("%s:", what);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) printf(" %.6f", m[c][r]);
    printf("\n");
}

void PrintRayCaster(Core& core) {
    VoxelProject* current = core.GetCurrentProject();
    const RayCaster* caster = current ? current->GetRayCaster() : nullptr;
    // Without a ray caster the tool and menu lines further down are left out too, even if the
    // right hand holds the tool.
    if (!caster) return;
    const glm::vec2 thresholds = caster->GetDistanceThresholds();
    printf("Ray caster: %zu saved sites, active %s, measured %s, thresholds %g %g, skip preview %s, map mode %d\n",
           caster->GetSites().size(), caster->HasActiveSite() ? "yes" : "no", caster->IsMeasurementReady() ? "yes" : "no",
           thresholds.x, thresholds.y, caster->GetSkipPreview() ? "on" : "off", caster->GetMapMode());
    // Thickness and porosity are printed only once the measurement is ready; until then the
    // summary line above says "measured no".
    if (caster->IsMeasurementReady())
        printf("Ray caster measurement: thickness %g porosity %g\n", caster->GetAverageThickness(), caster->GetPorosity());
    for (const auto& [id, site] : caster->GetSites())
        printf("Ray caster site %d: thickness %g porosity %g area %g\n", id, site.thickness, site.porosity, site.area);
    if (!caster->GetLastExportPath().empty()) printf("Ray caster export: %s\n", caster->GetLastExportPath().c_str());
    // In a room the site and its saving go to the others as the shared fields.
    if (const MultiplayerClient* client = core.GetMultiplayerClient(); client && client->IsActiveState()) {
        using Fields = StateSync::IStateProcessor::Types;
        // Each pair reads as field number, then the count of records sent: a field numbered 7 that
        // was sent three times prints as 7x3.
        printf("Ray caster room: sent %dx%d %dx%d\n", int(Fields::RayCasterTransform),
               int(client->GetSentRecordCount(int32_t(Fields::RayCasterTransform))), int(Fields::IsRayCasterSaved),
               int(client->GetSentRecordCount(int32_t(Fields::IsRayCasterSaved))));
    }
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    // The tool's logic and its menu are looked up separately on the same tool, so either one can
    // be reported without the other.
    if (const RayCasterToolLogic* logic = right ? right->GetComponent<RayCasterToolLogic>() : nullptr) {
        printf("Ray caster tool: box scale %g, max distance %g, depth %g, lock mode %d, flipped %s\n", logic->GetBoxScale(),
               logic->GetShape().maxDistance, logic->GetShape().depth, logic->GetRayLockMode(),
               logic->IsFlipped() ? "yes" : "no");
        PrintMatrix("Ray caster site box", logic->GetSiteBox());
    }
    const RayCasterToolMenuHandler* menu = right ? right->GetComponent<RayCasterToolMenuHandler>() : nullptr;
    // A label that the menu does not have is skipped, and the remaining names are still tried.
    if (KZ::GUIElement* root = menu ? menu->GetRoot() : nullptr)
        for (const char* name : {"ThicknessText", "VolumeText", "boxScaleValue"})
            if (const auto* label = root->Find<KZ::GUILabel>(name))
                printf("Ray caster menu %s: %s\n", name, label->m_text.c_str());
}

void PrintDVIDSlice(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    // This comes before the grabber is checked, so the tool's state is reported even when there is
    // no project or no slice source.
    if (const DVIDSliceToolLogic* logic = right ? right->GetComponent<DVIDSliceToolLogic>() : nullptr)
        printf("DVID slice tool: %s, hint shown %d frames\n", right->IsDisabled() ? "disabled" : "enabled",
               logic->GetHintFrames());
    BaseProject* project = core.GetProject();
    const DVIDGrabber* grabber = project ? project->GetDVIDGrabber() : nullptr;
    // A grabber without a source ends the report here, before any slice numbers are printed.
    if (!grabber || !grabber->HasSource()) return;
    const DVIDSliceParams& asked = grabber->GetRequestedSlice();
    const DVIDSliceParams& shown = grabber->GetSlice();
    printf("DVID slice: %s, dial mode %s, %d failed fetches\n", grabber->IsSliceVisible() ? "visible" : "hidden",
           grabber->IsDialMode() ? "on" : "off", grabber->GetFailedFetchCount());
    // One format serves both slices, so the asked and shown lines can be compared number by
    // number; they differ when the slice shown is not the one last requested.
    auto print = [](const char* what, const DVIDSliceParams& s) {
        printf("DVID slice %s: centre %.4f %.4f %.4f normal %.4f %.4f %.4f size %d %d x %.4f %.4f %.4f y %.4f %.4f %.4f\n",
               what, s.centre.x, s.centre.y, s.centre.z, s.normal.x, s.normal.y, s.normal.z, s.width, s.height, s.xStep.x,
               s.xStep.y, s.xStep.z, s.yStep.x, s.yStep.y, s.yStep.z);
    };
    print("asked", asked);
    print("shown", shown);
    for (const glm::vec3& corner : grabber->GetQuadCorners())
        printf("DVID slice corner: %.4f %.4f %.4f\n", corner.x, corner.y, corner.z);
}

}  // namespace

// The two reports are independent: an early return in the ray caster's part does not hold back the
// slice's lines, which come second.
void PrintProbeTools(Core& core) {
    PrintRayCaster(core);
    PrintDVIDSlice(core);
}

}  // namespace QvApp
