#pragma once
// What the mesh corrector reaches of the session: the meshes of the current and of the
// previous project, the prompt, whether a hand points at an open menu, the world transform
// and the frame's geometry.
#include <memory>

class Core;
struct MeshCorrectorToolServices;

std::shared_ptr<const MeshCorrectorToolServices> MakeMeshCorrectorToolServices(Core& core);
