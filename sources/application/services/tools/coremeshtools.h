#pragma once
// The surface-mesh hand tools (review and selection), registered with the session's services.
class ComponentRegistry;
class Core;

void RegisterMeshTools(ComponentRegistry& registry, Core& core);
