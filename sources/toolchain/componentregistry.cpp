#include "toolchain/componentregistry.h"

#include "kzframework/kzassert.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/teleportcomponent.h"
#include "toolchain/toollogic.h"

void ComponentRegistry::Add(const std::string& name, Creator creator) {
    Print(LogInfo, "Registered toolchain class: %s", name.c_str());
    m_creators[name] = std::move(creator);
}

void ComponentRegistry::RegisterAll() {
    Register<DefaultToolScene>("DefaultToolScene");
    Register<DefaultToolDevices>("DefaultToolDevices");
    Register<LinePointerComponent>("LinePointerComponent");
    // Until the tools' own classes exist, each tool's logic is a component that takes no events
    // and its scene shows the plain controller.
    for (const char* scene : {"CutPlaneToolScene", "TransformationToolScene", "SWCToolScene", "CountingToolScene",
                              "MeasuringToolScene", "RoiToolScene", "CoordinateReaderScene", "OnionTrackerToolScene",
                              "DecoratorToolScene", "MeshCorrectorToolScene", "PointTracerToolScene", "KeyFrameToolScene",
                              "ProofreadToolScene", "MeshReviewToolScene", "DVIDSliceToolScene", "DroneDirectorToolScene"})
        Register<DefaultToolScene>(scene);
    Register<TransformationTool>("TransformationTool");
    Register<CutPlane>("CutPlane");
    Register<TeleportComponent>("TeleportComponent");
    Register<SwipeControlComponent>("SwipeControlComponent");
    Register<MovementComponent>("MovementComponent");
}

ToolComponent* ComponentRegistry::Create(Toolchain& toolchain, const std::string& className) const {
    const auto found = m_creators.find(className);
    return found == m_creators.end() ? nullptr : found->second(toolchain);
}
