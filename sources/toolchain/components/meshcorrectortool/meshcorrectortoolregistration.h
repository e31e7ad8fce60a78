#pragma once
// Adds the mesh corrector's component classes to the registry, with the services they use.
#include <memory>

#include "toolchain/components/meshcorrectortool/meshcorrectortoolservices.h"

class ComponentRegistry;

void RegisterMeshCorrectorTool(ComponentRegistry& registry, std::shared_ptr<const MeshCorrectorToolServices> services);
