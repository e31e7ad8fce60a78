#pragma once
// Registers the transformation tool with the session's projects, meshes, narration, key frames
// and multiplayer client that it reaches.
#include <string>

class ComponentRegistry;
class Core;
class VoxelProject;

void RegisterTransformationTool(ComponentRegistry& registry, Core& core);

// Bakes the mesh transforms of the project's mesh set into its stored meshes: each moved mesh's
// geometry is read back, written moved to the project database with its colour, its pick
// structure rebuilt and its geometry uploaded again; then every transform is the identity. All
// or nothing: when a read-back or a write fails, no mesh and no record is left changed (false,
// with the reason).
bool SaveSurfaceAlignment(VoxelProject& project, std::string& error);
