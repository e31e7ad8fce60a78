#pragma once
// What the tool chains and the wrist menu reach of the running session.
#include "menustates/wristmenu.h"
#include "toolchain/toolchainmanager.h"
#include "tutorial/tutorial.h"

class Core;

ToolchainServices MakeToolchainServices(Core& core);
WristMenuServices MakeWristMenuServices(Core& core);
TutorialServices MakeTutorialServices(Core& core);
