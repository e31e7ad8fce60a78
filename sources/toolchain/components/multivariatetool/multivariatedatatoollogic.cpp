/*
 * Ties the radial menu's top section to the plot of the project's current source. Init gives the
 * section a first label and an empty callback; each pad press then looks the plot up again and
 * rewrites both, so that the click acts on what was current at that press. Update only passes time
 * on to the menu handler, if the toolchain holds one of the expected type.
 */
#include "toolchain/components/multivariatetool/multivariatedatatoollogic.h"

#include "regions/multivariatedata/mvddatasource.h"
#include "scene/scatterplot/visualization.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

std::shared_ptr<MVD::Visualization> MultivariateDataToolLogic::CurrentPlot(VoxelProject* project) {
    if (!project) return nullptr;
    const int source = project->GetCurrentMultivariateDataSource();
    if (!MVD::IsDataSource(source)) return nullptr;
    auto& plots = project->GetMultivariateDataMap();
    // The map may lack the source or hold a null plot for it, so callers must test the result in
    // either case.
    const auto found = plots.find(source);
    return found == plots.end() ? nullptr : found->second;
}

void MultivariateDataToolLogic::Init(const pugi::xml_node&) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [] {});
    radial->SetLabel(RadialMenuComponent::k_up, "Hide Scatter Plot");
}

bool MultivariateDataToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    if (button != KZ::VR::ButtonPad || !radial || !project) return false;
    const std::shared_ptr<MVD::Visualization> plot = CurrentPlot(project);
    if (!plot) {
        // Clears what an earlier press left here; otherwise a click would still toggle the plot of
        // a source that is no longer current.
        radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, nullptr);
        radial->SetLabel(RadialMenuComponent::k_up, "");
        return false;
    }
    const bool shown = plot->IsVisible();
    radial->SetLabel(RadialMenuComponent::k_up, shown ? "Hide Scatter Plot" : "Show Scatter Plot");
    // The callback shares ownership of the plot, which therefore lives until the callback is
    // replaced. It sets a fixed value instead of toggling: a plot visible at the press is hidden,
    // however often the callback runs.
    radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [plot, shown] { plot->SetVisible(!shown); });
    return false;
}

bool MultivariateDataToolLogic::IsDisabled() const {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    if (!project) return true;
    const auto& plots = project->GetMultivariateDataMap();
    // Looks at all sources, not just the current one, so that the user can still reach the menu
    // and step to a source with data. One column with one row is enough.
    for (int source = 0; source < MVD::k_sourceCount; ++source) {
        const auto found = plots.find(source);
        if (found == plots.end() || !found->second) continue;
        for (const auto& column : found->second->GetData().columns)
            if (column && column->Size() > 0) return false;
    }
    return true;
}

void MultivariateDataToolLogic::Update(float dt) {
    if (auto* menu = m_toolchain ? dynamic_cast<MultivariateDataToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
}
