#pragma once
// Adds the coordinate tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/projecttoolservices.h"

class ComponentRegistry;

void RegisterCoordinateTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services);
