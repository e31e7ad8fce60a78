#pragma once
// Adds the decorator tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/decoratortool/decoratortoolservices.h"

class ComponentRegistry;

void RegisterDecoratorTool(ComponentRegistry& registry, std::shared_ptr<const DecoratorToolServices> services);
