#pragma once
// The point tracer's hand: a trigger release puts the point of the current colour's trace at
// the tip for the current frame (replacing the frame's point), or, as the eraser, removes the
// trace point within 1 cm; the radial menu steps frames, shows or hides the traces and toggles
// the eraser. Each frame the tip shows the colour, the links to the trace's neighbouring
// points while the trigger is half pulled, or the eraser's target.
#include <memory>

#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/toolcomponent.h"

class PointTraceManager;
class PointTracerToolScene;
class RadialMenuComponent;
class VoxelProject;

class PointTracerLogic : public ToolComponent, public HandedServices<ProjectToolServices> {
public:
    using TypeFamily = PointTracerLogic;
    using ToolComponent::ToolComponent;
    // The eraser's reach in the scene.
    static constexpr float k_eraseScene = 0.01f;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }
    // A project of one frame has nothing to trace.
    bool IsDisabled() const override;

    // The radial toggle between the eraser and the colour before it.
    void ToggleEraser();

private:
    PointTracerToolScene* Scene() const;
    VoxelProject* Project() const;
    // The eraser's reach in project units; 0 for a project without size.
    float EraseDistance(const VoxelProject& project) const;
    void DrawEraser(VoxelProject& project, PointTraceManager& traces, const KZ::VR::IController& controller);
    void DrawCursor(VoxelProject& project, PointTraceManager& traces, KZ::VR::IController& controller, int colour);

};
