#pragma once
// Adds the ray caster tool's component classes to the registry, with the services they use.
#include "toolchain/components/raycastertool/raycastertoolservices.h"

class ComponentRegistry;

void RegisterRayCasterTool(ComponentRegistry& registry, const RayCasterToolServices& services);
