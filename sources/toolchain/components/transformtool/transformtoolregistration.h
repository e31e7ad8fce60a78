#pragma once
// Adds the transformation tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/transformtool/transformtoolservices.h"

class ComponentRegistry;

void RegisterTransformTool(ComponentRegistry& registry, std::shared_ptr<const TransformToolServices> services);
