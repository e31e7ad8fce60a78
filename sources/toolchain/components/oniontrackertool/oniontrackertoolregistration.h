#pragma once
// Adds the onion tracker's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/projecttoolservices.h"

class ComponentRegistry;

void RegisterOnionTrackerTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services);
