#pragma once
// Adds the mesh review tool's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/meshtoolservices.h"

class ComponentRegistry;

void RegisterMeshReviewTool(ComponentRegistry& registry, std::shared_ptr<const MeshToolServices> services);
