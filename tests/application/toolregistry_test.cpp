// The component registry as the session fills it: every class name the tool list may use, in
// the order the registration list gives them, creates a component of the class of that name,
// or, for the parts every chain has of its own, none.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core.h"
#include "coretoolservices.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolchain.h"

namespace {

std::string Demangled(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

TEST(ToolRegistry, EveryToolListClassNameCreatesItsOwnClass) {
    const std::vector<std::string> names = {
        "DefaultToolScene", "DefaultToolDevices", "DefaultToolMenuAction", "DefaultToolObjectMover", "TeleportComponent",
        "LinePointerComponent", "TransformationTool", "CutPlane", "CutPlaneToolScene", "SWCToolScene", "SWCToolLogic",
        "CountingToolScene", "CountingToolLogic", "MeasuringToolLogic", "MeasuringToolScene", "RoiToolLogic",
        "RoiToolScene", "RoiToolMenuHandler", "CoordinateReaderScene", "OnionTrackerToolLogic", "OnionTrackerToolScene",
        "DecoratorToolScene", "DecoratorToolLogic", "MeshSelectorToolLogic", "MeshCorrectorToolLogic",
        "MeshCorrectorToolScene", "PointTracerLogic", "PointTracerToolScene", "CameraToolLogic",
        "MultivariateDataToolLogic", "MultivariateDataToolMenuHandler", "VoiceRecorderToolLogic",
        "VoiceRecorderToolMenuHandler", "RadialMenuComponent", "MultiplayerToolMenuHandler", "MultiplayerToolLogic",
        "SwipeControlComponent", "LabelToolLogic", "KeyFrameToolLogic", "KeyFrameToolScene", "KeyFrameToolMenuHandler",
        "ProofreadToolLogic", "ProofreadToolScene", "MeshReviewToolLogic", "MeshReviewToolScene",
        "MeshReviewToolMenuHandler", "DVIDSliceToolLogic", "DVIDSliceToolScene", "DVIDSliceToolMenuHandler",
        "DroneDirectorToolLogic", "DroneDirectorToolScene", "DroneDirectorToolMenuHandler", "RayCasterToolLogic",
        "RayCasterToolMenuHandler", "NarratorToolLogic", "NarratorToolMenuHandler", "SWCToolMenuHandler",
        "TransformationToolMenuHandler", "TransformationToolScene", "CutPlaneToolMenuHandler", "CountingToolMenuHandler",
        "MeasuringToolMenuHandler", "CoordinateToolMenuHandler", "OnionTrackerToolMenuHandler", "DecoratorToolMenuHandler",
        "MeshSelectorToolMenuHandler", "MeshCorrectorToolMenuHandler", "PointTracerToolMenuHandler", "DrawingToolLogic",
        "DrawingToolMenuHandler", "MovementComponent"};
    // Not components here: the menu action, the object mover and the radial menu are parts of
    // every tool's chain, and each tool's menu handler is installed by its logic. The tool list
    // may still name them; the registry must not pretend to make them.
    static const std::vector<std::string> k_partsOfTheChain = {
        "DefaultToolMenuAction", "DefaultToolObjectMover", "RadialMenuComponent", "RoiToolMenuHandler",
        "MultivariateDataToolMenuHandler", "SWCToolMenuHandler", "TransformationToolMenuHandler",
        "CutPlaneToolMenuHandler", "CountingToolMenuHandler", "MeasuringToolMenuHandler", "CoordinateToolMenuHandler",
        "OnionTrackerToolMenuHandler", "DecoratorToolMenuHandler", "PointTracerToolMenuHandler",
        "DrawingToolMenuHandler"};
    // The region tool draws with the plain controller's scene.
    static const std::map<std::string, std::string> k_sharedScenes = {{"RoiToolScene", "DefaultToolScene"}};
    Core core;
    const ToolchainServices services = MakeToolchainServices(core);
    ASSERT_NE(services.registry, nullptr);
    std::vector<std::string> missing, standIns;
    for (const std::string& name : names) {
        Toolchain tool(ToolDescription::Named("Probe"), true, &services.context);
        ToolComponent* component = services.registry->Create(tool, name);
        const bool part = std::find(k_partsOfTheChain.begin(), k_partsOfTheChain.end(), name) != k_partsOfTheChain.end();
        if (part) {
            if (component) standIns.push_back(name + " (made " + Demangled(typeid(*component)) + ")");
            continue;
        }
        if (!component) {
            missing.push_back(name);
            continue;
        }
        // Classes named before the tool list's names were fixed.
        static const std::map<std::string, std::string> k_classOf = {{"TransformationTool", "TransformToolLogic"},
                                                                     {"TransformationToolScene", "TransformToolScene"},
                                                                     {"CutPlane", "CutPlaneLogic"}};
        std::string expected = name;
        if (const auto renamed = k_classOf.find(name); renamed != k_classOf.end()) expected = renamed->second;
        if (const auto shared = k_sharedScenes.find(name); shared != k_sharedScenes.end()) expected = shared->second;
        const std::string made = Demangled(typeid(*component));
        if (made != expected) standIns.push_back(name + " (made " + made + ")");
    }
    std::string report;
    for (const std::string& name : missing) report += "\n  not registered: " + name;
    for (const std::string& name : standIns) report += "\n  another class: " + name;
    EXPECT_TRUE(missing.empty() && standIns.empty()) << report;
}

}  // namespace
