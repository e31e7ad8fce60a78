#pragma once
// Adds the cut-plane tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/cutplanetool/cutplanetoolservices.h"

class ComponentRegistry;

void RegisterCutPlaneTool(ComponentRegistry& registry, std::shared_ptr<const CutPlaneToolServices> services);
