#pragma once
// Adds the skeleton tracing tool's component classes to the registry, with the services they
// use.
#include <memory>

#include "toolchain/components/swctool/swctoolservices.h"

class ComponentRegistry;

void RegisterSWCTool(ComponentRegistry& registry, std::shared_ptr<const SWCToolServices> services);
