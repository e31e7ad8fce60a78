// The component registry as the session fills it: every class name the tool list may use, in
// the order the registration list gives them, creates a component of the class of that name;
// a tool whose list names its menu handler beside the logic that installs it holds one handler.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "application/core/core.h"
#include "application/services/tools/coretoolservices.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"

namespace {

// Turns a runtime type into the class name as written in the source. A namespace would be part of
// the result, so the comparison below holds only for classes in the global namespace.
std::string Demangled(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // The text is copied before the buffer is freed. If demangling fails, the raw type name is
    // used, so a mismatch still shows something in the report.
    std::string out = status == 0 && name ? name : type.name();
    // The demangler allocates with malloc, so the buffer needs free and not delete; free accepts
    // null after a failure.
    std::free(name);
    return out;
}

TEST(ToolRegistry, EveryToolListClassNameCreatesItsOwnClass) {
    // These strings are looked up at run time, so neither the compiler nor the linker notices a
    // name that has no registration. A component added to the tool list needs its name here to be
    // covered.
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
    // The core is declared before the services made from it, so it is destroyed after them and
    // after each tool.
    Core core;
    const ToolchainServices services = MakeToolchainServices(core);
    ASSERT_NE(services.registry, nullptr);
    // Both kinds of failure are collected instead of stopping at the first, so one run reports
    // every wrong name.
    std::vector<std::string> missing, standIns;
    for (const std::string& name : names) {
        // Each name gets a fresh tool, so components left by an earlier name cannot change what
        // this one creates.
        Toolchain tool(ToolDescription::Named("Probe"), true, &services.context);
        ToolComponent* component = services.registry->Create(tool, name);
        // Null means that the registry does not know the name. It must be handled before the
        // typeid below, which dereferences the pointer.
        if (!component) {
            missing.push_back(name);
            continue;
        }
        // Classes named before the tool list's names were fixed.
        static const std::map<std::string, std::string> k_classOf = {
            {"TransformationTool", "TransformToolLogic"},
            {"TransformationToolScene", "TransformToolScene"},
            {"TransformationToolMenuHandler", "TransformToolMenuHandler"},
            {"CutPlane", "CutPlaneLogic"}};
        std::string expected = name;
        // Four names differ from their classes: CutPlane, for example, must create a
        // CutPlaneLogic. All others must match exactly.
        if (const auto renamed = k_classOf.find(name); renamed != k_classOf.end()) expected = renamed->second;
        // The dereferenced pointer gives the class of the object itself, not the declared
        // ToolComponent, so a base class or another component registered under this name shows up
        // here.
        const std::string made = Demangled(typeid(*component));
        if (made != expected) standIns.push_back(name + " (made " + made + ")");
    }
    std::string report;
    for (const std::string& name : missing) report += "\n  not registered: " + name;
    for (const std::string& name : standIns) report += "\n  another class: " + name;
    // The report is empty when both lists are, and otherwise has one line for each failing name.
    EXPECT_TRUE(missing.empty() && standIns.empty()) << report;
}

// The logic (or the coordinate tool's scene) installs its tool's menu handler when the tool has
// a menu; a list that also names the handler, before or after, or twice, leaves the tool with
// that one handler, so that no menu is loaded or heard twice.
TEST(ToolRegistry, NamingAnInstalledMenuHandlerKeepsTheOneTheToolHas) {
    const std::vector<std::pair<std::string, std::string>> k_pairs = {
        {"RoiToolLogic", "RoiToolMenuHandler"},
        {"MultivariateDataToolLogic", "MultivariateDataToolMenuHandler"},
        {"SWCToolLogic", "SWCToolMenuHandler"},
        {"TransformationTool", "TransformationToolMenuHandler"},
        {"CutPlane", "CutPlaneToolMenuHandler"},
        {"CountingToolLogic", "CountingToolMenuHandler"},
        {"MeasuringToolLogic", "MeasuringToolMenuHandler"},
        {"CoordinateReaderScene", "CoordinateToolMenuHandler"},
        {"OnionTrackerToolLogic", "OnionTrackerToolMenuHandler"},
        {"DecoratorToolLogic", "DecoratorToolMenuHandler"},
        {"PointTracerLogic", "PointTracerToolMenuHandler"},
        {"DrawingToolLogic", "DrawingToolMenuHandler"}};
    Core core;
    const ToolchainServices services = MakeToolchainServices(core);
    ASSERT_NE(services.registry, nullptr);
    // The description needs a menu, because the logic installs its handler only for a tool that
    // has one.
    ToolDescription withMenu = ToolDescription::Named("Probe");
    withMenu.menu = "ProbeMenu.xml";
    for (const auto& [logic, handler] : k_pairs) {
        SCOPED_TRACE(handler);
        // A tool list may name the handler before or after the logic, so both orders run, each on
        // its own tool.
        for (const bool handlerFirst : {false, true}) {
            Toolchain tool(withMenu, true, &services.context);
            ToolComponent* named = nullptr;
            if (handlerFirst) named = services.registry->Create(tool, handler);
            ASSERT_NE(services.registry->Create(tool, logic), nullptr);
            // Read after the logic exists in either order, so it is the handler the tool ends up
            // with and the reference for the comparisons below.
            ToolMenuHandler* installed = tool.GetMenuHandler();
            if (!handlerFirst) {
                // Holding some handler is not enough: an object of the plain base class would mean
                // that the logic had not put its own in place.
                EXPECT_NE(typeid(*installed), typeid(ToolMenuHandler)) << "the logic installs the tool's own";
                named = services.registry->Create(tool, handler);
            }
            ASSERT_NE(named, nullptr);
            // Compares addresses, not classes, since a second object of the right class would
            // still be a duplicate. If the created component were no menu handler, the cast would
            // give null and the check would fail.
            EXPECT_EQ(dynamic_cast<ToolMenuHandler*>(named), installed) << "handler first: " << handlerFirst;
            // By now the handler has been named once in either order; naming it again must return
            // the same object, and the tool must still hold it afterwards.
            EXPECT_EQ(services.registry->Create(tool, handler), named) << "named again";
            EXPECT_EQ(tool.GetMenuHandler(), installed);
        }
    }
}

}  // namespace
