#pragma once
// Adds the label tool's component class to the registry, with the services it uses.
#include <memory>

#include "toolchain/components/labeltool/labeltoolservices.h"

class ComponentRegistry;

void RegisterLabelTool(ComponentRegistry& registry, std::shared_ptr<const LabelToolServices> services);
