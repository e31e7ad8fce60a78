#pragma once
// The multivariate data tool's hand: its radial menu's top section shows or hides the current
// source's scatter plot, as the plot stood when the pad was last pressed. The tool is offered
// only while one of the three sources holds data.
#include <memory>

#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/toolcomponent.h"

class VoxelProject;
namespace MVD {
class Visualization;
}

class MultivariateDataToolLogic : public ToolComponent, public HandedServices<ProjectToolServices> {
public:
    using TypeFamily = MultivariateDataToolLogic;
    using ToolComponent::ToolComponent;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    // Runs the menu's refresh.
    void Update(float dt) override;
    bool IsDisabled() const override;

    // The plot of the project's current source; null without one, and for a shared source
    // outside the three.
    static std::shared_ptr<MVD::Visualization> CurrentPlot(VoxelProject* project);

private:
};
