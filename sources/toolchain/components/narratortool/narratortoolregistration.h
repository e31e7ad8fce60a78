#pragma once
// Adds the narrator tool's component classes to the registry, with the services they use.
#include "toolchain/components/narratortool/narratortoolservices.h"

class ComponentRegistry;

void RegisterNarratorTool(ComponentRegistry& registry, const NarratorToolServices& services);
