#pragma once
// Adds the counting tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/countingtool/countingtoolservices.h"

class ComponentRegistry;

void RegisterCountingTool(ComponentRegistry& registry, std::shared_ptr<const CountingToolServices> services);
