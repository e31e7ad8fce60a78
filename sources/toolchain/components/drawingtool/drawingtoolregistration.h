#pragma once
// Adds the drawing tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/drawingtool/drawingtoolservices.h"

class ComponentRegistry;

void RegisterDrawingTool(ComponentRegistry& registry, std::shared_ptr<const DrawingToolServices> services);
