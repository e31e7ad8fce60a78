#pragma once
// What the tool chains and the wrist menu reach of the running session.
#include <memory>

#include "menustates/wristmenu.h"
#include "toolchain/toolchainmanager.h"
#include "tutorial/tutorial.h"

class Core;
struct CountingToolServices;
struct CutPlaneToolServices;
struct DecoratorToolServices;
struct DrawingToolServices;
struct LabelToolServices;
struct LocomotionServices;
struct MeasuringToolServices;
struct ProjectToolServices;
struct RoiToolServices;
struct SessionObjects;

// The services of the tools, shared with every tool made from the registry: made over the
// objects that exist when the tool chains are built, then filled in again in place (the tools
// see the new ones) once every object exists, and again without an object before it goes
// while the tools outlive it.
class ToolServiceSet {
public:
    ToolServiceSet();
    void Fill(const SessionObjects& objects);

    const std::shared_ptr<CountingToolServices> counting;
    const std::shared_ptr<MeasuringToolServices> measuring;
    const std::shared_ptr<DrawingToolServices> drawing;
    const std::shared_ptr<DecoratorToolServices> decorator;
    const std::shared_ptr<LabelToolServices> label;
    const std::shared_ptr<CutPlaneToolServices> cutPlane;
    const std::shared_ptr<RoiToolServices> roi;
    const std::shared_ptr<ProjectToolServices> project;
    const std::shared_ptr<LocomotionServices> locomotion;
};

// The tool chains' services over the set's tool services.
ToolchainServices MakeToolchainServices(Core& core, const ToolServiceSet& set);
// The same over a set of its own, filled once with the objects Core has (a host, a test).
ToolchainServices MakeToolchainServices(Core& core);
WristMenuServices MakeWristMenuServices(Core& core);
TutorialServices MakeTutorialServices(Core& core);
