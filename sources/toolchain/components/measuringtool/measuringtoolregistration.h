#pragma once
// Adds the measuring tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/measuringtool/measuringtoolservices.h"

class ComponentRegistry;

void RegisterMeasuringTool(ComponentRegistry& registry, std::shared_ptr<const MeasuringToolServices> services);
