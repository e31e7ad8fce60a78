#pragma once
// Adds the DVID slice tool's component classes to the registry, with the services they use.
#include "toolchain/components/dvidslicetool/dvidslicetoolservices.h"

class ComponentRegistry;

void RegisterDVIDSliceTool(ComponentRegistry& registry, const DVIDSliceToolServices& services);
