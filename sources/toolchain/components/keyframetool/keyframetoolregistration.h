#pragma once
// Adds the key-frame tool's component classes to the registry, with the services they use.
#include "toolchain/components/keyframetool/keyframetoolservices.h"

class ComponentRegistry;

void RegisterKeyFrameTool(ComponentRegistry& registry, const KeyFrameToolServices& services);
