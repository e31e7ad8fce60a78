#pragma once
// Adds the point tracer's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/projecttoolservices.h"

class ComponentRegistry;

void RegisterPointTracerTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services);
