#pragma once
// Adds the region tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/roitool/roitoolservices.h"

class ComponentRegistry;

void RegisterRoiTool(ComponentRegistry& registry, std::shared_ptr<const RoiToolServices> services);
